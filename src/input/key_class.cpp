/*
 * Classifies a key text by its bytes alone and compares digit texts as strings, so no length can
 * overflow.
 */
#include "input/key_class.h"

namespace idxsort {

KeyClass key_class_of(std::string_view text) {
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // Empty text returns here too, so text[0] below exists.
  if (digits == text.size()) return KeyClass::kNumber;
  unsigned char c = static_cast<unsigned char>(text[0]);
  if ((c >= 33 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) return KeyClass::kSymbol;
  return KeyClass::kLetter;
}

int compare_numbers(std::string_view a, std::string_view b) {
  auto significant = [](std::string_view t) {
    size_t zeros = 0;
    while (zeros < t.size() && t[zeros] == '0') ++zeros;
    // All zeros leave an empty text, so "000" equals "0".
    return t.substr(zeros);
  };
  a = significant(a);
  b = significant(b);
  // Without leading zeros, a longer digit text is the larger number.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // At equal lengths the first differing digit decides: "0120" against "121" gives -1.
  int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

}  // namespace idxsort
