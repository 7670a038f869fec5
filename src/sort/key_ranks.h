// Ranks of keys: the order of the distinct keys of a run, worked out once,
// so that comparing the keys of two entries during the sort is comparing
// two numbers.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "base/thread_limits.h"
#include "input/entry_store.h"
#include "input/shown_keys.h"
#include "sort/ranked_entry.h"

namespace idxsort {

// The bytes rank_entries needs for its work and its result (either form).
size_t ranking_storage_size(const EntryStore& store);

// Makes in `storage` the RankedEntry of every entry of `store`, in input
// order, and returns the first. Entries whose keys compare equal level by
// level get the same rank, and ranks order as the keys do.
// REQUIRES: keys are compared without blank skipping; `storage` holds
// ranking_storage_size(store) bytes, aligned for any type; reading is over.
// The work is shared out among threads as `limits` allow.
RankedEntry* rank_entries(EntryStore& store, void* storage, const ThreadLimits& limits = ThreadLimits());
// The same with the sort texts read as markup: keys order as compare_levels
// with `shown` orders them.
RankedEntry* rank_entries(EntryStore& store, const ShownKeys& shown, void* storage,
                          const ThreadLimits& limits = ThreadLimits());

// The same with blanks skipped (-l), with the sort texts read as markup
// when `shown` is given: keys order as compare_levels with letter ordering
// orders them. That comparison is a total preorder of keys, but not one of
// their texts made simpler first (folded and stripped of blanks, `a` and `A `
// would tie), so the keys are ranked by the comparison itself.
// REQUIRES: as above.
RankedEntry* rank_entries_skipping_blanks(EntryStore& store, const ShownKeys* shown, void* storage,
                                          const ThreadLimits& limits = ThreadLimits());

// The same with the order of keys given from outside: `order_keys[g]` is
// the order key of the key numbered g, a byte string that orders as that
// key does, as unsigned bytes with a string before those it begins. Keys
// with equal strings get the same rank, and ranks order as the strings do.
// REQUIRES: order_keys.size() == store.key_blocks(); the strings outlive
// the call; `storage` as above; reading is over.
RankedEntry* rank_entries(EntryStore& store, std::span<const std::string_view> order_keys, void* storage,
                          const ThreadLimits& limits = ThreadLimits());

// The ranks of the six texts of a key (by EntryText), each among the texts
// of the run: keys order as these sequences do, number by number.
using TextRanks = std::array<uint32_t, kKeyTexts>;
// The same with the order of keys given as the ranks of their texts,
// `text_ranks[g]` those of the key numbered g.
// REQUIRES: text_ranks.size() == store.key_blocks(); `storage` as above;
// reading is over.
RankedEntry* rank_entries(EntryStore& store, std::span<const TextRanks> text_ranks, void* storage,
                          const ThreadLimits& limits = ThreadLimits());

// The rank of each of `strings` among them, by the same means: equal strings
// get the same rank, and ranks order as the strings do (as unsigned bytes,
// a string before those it begins).
std::vector<uint32_t> rank_strings(std::span<const std::string_view> strings,
                                   const ThreadLimits& limits = ThreadLimits());

// Strings kept after their lengths, so that one pointer names each: the
// length seven bits a byte, low bits first, the high bit set on all bytes
// but the last, then the bytes.
constexpr size_t kMostLengthBytes = (sizeof(size_t) * CHAR_BIT + 6) / 7;
// Writes the length `size` to `out` and returns the number of bytes written.
inline size_t write_length(size_t size, unsigned char (&out)[kMostLengthBytes]) {
  size_t n = 0;
  for (;; size >>= 7) {
    out[n++] = static_cast<unsigned char>((size & 0x7f) | (size >= 0x80 ? 0x80 : 0));
    if (size < 0x80) return n;
  }
}
// The string written at `p`, after its length.
inline std::string_view read_length_prefixed(const char* p) {
  size_t size = 0;
  for (int shift = 0;; shift += 7) {
    auto byte = static_cast<unsigned char>(*p++);
    size |= size_t{byte & 0x7fu} << shift;
    if (byte < 0x80) break;
  }
  return {p, size};
}
// rank_strings of the strings kept after their lengths at `strings[i]`:
// eight bytes a string besides the strings themselves.
std::vector<uint32_t> rank_length_prefixed(std::span<const char* const> strings,
                                           const ThreadLimits& limits = ThreadLimits());
// The same, with strings that are equal ranked further by `tie(i, j)` of
// their indices (-1, 0 or 1), a total preorder of the indices of equal
// strings: i and j get one rank exactly when their strings are equal and
// tie(i, j) is 0. It is called only for equal strings, side by side on the
// threads that rank.
using TieOrder = std::function<int(uint32_t, uint32_t)>;
std::vector<uint32_t> rank_length_prefixed(std::span<const char* const> strings, const TieOrder& tie,
                                           const ThreadLimits& limits = ThreadLimits());

}  // namespace idxsort
