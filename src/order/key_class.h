// What a key text is to the order: its class (the empty text, symbols,
// numbers, letters) in the byte order and in the order by language, and
// number texts by value.
#pragma once

#include <cstdint>
#include <string_view>

#include "order/characters.h"

namespace idxsort {

// Class of a key text. The classes order as their values: the empty text
// first (an entry before its sub-entries, a level without display text
// before one with), then symbols, numbers and letters.
enum class KeyClass : uint8_t { kEmpty = 0, kSymbol = 1, kNumber = 2, kLetter = 3 };

// Whether `text` is not empty and holds digits only.
inline bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// The class in the byte order: kNumber for a text of digits only, kSymbol
// when the first byte is 33-64, 91-96 or 123-126 (the ASCII punctuation
// marks, and the digits), kLetter for any other first byte (letters, the
// blank, control characters, bytes above 126). Inline: it is asked of
// every text of every entry read, and of texts in comparisons.
inline KeyClass key_class_of(std::string_view text) {
  if (text.empty()) return KeyClass::kEmpty;
  if (all_digits(text)) return KeyClass::kNumber;
  unsigned char c = static_cast<unsigned char>(text[0]);
  if ((c >= 33 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) return KeyClass::kSymbol;
  return KeyClass::kLetter;
}

// The class in the order by language: kNumber for ASCII digits only,
// kLetter when the first character, read as UTF-8, is a Unicode letter
// (general category L), kSymbol otherwise. A byte that begins no
// well-formed sequence reads as U+FFFD, which is a symbol.
KeyClass language_class_of(std::string_view text);

// Whether the first byte of `text` is a digit: such symbols (3com) come
// after the other symbols.
bool begins_with_digit(std::string_view text);

// Orders two all-digit texts by value, of any length (leading zeros do not
// count): -1, 0 or 1.
int compare_numbers(std::string_view a, std::string_view b);

// An all-digit text without its leading zeros, but at least one digit: the
// digits that order numbers by value once their count is compared first.
std::string_view significant_digits(std::string_view digits);

}  // namespace idxsort
