#include "sort/key_ranks.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "sort/order_key.h"
#include "sort/ordering.h"

namespace idxsort {

namespace {

// Where the order keys come from. A source names its Key, the record that
// is sorted (a head of the order key and what leads to the key), and
// tells for keys whose heads agree how they compare in full.

// Order keys worked out from the key texts of the blocks.
class TextKeys {
 public:
  struct Key {
    OrderHead head;
    const char* block;
  };
  Key make(KeyBlock key) const { return {order_head(key), key.address()}; }
  // REQUIRES: skip <= kHeadDepth.
  OrderHead head(const Key& k, size_t skip) const { return order_head(KeyBlock(k.block), skip); }
  const void* address(const Key& k) const { return k.block; }
  uint32_t number(const Key& k) const { return KeyBlock(k.block).number(); }
  // Whether keys[0..n), whose heads agree on their first `size` bytes, are
  // all equal: they are when the first one's order key ends there, as no
  // order key begins another.
  bool all_equal(const Key* keys, size_t, size_t size) const { return order_key_fits(KeyBlock(keys[0].block), size); }
  int compare(const Key& x, const Key& y) const { return compare_levels(KeyBlock(x.block), KeyBlock(y.block), false); }
};

// The same with the sort texts read as markup, after their shown texts.
class ShownTextKeys {
 public:
  struct Key {
    OrderHead head;
    const char* block;
  };
  explicit ShownTextKeys(const ShownKeys& shown) : shown_(shown) {}
  Key make(KeyBlock key) const { return {order_head(key, shown_), key.address()}; }
  OrderHead head(const Key& k, size_t skip) const { return order_head(KeyBlock(k.block), shown_, skip); }
  const void* address(const Key& k) const { return k.block; }
  uint32_t number(const Key& k) const { return KeyBlock(k.block).number(); }
  bool all_equal(const Key* keys, size_t, size_t size) const {
    return order_key_fits(KeyBlock(keys[0].block), shown_, size);
  }
  int compare(const Key& x, const Key& y) const {
    return compare_levels(KeyBlock(x.block), KeyBlock(y.block), shown_, false);
  }

 private:
  const ShownKeys& shown_;
};

// Order keys given for each key block, by its number.
class GivenKeys {
 public:
  struct Key {
    OrderHead head;
    uint32_t number;
  };
  explicit GivenKeys(std::span<const std::string_view> keys) : keys_(keys) {}
  Key make(KeyBlock key) const {
    uint32_t g = key.number();
    assert(g < keys_.size());
    return {head_of(keys_[g], 0), g};
  }
  OrderHead head(const Key& k, size_t skip) const { return head_of(keys_[k.number], skip); }
  const void* address(const Key& k) const { return keys_[k.number].data(); }
  uint32_t number(const Key& k) const { return k.number; }
  // A string may begin another: the keys are equal only when they all
  // end at the same place within the bytes they agree on.
  bool all_equal(const Key* keys, size_t n, size_t size) const {
    size_t length = keys_[keys[0].number].size();
    if (length > size) return false;
    for (size_t i = 1; i < n; ++i) {
      if (keys_[keys[i].number].size() != length) return false;
    }
    return true;
  }
  int compare(const Key& x, const Key& y) const {
    // As unsigned bytes, a string before those it begins.
    int r = keys_[x.number].compare(keys_[y.number]);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }

 private:
  static OrderHead head_of(std::string_view key, size_t skip) {
    unsigned char bytes[kHeadBytes] = {};
    if (skip < key.size()) std::memcpy(bytes, key.data() + skip, std::min(kHeadBytes, key.size() - skip));
    auto big_endian = [](const unsigned char* p) {
      uint64_t word;
      std::memcpy(&word, p, sizeof word);
      if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
      return word;
    };
    return {big_endian(bytes), big_endian(bytes + 8)};
  }

  std::span<const std::string_view> keys_;
};

static_assert(sizeof(TextKeys::Key) == sizeof(GivenKeys::Key) && sizeof(TextKeys::Key) == sizeof(ShownTextKeys::Key),
              "every way of ranking needs the same storage");

// Sorts the key records of a source. Once sorted, keys with different
// heads differ (equal keys have equal order keys and so meet the same
// heads), and keys with equal heads are compared in full.
template <class Source>
class KeySorter {
 public:
  using Key = typename Source::Key;
  explicit KeySorter(const Source& source) : source_(source) {}

