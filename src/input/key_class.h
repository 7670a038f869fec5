// The class of a key text (symbol, number or letter) and the order of
// numbers by value.
#pragma once

#include <cstdint>
#include <string_view>

namespace idxsort {

// Class of a key text: symbols order before numbers, numbers before letters.
enum class KeyClass : int8_t { kLetter = -2, kSymbol = -1, kNumber = 0 };

// kNumber for an all-digit text (the empty text included), kSymbol when the
// first byte is 33-64, 91-96 or 123-126, kLetter otherwise.
KeyClass key_class_of(std::string_view text);

// Orders two all-digit texts by value, of any length (leading zeros do not
// count): -1, 0 or 1.
int compare_numbers(std::string_view a, std::string_view b);

// An all-digit text without its leading zeros, but at least one digit: the
// digits that order numbers by value once their count is compared first.
inline std::string_view significant_digits(std::string_view digits) {
  size_t zeros = 0;
  while (zeros + 1 < digits.size() && digits[zeros] == '0') ++zeros;
  return digits.substr(zeros);
}

}  // namespace idxsort
