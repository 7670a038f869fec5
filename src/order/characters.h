// The ASCII character tests and case folding that every reader of texts
// uses. Bytes above 127 are never letters, digits or blanks here, and case
// folding leaves them alone.
#pragma once

namespace idxsort {

// The tests take a char, or an int such as a reader's end-of-file value
// (negative), which passes through them as no character at all. Each is
// compared in its own type: loops over the bytes of a text stay in bytes.

template <class C>
inline bool is_digit(C c) {
  return c >= '0' && c <= '9';
}
template <class C>
inline bool is_lower(C c) {
  return c >= 'a' && c <= 'z';
}
template <class C>
inline bool is_upper(C c) {
  return c >= 'A' && c <= 'Z';
}

// A blank inside a line: a space or a tab.
template <class C>
inline bool is_blank(C c) {
  return c == ' ' || c == '\t';
}
// A blank or a line end: what separates the tokens of a style file.
template <class C>
inline bool is_blank_or_newline(C c) {
  return is_blank(c) || c == '\n';
}

// ASCII case folding: A to Z become a to z (to_lower) and back (to_upper);
// every other byte stays as it is.
inline char to_lower(char c) { return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
inline char to_upper(char c) { return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace idxsort