  // Sorts keys[0..n) whose order keys agree on their first `skip` + `b`
  // bytes, their heads holding the kHeadBytes bytes from `skip` on: a radix
  // sort on the head bytes, in place, down to small runs, which are sorted
  // by their heads. Heads of distinct keys mostly differ early, so most
  // keys are placed in a few passes. Keys that agree on a whole head get
  // the next one, a few times over; keys that agree on all of those are
  // left to the full comparison.
  // REQUIRES: n >= 1; b <= kHeadBytes; skip <= kHeadDepth.
  void sort(Key* keys, size_t n, int b, size_t skip) {
    assert(n >= 1 && b >= 0 && static_cast<size_t>(b) <= kHeadBytes && skip <= kHeadDepth);
    for (;;) {
      if (static_cast<size_t>(b) == kHeadBytes) {
        if (!next_heads(keys, n, skip)) return;
        b = 0;
      }
      if (n < kSmall) {
        sort_small(keys, n, skip);
        return;
      }
      // One byte shared by all: go on with the next, without moving any.
      if (radix_pass(keys, n, b, skip)) return;
      ++b;
    }
  }

  // The order of two keys whose heads hold the same bytes of their order
  // keys.
  int compare(const Key& x, const Key& y) const {
    if (x.head != y.head) return x.head < y.head ? -1 : 1;
    return source_.compare(x, y);
  }

 private:
  // Runs shorter than this are sorted by comparing heads.
  static constexpr size_t kSmall = 96;

  // The heads of keys[0..n) from byte `skip` of their order keys on. The
  // keys lie scattered in memory by now: they are fetched a few ahead.
  void read_heads(Key* keys, size_t n, size_t skip) const {
    for (size_t i = 0; i < n; ++i) {
      if (i + 8 < n) __builtin_prefetch(source_.address(keys[i + 8]));
      keys[i].head = source_.head(keys[i], skip);
    }
  }

  // Sorts keys[0..n) in full.
  void sort_in_full(Key* keys, size_t n) const {
    std::sort(keys, keys + n, [this](const Key& x, const Key& y) { return source_.compare(x, y) < 0; });
  }

  // Keys[0..n) agree on the whole head at `skip`: moves `skip` on to the
  // next head and reads it, unless the keys are settled there (all equal,
  // or sorted in full once the deepest head is passed). Returns whether
  // the keys are to be sorted on.
  bool next_heads(Key* keys, size_t n, size_t& skip) const {
    if (source_.all_equal(keys, n, skip + kHeadBytes)) return false;
    if (skip + kHeadBytes > kHeadDepth) {
      sort_in_full(keys, n);
      return false;
    }
    skip += kHeadBytes;
    read_heads(keys, n, skip);
    return true;
  }

  // Sorts a small run by heads alone; keys that share a head are sorted on
  // by the next heads, all read in one pass.
  // REQUIRES: n < kSmall.
  void sort_small(Key* keys, size_t n, size_t skip) {
    assert(n < kSmall);
    std::sort(keys, keys + n, [](const Key& x, const Key& y) { return x.head < y.head; });
    Key* runs[kSmall];  // the first key of each run of shared heads
    size_t run_sizes[kSmall];
    size_t run_count = 0;
    for (size_t i = 0, j; i < n; i = j) {
      for (j = i + 1; j < n && keys[j].head == keys[i].head;) ++j;
      if (j - i > 1 && !source_.all_equal(keys + i, j - i, skip + kHeadBytes)) {
        runs[run_count] = keys + i;
        run_sizes[run_count++] = j - i;
      }
    }
    if (run_count == 0) return;
    if (skip + kHeadBytes > kHeadDepth) {
      for (size_t r = 0; r < run_count; ++r) sort_in_full(runs[r], run_sizes[r]);
      return;
    }
    Key deeper[kSmall];
    size_t m = 0;
    for (size_t r = 0; r < run_count; ++r) {
      for (size_t k = 0; k < run_sizes[r]; ++k) deeper[m++] = runs[r][k];
    }
    read_heads(deeper, m, skip + kHeadBytes);
    m = 0;
    for (size_t r = 0; r < run_count; ++r) {
      for (size_t k = 0; k < run_sizes[r]; ++k) runs[r][k] = deeper[m++];
      sort(runs[r], run_sizes[r], 0, skip + kHeadBytes);
    }
  }

  // Distributes keys[0..n) by head byte `b` and sorts each bucket on from
  // the next byte. Returns false, moving nothing, when all keys share that
  // byte.
  bool radix_pass(Key* keys, size_t n, int b, size_t skip) {
    size_t count[256] = {};
    for (size_t i = 0; i < n; ++i) ++count[head_byte(keys[i].head, b)];
    if (count[head_byte(keys[0].head, b)] == n) return false;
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
        unsigned e = head_byte(keys[next[d]].head, b);
        if (e == d) {
          ++next[d];
        } else {
          std::swap(keys[next[d]], keys[next[e]++]);
        }
      }
    }
    for (unsigned d = 0, begin = 0; d < 256; begin = static_cast<unsigned>(end[d]), ++d) {
      if (count[d] > 1) sort(keys + begin, count[d], b + 1, skip);
    }
    return true;
  }

