// A small set of bytes and a fast search for the first byte of a text that
// belongs to it: the scanner and the key splitter look for their special
// characters with it, sixteen bytes at a time where the processor allows.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace idxsort {

class ByteSet {
 public:
  static constexpr size_t kMaxBytes = 10;

  // Sets of more than kMaxBytes bytes are searched one byte at a time.
  ByteSet(std::initializer_list<char> bytes) {
    for (char c : bytes) add(c);
  }
  void add(char c) {
    if (member_[static_cast<unsigned char>(c)]) return;
    member_[static_cast<unsigned char>(c)] = true;
    if (count_ == kMaxBytes) {
      bytewise_ = true;
      return;
    }
    bytes_[count_++] = c;
#if defined(__SSE2__)
    vectors_[count_ - 1] = _mm_set1_epi8(c);
#endif
  }

  bool contains(char c) const { return member_[static_cast<unsigned char>(c)]; }

  // The position of the first byte of `text` from `from` on that belongs
  // to the set, or text.size() when none does.
  size_t find(std::string_view text, size_t from = 0) const {
    size_t i = from;
    if (count_ == 0) return text.size();
#if defined(__SSE2__)
    for (; !bytewise_ && i + 16 <= text.size(); i += 16) {
      unsigned mask = members(text.data() + i);
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    if (!bytewise_ && i < text.size() && text.size() >= 16) {
      // The last sixteen bytes, of which those before `i` are searched
      // already and are left out.
      size_t last = text.size() - 16;
      unsigned mask = members(text.data() + last) >> (i - last);
      return mask != 0 ? i + static_cast<size_t>(__builtin_ctz(mask)) : text.size();
    }
#endif
    while (i < text.size() && !contains(text[i])) ++i;
    return i;
  }

 private:
#if defined(__SSE2__)
  // One bit for each of the sixteen bytes at `p` that belongs to the set.
  unsigned members(const char* p) const {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_cmpeq_epi8(block, vectors_[0]);
    for (size_t k = 1; k < count_; ++k) hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, vectors_[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(hits));
  }
#endif

  std::array<bool, 256> member_{};
  std::array<char, kMaxBytes> bytes_{};
  size_t count_ = 0;
  bool bytewise_ = false;
#if defined(__SSE2__)
  __m128i vectors_[kMaxBytes] = {};
#endif
};

}  // namespace idxsort
