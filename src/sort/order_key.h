// Order keys: the keys of an entry as one byte string whose plain byte
// order is the order of the keys, read in heads of a few bytes at a time so
// that ranking the distinct keys is mostly a radix sort on numbers.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>

#include "input/key_block.h"
#include "input/shown_keys.h"

namespace idxsort {

// The keys of an entry as a byte string, its order key: the order of two
// such strings (as unsigned bytes, a string before those it begins) is
// that of compare_levels without blank skipping, and they are equal
// exactly when the keys compare equal. No order key begins another.
//
// A head is kHeadBytes bytes of it from byte `skip` on, zero-padded, as
// two big-endian numbers. Where the heads of two keys from byte 0 differ,
// they differ within both order keys and so decide as the keys do; where
// they are equal, the next heads or compare_levels must decide.
constexpr size_t kHeadBytes = 16;
// Heads start at most this far into an order key: keys that agree on all
// heads up to here are compared in full. A multiple of kHeadBytes.
constexpr size_t kHeadDepth = 64;
static_assert(kHeadDepth % kHeadBytes == 0, "heads follow one another up to the deepest");
// The most bytes of an order key that are ever written: up to the end of
// the deepest head.
constexpr size_t kOrderKeyLimit = kHeadDepth + kHeadBytes;

struct OrderHead {
  uint64_t high = 0;
  uint64_t low = 0;
  // NOLINTNEXTLINE(modernize-use-nullptr): a false finding on a defaulted <=>
  friend auto operator<=>(const OrderHead&, const OrderHead&) = default;
};

// The head of the order key of `key` from byte `skip` on.
// REQUIRES: skip <= kHeadDepth.
OrderHead order_head(KeyBlock key, size_t skip = 0);
// The same with the sort texts read as markup: the order key is then that
// of the key texts with each sort text after its shown text, whose order
// is that of compare_levels with `shown`.
OrderHead order_head(KeyBlock key, const ShownKeys& shown, size_t skip = 0);

// Byte `b` (0 to kHeadBytes - 1) of a head.
inline unsigned head_byte(const OrderHead& h, int b) {
  uint64_t word = b < 8 ? h.high : h.low;
  return static_cast<unsigned>(word >> (56 - 8 * (b % 8))) & 0xff;
}

// Whether the order key of `key` holds at most `size` bytes. Keys whose
// heads agree up to where one of their order keys ends are equal.
// REQUIRES: size <= kOrderKeyLimit.
bool order_key_fits(KeyBlock key, size_t size);
bool order_key_fits(KeyBlock key, const ShownKeys& shown, size_t size);

}  // namespace idxsort
