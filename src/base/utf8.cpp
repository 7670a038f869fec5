/*
 * Checks text as UTF-8 in one forward pass, by byte ranges alone, and sizes a character from its
 * lead byte. The sizing function checks nothing, so its answer holds only at the start of a
 * character in text that passed the check.
 */
#include "base/utf8.h"

namespace idxsort {

bool is_well_formed_utf8(std::string_view text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* end = p + text.size();
  auto continuation = [](unsigned char c) { return c >= 0x80 && c <= 0xbf; };
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    // Zero marks a byte that cannot lead a character: 0x80 to 0xc1, or above 0xf4.
    size_t size = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
    if (size == 0 || static_cast<size_t>(end - p) < size) return false;
    // The second byte's range shuts out overlong forms, surrogates and
    // code points above U+10FFFF.
    unsigned char second = p[1];
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (c == 0xe0) low = 0xa0;
    if (c == 0xed) high = 0x9f;
    if (c == 0xf0) low = 0x90;
    if (c == 0xf4) high = 0x8f;
    if (second < low || second > high) return false;
    for (size_t k = 2; k < size; ++k) {
      if (!continuation(p[k])) return false;
    }
    p += size;
  }
  return true;
}

size_t utf8_character_size(unsigned char lead) {
  if (lead < 0xc0) return 1;
  if (lead < 0xe0) return 2;
  if (lead < 0xf0) return 3;
  return 4;
}

}  // namespace idxsort
