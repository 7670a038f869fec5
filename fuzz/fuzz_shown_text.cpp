// Fuzz target: the bytes as one sort text, read for the text it shows.
// The text is read straight from libFuzzer's buffer, which holds exactly
// its bytes, so a read past its end is caught by the sanitizer. Besides
// that: well-formed UTF-8 in gives well-formed UTF-8 out; a text without
// any markup byte shows itself with its blanks squeezed and trimmed; the
// shown text is empty only for the empty text; a text that shows itself
// without being read (shows_itself) is its shown text; appending after
// what a buffer holds leaves that untouched; and the reader agrees with the
// plain reference (on texts of up to 1023 bytes, the most a key holds: the
// reference recurses as deep as the text nests).
#include <cstdint>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "fuzz_checks.h"
#include "order/shown_text.h"
#include "reference_shown_text.h"

namespace idxsort::fuzz {
namespace {

// The text with every run of blanks one space and none at the ends,
// written out plainly.
std::string squeezed(std::string_view text) {
  std::string out;
  bool blank_pending = false;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      blank_pending = true;
      continue;
    }
    if (blank_pending && !out.empty()) out += ' ';
    blank_pending = false;
    out += c;
  }
  return out;
}

void read_once(std::string_view text) {
  std::string shown = shown_text(text);

  FUZZ_CHECK(shown.empty() == text.empty());
  if (is_well_formed_utf8(text)) FUZZ_CHECK(is_well_formed_utf8(shown));

  bool markup = text.find_first_of("\\{}$~^_") != std::string_view::npos;
  FUZZ_CHECK(has_markup(text) == markup);
  if (!markup) {
    std::string plain = squeezed(text);
    FUZZ_CHECK(shown == (plain.empty() ? std::string(text) : plain));
  }
  if (shows_itself(text)) FUZZ_CHECK(shown == text);

  // A prefix that ends in blanks and a lone lead byte: neither the
  // squeezing nor an accent may reach into it.
  std::string buffer = "pre \t\xc3";
  append_shown_text(text, buffer);
  FUZZ_CHECK(buffer == "pre \t\xc3" + shown);

  if (text.size() <= 1023) FUZZ_CHECK(shown == testing::reference_shown_text(text));
}

}  // namespace
}  // namespace idxsort::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idxsort::fuzz::read_once(idxsort::fuzz::as_text(data, size));
  return 0;
}