  const Source& source_;
};

// Ranks the key blocks of `store` by the order keys of `source` and makes
// the ranked entries in `storage`.
template <class Source>
RankedEntry* rank_by(EntryStore& store, const Source& source, void* storage) {
  using Key = typename Source::Key;
  // The key blocks are sorted in the storage that then takes the ranked
  // entries.
  Key* keys = static_cast<Key*>(storage);
  size_t count = 0;
  store.for_each_key([&](KeyBlock key) { new (&keys[count++]) Key(source.make(key)); });
  assert(count == store.key_blocks());
  KeySorter<Source> sorter(source);
  if (count > 0) sorter.sort(keys, count, 0, 0);
  // The rank of each key block, worked out from the sorted keys.
  std::vector<uint32_t> ranks(count);
  uint32_t rank = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k + 8 < count) __builtin_prefetch(source.address(keys[k + 8]));
    if (k > 0 && sorter.compare(keys[k - 1], keys[k]) != 0) ++rank;
    ranks[source.number(keys[k])] = rank;
  }
  RankedEntry* ranked = static_cast<RankedEntry*>(storage);
  size_t i = 0;
  store.for_each_entry([&](IndexEntry& e) { new (&ranked[i++]) RankedEntry(ranks[e.key_number()], &e); });
  return ranked;
}

// Ranks the key blocks of `store` by `compare`, a total preorder of keys
// with no order key to sort by, and makes the ranked entries in `storage`.
template <class Compare>
RankedEntry* rank_by_comparison(EntryStore& store, Compare compare, void* storage) {
  // The key blocks are sorted in the storage that then takes the ranked
  // entries.
  static_assert(sizeof(const char*) <= sizeof(TextKeys::Key), "the storage holds a pointer per key block");
  const char** keys = static_cast<const char**>(storage);
  size_t count = 0;
  store.for_each_key([&](KeyBlock key) { new (&keys[count++]) const char*(key.address()); });
  assert(count == store.key_blocks());
  std::sort(keys, keys + count, [&](const char* x, const char* y) { return compare(KeyBlock(x), KeyBlock(y)) < 0; });
  std::vector<uint32_t> ranks(count);
  uint32_t rank = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && compare(KeyBlock(keys[k - 1]), KeyBlock(keys[k])) != 0) ++rank;
    ranks[KeyBlock(keys[k]).number()] = rank;
  }
  RankedEntry* ranked = static_cast<RankedEntry*>(storage);
  size_t i = 0;
  store.for_each_entry([&](IndexEntry& e) { new (&ranked[i++]) RankedEntry(ranks[e.key_number()], &e); });
  return ranked;
}

}  // namespace

size_t ranking_storage_size(const EntryStore& store) {
  return std::max(sizeof(RankedEntry) * store.size(), sizeof(TextKeys::Key) * store.key_blocks());
}

RankedEntry* rank_entries(EntryStore& store, void* storage) { return rank_by(store, TextKeys(), storage); }

RankedEntry* rank_entries(EntryStore& store, const ShownKeys& shown, void* storage) {
  return rank_by(store, ShownTextKeys(shown), storage);
}

RankedEntry* rank_entries_skipping_blanks(EntryStore& store, const ShownKeys* shown, void* storage) {
  if (shown != nullptr) {
    return rank_by_comparison(
        store, [shown](KeyBlock x, KeyBlock y) { return compare_levels(x, y, *shown, true); }, storage);
  }
  return rank_by_comparison(
      store, [](KeyBlock x, KeyBlock y) { return compare_levels(x, y, true); }, storage);
}

RankedEntry* rank_entries(EntryStore& store, std::span<const std::string_view> order_keys, void* storage) {
  assert(order_keys.size() == store.key_blocks());
  return rank_by(store, GivenKeys(order_keys), storage);
}

std::vector<uint32_t> rank_strings(std::span<const std::string_view> strings) {
  GivenKeys source(strings);
  std::vector<GivenKeys::Key> keys(strings.size());
  for (uint32_t i = 0; i < keys.size(); ++i) keys[i] = {source.head(GivenKeys::Key{{}, i}, 0), i};
  KeySorter<GivenKeys> sorter(source);
  if (!keys.empty()) sorter.sort(keys.data(), keys.size(), 0, 0);
  std::vector<uint32_t> ranks(keys.size());
  uint32_t rank = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && sorter.compare(keys[k - 1], keys[k]) != 0) ++rank;
    ranks[keys[k].number] = rank;
  }
  return ranks;
}

}  // namespace idxsort
