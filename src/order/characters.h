// The ASCII character tests and case folding that every reader of texts
// uses. Bytes above 127 are never letters, digits or blanks here, and case
// folding leaves them alone.
#pragma once

namespace idxsort {

// The tests take an int so that a reader's end-of-file value (negative)
// passes through them as no character at all.

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_lower(int c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(int c) { return c >= 'A' && c <= 'Z'; }

// A blank inside a line: a space or a tab.
inline bool is_blank(int c) { return c == ' ' || c == '\t'; }
// A blank or a line end: what separates the tokens of a style file.
inline bool is_blank_or_newline(int c) { return is_blank(c) || c == '\n'; }

// ASCII case folding: A to Z become a to z (to_lower) and back (to_upper);
// every other byte stays as it is.
inline char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace idxsort
