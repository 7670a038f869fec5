// The shown text of a sort text: what a key typed as markup shows on the
// page. The text is read as the typesetter tokenizes it with its default
// category codes: control words and symbols, groups, math switches; accents
// are applied, letters, Greek letters and logos written as commands show
// their letters, spacing shows a blank or nothing, every other command
// shows nothing. The order compares shown texts, so that
// \texttt{malloc} files under M and Kr\IeC {\"u}mmung after Kraft.
#pragma once

#include <string>
#include <string_view>

namespace idxsort {

// Whether `text` holds one of the bytes markup reading acts on:
// \ { } $ ~ ^ _. A text without any shows itself with its blanks squeezed
// and trimmed.
bool has_markup(std::string_view text);

// Whether `text` is its own shown text without being read: it holds none of
// those bytes and no blanks that squeezing would change (a tab, two blanks
// in a row, a blank at either end). True for the empty text. A text for
// which it is false may still show itself (\relax, a lone blank).
bool shows_itself(std::string_view text);

// Appends the shown text of `text` to `out`; what `out` held before stays
// as it is. Every run of blanks (space, tab) of the shown text becomes one
// space and blanks at both ends are dropped; when nothing is left, `text`
// itself is appended unchanged. Any bytes are accepted (bytes of 128 and
// above are copied, UTF-8 or not), only the bytes of `text` are read, and
// nothing is allocated beyond the growth of `out`, except for a text with
// more than 32 accent or spacing arguments open inside each other. ICU is
// called only where an accent is applied.
void append_shown_text(std::string_view text, std::string& out);

// The shown text of `text` in a string of its own.
std::string shown_text(std::string_view text);

}  // namespace idxsort
