// The byte order of key texts: by class (symbols, numbers, letters), then
// numbers by value, symbols by their bytes, letters without regard to case
// and, with letter ordering (-l), without regard to blanks.
#pragma once

#include <string_view>

#include "order/key_class.h"

namespace idxsort {

// Plain byte-by-byte order, bytes unsigned, a text that ends first being
// smaller: -1, 0 or 1.
int compare_bytes(std::string_view x, std::string_view y);

// Two symbol texts: those that begin with a digit after the others, then
// the bytes: -1, 0 or 1.
int compare_symbols(std::string_view x, std::string_view y);
// Two letter texts: case-folded, optionally skipping blanks, the folded
// bytes taken as signed; texts equal so far by their bytes. Returns the
// difference of the first folded bytes that differ, else -1, 0 or 1.
int compare_letters(std::string_view x, std::string_view y, bool letter_ordering);
// Two texts of class `c`, by compare_numbers, compare_symbols or
// compare_letters.
// REQUIRES: c is not kEmpty and is the class of both texts.
inline int compare_within_class(std::string_view x, std::string_view y, KeyClass c, bool letter_ordering) {
  switch (c) {
    case KeyClass::kNumber:
      return compare_numbers(x, y);
    case KeyClass::kSymbol:
      return compare_symbols(x, y);
    default:
      return compare_letters(x, y, letter_ordering);
  }
}

// Two key texts whose classes are known: empty first, then by class, then
// within the class. Negative when x comes first, 0 when equal in order,
// positive otherwise. Inline: the classes mostly decide.
// REQUIRES: cx == key_class_of(x), cy == key_class_of(y).
inline int compare_keys(std::string_view x, KeyClass cx, std::string_view y, KeyClass cy, bool letter_ordering) {
  if (cx != cy) return cx < cy ? -1 : 1;
  // Identical texts are equal in every class (and both empty ones too).
  if (cx == KeyClass::kEmpty || x == y) return 0;
  return compare_within_class(x, y, cx, letter_ordering);
}

// The same for any two key texts.
inline int compare_keys(std::string_view x, std::string_view y, bool letter_ordering) {
  return compare_keys(x, key_class_of(x), y, key_class_of(y), letter_ordering);
}

}  // namespace idxsort
