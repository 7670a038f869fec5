#include "sort/order_key.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <string_view>

#include "order/characters.h"
#include "order/key_class.h"

namespace idxsort {

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kEachByte = 0x0101010101010101ULL;

// Eight bytes of a text, in the order they stand, as one word.
uint64_t load_word(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Whether a byte of `word` is escaped in an order key once case-folded and
// taken as signed: the bytes 0x80 and 0x81 (case folding leaves them).
bool has_escaped_byte(uint64_t word) {
  uint64_t x = (word ^ kHighBits) & ~kEachByte;  // 0 where a byte is one
  return ((x - kEachByte) & ~x & kHighBits) != 0;
}

// The high bit of each byte of `word` that lies in [low, high], an ASCII
// range. No sum carries into the next byte: each adds at most 0x80 to
// seven bits.
uint64_t bytes_in(uint64_t word, unsigned char low, unsigned char high) {
  uint64_t seven = word & ~kHighBits;
  uint64_t at_least_low = seven + kEachByte * (0x80 - low);
  uint64_t above_high = seven + kEachByte * (0x7f - high);
  return at_least_low & ~above_high & ~word & kHighBits;
}

// Eight bytes of a text case-folded as to_lower folds them, one by one.
struct Folded {
  explicit Folded(uint64_t word) : capitals(bytes_in(word, 'A', 'Z')), bytes(word | capitals >> 2) {}
  bool all_letters() const { return bytes_in(bytes, 'a', 'z') == kHighBits; }
  // Of eight letters (all_letters()), one bit each, the first byte's
  // highest: 1 for a small letter, 0 for a capital.
  unsigned char lower_case_bits() const {
    uint64_t small = (~capitals & kHighBits) >> 7;  // 1 in the lowest bit of each
    if constexpr (std::endian::native == std::endian::big) small = __builtin_bswap64(small);
    return static_cast<unsigned char>((small * 0x8040201008040201ULL) >> 56);
  }

  uint64_t capitals;  // the high bit of each capital letter
  uint64_t bytes;
};

// The first bytes of an order key, written up to a limit: each text byte
// gives at least one byte of the key, so no text needs more of its bytes
// than there are bytes still wanted.
class HeadWriter {
 public:
  static constexpr size_t kMaxLimit = kOrderKeyLimit;
  // REQUIRES: limit <= kMaxLimit.
  explicit HeadWriter(size_t limit) : limit_(limit) { assert(limit <= kMaxLimit); }
  bool full() const { return written() >= limit_; }
  size_t written() const { return static_cast<size_t>(p_ - bytes_); }
  // The bytes up to the limit, zero-padded where the key ended before.
  const unsigned char* bytes() {
    if (!full()) {
      std::memset(p_, 0, limit_ - written());
      p_ = bytes_ + limit_;
    }
    return bytes_;
  }

  // Writes the order key of one key text: its class, then what orders
  // texts within the class, ended so that no text's key begins another's.
  // REQUIRES: !full().
  void text_key(std::string_view text, KeyClass c) {
    assert(!full());
    put(static_cast<unsigned char>(c));
    size_t wanted = limit_ - std::min(limit_, written());
    switch (c) {
      case KeyClass::kEmpty:
        break;
      case KeyClass::kNumber: {
        // By value: the count of significant digits, then the digits.
        std::string_view digits = significant_digits(text);
        put(static_cast<unsigned char>(digits.size() >> 8));
        put(static_cast<unsigned char>(digits.size() & 0xff));
        size_t n = std::min(digits.size(), wanted);
        assert(written() + n <= sizeof bytes_);
        std::memcpy(p_, digits.data(), n);
        p_ += n;
        break;
      }
      case KeyClass::kSymbol: {
        // Texts beginning with a digit after the others, then the bytes.
        put(begins_with_digit(text) ? 1 : 0);
        size_t n = std::min(text.size(), wanted);
        for (size_t k = 0; k < n; ++k) put_escaped(static_cast<unsigned char>(text[k]));
        put(0);
        break;
      }
      default: {
        // The case-folded bytes taken as signed, then the bytes themselves:
        // eight at a time while none of them needs escaping.
        size_t n = std::min(text.size(), wanted);
        size_t k = 0;
        for (; k + 8 <= n; k += 8) {
          uint64_t word = load_word(text.data() + k);
          if (has_escaped_byte(word)) break;
          uint64_t folded = Folded(word).bytes ^ kHighBits;
          std::memcpy(p_, &folded, sizeof folded);
          p_ += sizeof folded;
        }
        for (; k < n; ++k) put_escaped(static_cast<unsigned char>(to_lower(text[k]) ^ 0x80));
        put(0);
        // (Not full: the whole text was taken.) Texts equal when folded
        // differ only in the case of letters, at the same places: the
        // bytes order them by their first difference there, capitals
        // first. So one bit a letter stands for them, 0 for a capital,
        // eight to a byte; equal folded texts give as many bits.
        unsigned bits = 0;
        int count = 0;
        for (k = 0; k < text.size() && !full(); ++k) {
          if (count == 0 && k + 8 <= text.size()) {
            // Eight letters at once, their bits one byte.
            Folded word(load_word(text.data() + k));
            if (word.all_letters()) {
              put(word.lower_case_bits());
              k += 7;
              continue;
            }
          }
          char folded = to_lower(text[k]);
          if (!is_lower(folded)) continue;
          bits = (bits << 1) | (text[k] == folded ? 1u : 0u);
          if (++count == 8) {
            put(static_cast<unsigned char>(bits));
            bits = 0;
            count = 0;
          }
        }
        if (count > 0 && !full()) put(static_cast<unsigned char>(bits << (8 - count)));
        break;
      }
    }
  }

 private:
  void put(unsigned char c) {
    assert(written() < sizeof bytes_);
    *p_++ = c;
  }
  // So that byte strings keep their order and a text can be followed by a
  // terminating 0, 0 and 1 become two bytes each.
  void put_escaped(unsigned char c) {
    if (c <= 1) {
      put(1);
      put(static_cast<unsigned char>(c + 1));
    } else {
      put(c);
    }
  }

  size_t limit_;
  // Room for the limit and what one text can write beyond it: a text is
  // begun below the limit and takes at most as many of its bytes as are
  // still wanted, each escaped into two, besides its class, the length of
  // a number or the flag of a symbol, and its terminator.
  static constexpr size_t kBufferSize = 3 * kMaxLimit + 8;
  static_assert(kBufferSize >= 2 * kMaxLimit + 4, "one text may write twice the bytes wanted and four more");
  unsigned char bytes_[kBufferSize];
  unsigned char* p_ = bytes_;
};

// The texts an order key is made of: the six key texts of a block.
class BlockTexts {
 public:
  explicit BlockTexts(KeyBlock key) : key_(key) {}
  static constexpr int count() { return kKeyTexts; }
  std::string_view text(int i) const { return key_.text(i); }
  KeyClass text_class(int i) const { return key_.text_class(i); }

 private:
  KeyBlock key_;
};

// The same with the sort texts read as markup: each sort text follows its
// shown text, level by level (shown text, sort text, display text).
class ShownTexts {
 public:
  ShownTexts(KeyBlock key, const ShownKeys& shown) : key_(key), shown_(shown) {}
  static constexpr int count() { return 3 * 3; }
  std::string_view text(int i) const {
    return i % 3 == 0 ? shown_.shown(key_, i / 3) : key_.text(2 * (i / 3) + i % 3 - 1);
  }
  KeyClass text_class(int i) const {
    return i % 3 == 0 ? key_class_of(shown_.shown(key_, i / 3)) : key_.text_class(2 * (i / 3) + i % 3 - 1);
  }

 private:
  KeyBlock key_;
  const ShownKeys& shown_;
};

template <class Texts>
bool texts_fit(const Texts& texts, size_t size) {
  assert(size <= kOrderKeyLimit);
  HeadWriter out(size);
  for (int i = 0; i < texts.count(); ++i) {
    // Each text writes at least its class.
    if (out.full()) return false;
    out.text_key(texts.text(i), texts.text_class(i));
  }
  return out.written() <= size;
}

template <class Texts>
OrderHead texts_head(const Texts& texts, size_t skip) {
  assert(skip <= kHeadDepth);
  HeadWriter out(skip + kHeadBytes);
  for (int i = 0; i < texts.count() && !out.full(); ++i) out.text_key(texts.text(i), texts.text_class(i));
  const unsigned char* bytes = out.bytes() + skip;
  auto big_endian = [](const unsigned char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
  };
  static_assert(kHeadBytes == 2 * sizeof(uint64_t), "a head is two words");
  OrderHead head;
  head.high = big_endian(bytes);
  head.low = big_endian(bytes + 8);
  return head;
}

}  // namespace

bool order_key_fits(KeyBlock key, size_t size) { return texts_fit(BlockTexts(key), size); }
bool order_key_fits(KeyBlock key, const ShownKeys& shown, size_t size) {
  return texts_fit(ShownTexts(key, shown), size);
}

OrderHead order_head(KeyBlock key, size_t skip) { return texts_head(BlockTexts(key), skip); }
OrderHead order_head(KeyBlock key, const ShownKeys& shown, size_t skip) {
  return texts_head(ShownTexts(key, shown), skip);
}

}  // namespace idxsort
