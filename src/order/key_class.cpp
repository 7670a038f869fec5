#include "order/key_class.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "order/characters.h"

namespace idxsort {

KeyClass language_class_of(std::string_view text) {
  if (text.empty()) return KeyClass::kEmpty;
  if (all_digits(text)) return KeyClass::kNumber;
  int32_t i = 0;
  int32_t length = static_cast<int32_t>(text.size());
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
  // An ill-formed start reads as U+FFFD, which is no letter.
  if (c < 0) return KeyClass::kSymbol;
  return (U_GET_GC_MASK(c) & U_GC_L_MASK) != 0 ? KeyClass::kLetter : KeyClass::kSymbol;
}

bool begins_with_digit(std::string_view text) { return !text.empty() && is_digit(text[0]); }

std::string_view significant_digits(std::string_view digits) {
  size_t zeros = 0;
  while (zeros + 1 < digits.size() && digits[zeros] == '0') ++zeros;
  return digits.substr(zeros);
}

int compare_numbers(std::string_view a, std::string_view b) {
  a = significant_digits(a);
  b = significant_digits(b);
  // Without leading zeros, a longer digit text is the larger number.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace idxsort
