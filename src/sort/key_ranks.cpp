#include "sort/key_ranks.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "sort/ordering.h"

namespace idxsort {

namespace {

// A key block to rank: a head of its order key, and the block. Once sorted,
// keys with different heads differ (equal keys have equal order keys and
// so meet the same heads), and keys with equal heads are compared in full.
struct Key {
  OrderHead head;
  const char* block;
  KeyBlock texts() const { return KeyBlock(block); }
};

// The order of two keys whose heads hold the same bytes of their order
// keys.
int compare(const Key& x, const Key& y) {
  if (x.head != y.head) return x.head < y.head ? -1 : 1;
  return compare_key_texts(x.texts(), y.texts(), false);
}

// Byte `b` (0 to 15) of a head.
unsigned byte_of(const OrderHead& h, int b) {
  uint64_t word = b < 8 ? h.high : h.low;
  return static_cast<unsigned>(word >> (56 - 8 * (b % 8))) & 0xff;
}

// The heads of keys[0..n) from byte `skip` of their order keys on. The
// keys lie scattered in memory by now: they are fetched a few ahead.
void read_heads(Key* keys, size_t n, size_t skip) {
  for (size_t i = 0; i < n; ++i) {
    if (i + 8 < n) __builtin_prefetch(keys[i + 8].block);
    keys[i].head = order_head(keys[i].texts(), skip);
  }
}

// Sorts keys[0..n) whose order keys agree on their first `skip` + `b`
// bytes, their heads holding the 16 bytes from `skip` on: a radix sort on
// the head bytes, in place, down to small runs, which are sorted by their
// heads. Heads of distinct keys mostly differ early, so most keys are
// placed in a few passes. Keys that agree on a whole head get the next
// one, a few times over; keys that agree on all of those are left to the
// full comparison.
void sort_keys(Key* keys, size_t n, int b, size_t skip) {
  constexpr size_t kSmall = 96;
  constexpr size_t kDeepest = 64;
  auto by_texts = [](const Key& x, const Key& y) { return compare_key_texts(x.texts(), y.texts(), false) < 0; };
  for (;;) {
    if (b == 16) {
      // Keys whose heads agree as far as the first one's order key goes
      // are all equal.
      if (order_key_fits(keys[0].texts(), skip + 16)) return;
      if (skip + 16 > kDeepest) {
        std::sort(keys, keys + n, by_texts);
        return;
      }
      skip += 16;
      read_heads(keys, n, skip);
      b = 0;
    }
    if (n < kSmall) {
      // By heads alone; keys that share a head are sorted on by the next
      // heads, all read in one pass.
      std::sort(keys, keys + n, [](const Key& x, const Key& y) { return x.head < y.head; });
      Key* runs[kSmall];  // the first key of each run of shared heads
      size_t run_sizes[kSmall];
      size_t run_count = 0;
      for (size_t i = 0, j; i < n; i = j) {
        for (j = i + 1; j < n && keys[j].head == keys[i].head;) ++j;
        if (j - i > 1 && !order_key_fits(keys[i].texts(), skip + 16)) {
          runs[run_count] = keys + i;
          run_sizes[run_count++] = j - i;
        }
      }
      if (run_count == 0) return;
      if (skip + 16 > kDeepest) {
        for (size_t r = 0; r < run_count; ++r) std::sort(runs[r], runs[r] + run_sizes[r], by_texts);
        return;
      }
      Key deeper[kSmall];
      size_t m = 0;
      for (size_t r = 0; r < run_count; ++r) {
        for (size_t k = 0; k < run_sizes[r]; ++k) deeper[m++] = runs[r][k];
      }
      read_heads(deeper, m, skip + 16);
      m = 0;
      for (size_t r = 0; r < run_count; ++r) {
        for (size_t k = 0; k < run_sizes[r]; ++k) runs[r][k] = deeper[m++];
        sort_keys(runs[r], run_sizes[r], 0, skip + 16);
      }
      return;
    }
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[byte_of(keys[i].head, b)];
    // One byte shared by all: go on with the next, without moving any.
    if (count[byte_of(keys[0].head, b)] == n) {
      ++b;
      continue;
    }
    size_t next[256];
    size_t end[256];
    size_t at = 0;
    for (unsigned d = 0; d < 256; ++d) {
      next[d] = at;
      at += count[d];
      end[d] = at;
    }
    // Each key is swapped straight into the next free place of its bucket.
    for (unsigned d = 0; d < 256; ++d) {
      while (next[d] < end[d]) {
        unsigned e = byte_of(keys[next[d]].head, b);
        if (e == d) {
          ++next[d];
        } else {
          std::swap(keys[next[d]], keys[next[e]++]);
        }
      }
    }
    for (unsigned d = 0, begin = 0; d < 256; begin = static_cast<unsigned>(end[d]), ++d) {
      if (count[d] > 1) sort_keys(keys + begin, count[d], b + 1, skip);
    }
    return;
  }
}

}  // namespace

size_t ranking_storage_size(const EntryStore& store) {
  return std::max(sizeof(RankedEntry) * store.size(), sizeof(Key) * store.key_groups());
}

RankedEntry* rank_entries(EntryStore& store, void* storage) {
  // The key blocks are sorted in the storage that then takes the ranked
  // entries.
  Key* keys = static_cast<Key*>(storage);
  size_t count = 0;
  store.for_each_key([&](KeyBlock key) { new (&keys[count++]) Key{order_head(key), key.address()}; });
  sort_keys(keys, count, 0, 0);
  // The rank of each key group, worked out from the sorted keys.
  std::vector<uint32_t> ranks(count);
  uint32_t rank = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k + 8 < count) __builtin_prefetch(keys[k + 8].block);
    if (k > 0 && compare(keys[k - 1], keys[k]) != 0) ++rank;
    ranks[keys[k].texts().group()] = rank;
  }
  RankedEntry* ranked = static_cast<RankedEntry*>(storage);
  size_t i = 0;
  store.for_each_entry([&](IndexEntry& e) { new (&ranked[i++]) RankedEntry(ranks[e.keys().group()], &e); });
  return ranked;
}

}  // namespace idxsort
