#include "order/byte_order.h"

#include <cstddef>
#include <cstdint>

#include "order/characters.h"

namespace idxsort {

namespace {

// The byte at `k`, or the terminating 0 of a text that has ended there.
char byte_at(std::string_view text, size_t k) { return k < text.size() ? text[k] : '\0'; }

int signed_byte(char c) { return static_cast<int8_t>(static_cast<unsigned char>(c)); }

}  // namespace

// A loop rather than memcmp: the texts are short, and compare_letters,
// which ends with it, stays a function that calls none.
int compare_bytes(std::string_view x, std::string_view y) {
  size_t common = x.size() < y.size() ? x.size() : y.size();
  for (size_t k = 0; k < common; ++k) {
    unsigned char cx = static_cast<unsigned char>(x[k]);
    unsigned char cy = static_cast<unsigned char>(y[k]);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

int compare_symbols(std::string_view x, std::string_view y) {
  // Symbols such as 3com that begin with a digit come after the others.
  bool dx = begins_with_digit(x);
  bool dy = begins_with_digit(y);
  if (dx != dy) return dx ? 1 : -1;
  return compare_bytes(x, y);
}

int compare_letters(std::string_view x, std::string_view y, bool letter_ordering) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    // Equal but for case (and blanks): the plain byte order decides, so
    // that Apple comes before apple.
    if (i >= x.size() && j >= y.size()) return compare_bytes(x, y);
    if (i >= x.size()) return -1;
    if (j >= y.size()) return 1;
    if (letter_ordering) {
      // One blank in each text per step.
      if (is_blank(x[i])) ++i;
      if (is_blank(y[j])) ++j;
      if (i >= x.size() && j >= y.size()) continue;
    }
    // A text that ended on its skipped blank takes part with its final 0.
    char cx = to_lower(byte_at(x, i));
    char cy = to_lower(byte_at(y, j));
    // Bytes as signed values here: 128 to 255 come before every ASCII byte.
    if (cx != cy) return signed_byte(cx) - signed_byte(cy);
    ++i;
    ++j;
  }
}

}  // namespace idxsort
