#include "sort/key_ranks.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/unset_array.h"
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

// Order keys given by number: `strings.size()` of them, string g read
// as `strings(g)`.
template <class Strings>
class GivenKeys {
 public:
  struct Key {
    OrderHead head;
    uint32_t number;
  };
  explicit GivenKeys(Strings strings) : keys_(strings) {}
  Key make(KeyBlock key) const { return make_for(key.number()); }
  Key make_for(uint32_t g) const {
    assert(g < keys_.size());
    return {head_of(keys_(g), 0), g};
  }
  OrderHead head(const Key& k, size_t skip) const { return head_of(keys_(k.number), skip); }
  const void* address(const Key& k) const { return keys_.address(k.number); }
  uint32_t number(const Key& k) const { return k.number; }
  // A string may begin another: the keys are equal only when they all
  // end at the same place within the bytes they agree on.
  bool all_equal(const Key* keys, size_t n, size_t size) const {
    size_t length = keys_(keys[0].number).size();
    if (length > size) return false;
    for (size_t i = 1; i < n; ++i) {
      if (keys_(keys[i].number).size() != length) return false;
    }
    return true;
  }
  int compare(const Key& x, const Key& y) const {
    // As unsigned bytes, a string before those it begins.
    int r = keys_(x.number).compare(keys_(y.number));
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

  Strings keys_;
};

// The strings as views.
class StringViews {
 public:
  explicit StringViews(std::span<const std::string_view> strings) : strings_(strings) {}
  size_t size() const { return strings_.size(); }
  std::string_view operator()(uint32_t g) const { return strings_[g]; }
  const void* address(uint32_t g) const { return strings_[g].data(); }

 private:
  std::span<const std::string_view> strings_;
};

// The strings kept after their lengths.
class LengthPrefixed {
 public:
  explicit LengthPrefixed(std::span<const char* const> strings) : strings_(strings) {}
  size_t size() const { return strings_.size(); }
  std::string_view operator()(uint32_t g) const { return read_length_prefixed(strings_[g]); }
  const void* address(uint32_t g) const { return strings_[g]; }

 private:
  std::span<const char* const> strings_;
};

static_assert(sizeof(TextKeys::Key) == sizeof(GivenKeys<StringViews>::Key) &&
                  sizeof(TextKeys::Key) == sizeof(ShownTextKeys::Key),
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
  // keys lie scattered in memory by now: they are fetched a few ahead, the
  // first few before any is read. Most of these runs are short (keys that
  // share a head, such as the subentries of one entry), and each of their
  // keys would otherwise wait for its own fetch.
  void read_heads(Key* keys, size_t n, size_t skip) const {
    constexpr size_t kAhead = 8;
    for (size_t i = 0; i < std::min(n, kAhead); ++i) __builtin_prefetch(source_.address(keys[i]));
    for (size_t i = 0; i < n; ++i) {
      if (i + kAhead < n) __builtin_prefetch(source_.address(keys[i + kAhead]));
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

// The order keys of six numbers each: the ranks of a key's texts, compared
// number by number (as 24 big-endian bytes).
class TextRankKeys {
 public:
  struct Key {
    OrderHead head;
    uint32_t number;
  };
  explicit TextRankKeys(std::span<const TextRanks> keys) : keys_(keys) {}
  Key make(KeyBlock key) const {
    uint32_t g = key.number();
    assert(g < keys_.size());
    return {head(Key{{}, g}, 0), g};
  }
  OrderHead head(const Key& k, size_t skip) const {
    const TextRanks& r = keys_[k.number];
    // Ranks i and i + 1 as one big-endian word; past the end, zeros.
    auto pair = [&](size_t i) {
      uint64_t high = i < r.size() ? r[i] : 0;
      uint64_t low = i + 1 < r.size() ? r[i + 1] : 0;
      return high << 32 | low;
    };
    size_t first = skip / sizeof(uint32_t);
    return {pair(first), pair(first + 2)};
  }
  const void* address(const Key& k) const { return &keys_[k.number]; }
  uint32_t number(const Key& k) const { return k.number; }
  // All keys are as long: equal once they agree on all their bytes.
  bool all_equal(const Key*, size_t, size_t size) const { return size >= sizeof(TextRanks); }
  int compare(const Key& x, const Key& y) const {
    const TextRanks& a = keys_[x.number];
    const TextRanks& b = keys_[y.number];
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  std::span<const TextRanks> keys_;
};
static_assert(sizeof(TextRanks) <= kHeadDepth, "the heads of text ranks reach their end");

// Ranking keys by their order keys: sorted by the key sorter of a source.
template <class Source>
class OrderKeyRanking {
 public:
  using Key = typename Source::Key;
  explicit OrderKeyRanking(const Source& source) : source_(source) {}
  // The order of keys whose heads are those from byte 0.
  int compare(const Key& x, const Key& y) const { return KeySorter<Source>(source_).compare(x, y); }
  void sort(Key* keys, size_t n) const { KeySorter<Source>(source_).sort(keys, n, 0, 0); }
  // Whether two neighbours of one sort differ.
  bool differ(const Key& x, const Key& y) const { return compare(x, y) != 0; }
  uint32_t number(const Key& k) const { return source_.number(k); }
  const void* address(const Key& k) const { return source_.address(k); }

 private:
  const Source& source_;
};

// The same with keys of equal order keys ordered further by a comparison
// of their numbers: the buckets are cut by the order keys alone, so equal
// ones still meet in one bucket, where each run of equal ones is ordered
// and ranked by the comparison.
template <class Source>
class TieBrokenRanking {
 public:
  using Key = typename Source::Key;
  TieBrokenRanking(const Source& source, const TieOrder& tie) : keys_(source), tie_(tie) {}
  int compare(const Key& x, const Key& y) const { return keys_.compare(x, y); }
  uint32_t number(const Key& k) const { return keys_.number(k); }
  // Sorts keys[0..n) and ranks them from 0, as rank_sorted would rank them
  // once sorted; returns the number of distinct keys.
  uint32_t sort_then_rank(Key* keys, size_t n, uint32_t* ranks) const {
    if (n == 0) return 0;
    keys_.sort(keys, n);
    uint32_t rank = 0;
    size_t run = 0;
    for (size_t k = 1; k <= n; ++k) {
      if (k + 8 < n) __builtin_prefetch(keys_.address(keys[k + 8]));
      if (k < n && !keys_.differ(keys[run], keys[k])) continue;
      rank = rank_run(keys + run, k - run, rank, ranks);
      run = k;
    }
    return rank;
  }

 private:
  // Ranks run[0..m), of equal order keys, from `rank` on; returns the rank
  // after them. The comparison can cost much more than the order keys': a
  // pair, the most common run, is compared once.
  uint32_t rank_run(Key* run, size_t m, uint32_t rank, uint32_t* ranks) const {
    if (m == 1) {
      ranks[number(run[0])] = rank;
      return rank + 1;
    }
    if (m == 2) {
      int r = tie(run[0], run[1]);
      ranks[number(run[0])] = rank + (r > 0 ? 1 : 0);
      ranks[number(run[1])] = rank + (r < 0 ? 1 : 0);
      return rank + (r != 0 ? 2 : 1);
    }
    std::sort(run, run + m, [&](const Key& x, const Key& y) { return tie(x, y) < 0; });
    for (size_t k = 0; k < m; ++k) {
      if (k > 0 && tie(run[k - 1], run[k]) != 0) ++rank;
      ranks[number(run[k])] = rank;
    }
    return rank + 1;
  }
  int tie(const Key& x, const Key& y) const { return tie_(keys_.number(x), keys_.number(y)); }

  OrderKeyRanking<Source> keys_;
  const TieOrder& tie_;
};

// Ranking key blocks by a comparison of keys alone, with no order key.
template <class Compare>
class ComparisonRanking {
 public:
  struct Key {
    const char* block;
  };
  explicit ComparisonRanking(Compare compare) : compare_(compare) {}
  int compare(const Key& x, const Key& y) const { return compare_(KeyBlock(x.block), KeyBlock(y.block)); }
  void sort(Key* keys, size_t n) const {
    std::sort(keys, keys + n, [this](const Key& x, const Key& y) { return compare(x, y) < 0; });
  }
  bool differ(const Key& x, const Key& y) const { return compare(x, y) != 0; }
  uint32_t number(const Key& k) const { return KeyBlock(k.block).number(); }
  const void* address(const Key& k) const { return k.block; }

 private:
  Compare compare_;
};

// Ranks the sorted keys[0..n): the rank of each goes to ranks[number], the
// first `first`, one more wherever a key differs from the one before.
// Returns the number of distinct keys.
template <class Ranking>
uint32_t rank_sorted(const Ranking& ranking, const typename Ranking::Key* keys, size_t n, uint32_t first,
                     uint32_t* ranks) {
  if (n == 0) return 0;
  uint32_t rank = first;
  for (size_t k = 0; k < n; ++k) {
    if (k + 8 < n) __builtin_prefetch(ranking.address(keys[k + 8]));
    if (k > 0 && ranking.differ(keys[k - 1], keys[k])) ++rank;
    ranks[ranking.number(keys[k])] = rank;
  }
  return rank - first + 1;
}

// Sorts keys[0..n) and ranks them from 0 (rank_sorted); returns the number
// of distinct keys.
template <class Ranking>
uint32_t sort_then_rank(const Ranking& ranking, typename Ranking::Key* keys, size_t n, uint32_t* ranks) {
  if constexpr (requires { ranking.sort_then_rank(keys, n, ranks); }) {
    return ranking.sort_then_rank(keys, n, ranks);
  } else {
    if (n > 0) ranking.sort(keys, n);
    return rank_sorted(ranking, keys, n, 0, ranks);
  }
}

// Sorts keys[0..n) and returns the rank of each by number (ranks order as
// the keys do, equal keys equal, from 0 on without gaps). With threads to
// share them, the keys are cut into buckets by a few keys of a sample
// (splitters) and the buckets sorted side by side: every key of a bucket
// comes before every key of the next, so each bucket's ranks follow those
// of the buckets before it.
// REQUIRES: every number of a key is below n.
template <class Ranking>
std::vector<uint32_t> sort_and_rank(const Ranking& ranking, typename Ranking::Key* keys, size_t n,
                                    const ThreadLimits& limits) {
  using Key = typename Ranking::Key;
  std::vector<uint32_t> ranks(n);
  unsigned threads = limits.stage_threads();
  if (threads < 2 || n < std::max<size_t>(limits.least_keys_to_rank_in_parallel, 2)) {
    sort_then_rank(ranking, keys, n, ranks.data());
    return ranks;
  }
  auto less = [&](const Key& x, const Key& y) { return ranking.compare(x, y) < 0; };
  // A few buckets for each thread, so that uneven ones even out; a
  // sample of a few dozen keys for each bucket, evenly spaced.
  constexpr size_t kBucketsPerThread = 4;
  constexpr size_t kSamplesPerBucket = 32;
  size_t buckets = std::min<size_t>({kBucketsPerThread * threads, 256, n});
  size_t samples = std::min(n, kSamplesPerBucket * buckets);
  std::vector<Key> sample(samples);
  for (size_t i = 0; i < samples; ++i) sample[i] = keys[i * n / samples];
  std::sort(sample.begin(), sample.end(), less);
  std::vector<Key> splitters(buckets - 1);
  for (size_t b = 0; b + 1 < buckets; ++b) splitters[b] = sample[(b + 1) * samples / buckets];
  std::vector<Key>().swap(sample);

  // The bucket of each key: the number of splitters not above it, so that
  // equal keys meet in one bucket. Counted part by part side by side.
  std::vector<uint8_t> bucket_of(n);
  size_t parts = threads;
  std::vector<size_t> counts(parts * buckets);
  run_tasks_on(parts, threads, [&](size_t p) {
    size_t* count = &counts[p * buckets];
    for (size_t k = n * p / parts, end = n * (p + 1) / parts; k < end; ++k) {
      size_t b =
          static_cast<size_t>(std::upper_bound(splitters.begin(), splitters.end(), keys[k], less) - splitters.begin());
      bucket_of[k] = static_cast<uint8_t>(b);
      ++count[b];
    }
  });
  std::vector<size_t> begin(buckets + 1);
  for (size_t b = 0; b < buckets; ++b) {
    size_t size = 0;
    for (size_t p = 0; p < parts; ++p) size += counts[p * buckets + b];
    begin[b + 1] = begin[b] + size;
  }
  // Each key is swapped straight into the next free place of its bucket,
  // bucket after bucket: once the swaps have filled a bucket, none touches
  // it again. Meanwhile the other threads sort each bucket filled, and rank
  // its keys from 0; then each bucket's ranks are moved up by the distinct
  // keys of the buckets before it. (The first task, which fills the
  // buckets, is always begun first and cannot fail: the others wait only
  // for it.)
  std::vector<uint32_t> distinct(buckets);
  std::vector<size_t> next(begin.begin(), begin.end() - 1);
  std::atomic<size_t> filled{0};
  run_tasks_on(buckets + 1, threads, [&](size_t task) {
    if (task == 0) {
      for (size_t b = 0; b < buckets; ++b) {
        while (next[b] < begin[b + 1]) {
          size_t e = bucket_of[next[b]];
          if (e == b) {
            ++next[b];
          } else {
            std::swap(keys[next[b]], keys[next[e]]);
            std::swap(bucket_of[next[b]], bucket_of[next[e]]);
            ++next[e];
          }
        }
        filled.store(b + 1, std::memory_order_release);
        filled.notify_all();
      }
      return;
    }
    size_t b = task - 1;
    for (size_t seen; (seen = filled.load(std::memory_order_acquire)) <= b;)
      filled.wait(seen, std::memory_order_acquire);
    Key* first = keys + begin[b];
    size_t size = begin[b + 1] - begin[b];
    distinct[b] = sort_then_rank(ranking, first, size, ranks.data());
  });
  std::vector<uint8_t>().swap(bucket_of);
  std::vector<uint32_t> before(buckets);
  for (size_t b = 1; b < buckets; ++b) before[b] = before[b - 1] + distinct[b - 1];
  run_tasks_on(buckets, threads, [&](size_t b) {
    if (before[b] == 0) return;
    for (size_t k = begin[b]; k < begin[b + 1]; ++k) ranks[ranking.number(keys[k])] += before[b];
  });
  return ranks;
}

// Makes in `storage` the key records of every key block of `store`, made
// by `make`, placed by their numbers.
template <class Key, class Make>
Key* make_keys(EntryStore& store, Make make, void* storage, const ThreadLimits& limits) {
  Key* keys = static_cast<Key*>(storage);
  store.for_each_key_on_threads(limits.stage_threads(),
                                [&](KeyBlock key) { new (&keys[key.number()]) Key(make(key)); });
  return keys;
}

// Makes in `storage` the ranked entries of `store` from the ranks of their
// keys by number.
RankedEntry* make_ranked_entries(EntryStore& store, const std::vector<uint32_t>& ranks, void* storage,
                                 const ThreadLimits& limits) {
  RankedEntry* ranked = static_cast<RankedEntry*>(storage);
  store.for_each_entry_on_threads(limits.stage_threads(), [&](IndexEntry& e, size_t i) {
    new (&ranked[i]) RankedEntry(ranks[e.key_number()], &e);
  });
  return ranked;
}

// Ranks the key blocks of `store` by the order keys of `source` and makes
// the ranked entries in `storage`, where the keys are sorted first.
template <class Source>
RankedEntry* rank_by(EntryStore& store, const Source& source, void* storage, const ThreadLimits& limits) {
  using Key = typename Source::Key;
  Key* keys = make_keys<Key>(
      store, [&](KeyBlock key) { return source.make(key); }, storage, limits);
  std::vector<uint32_t> ranks = sort_and_rank(OrderKeyRanking<Source>(source), keys, store.key_blocks(), limits);
  return make_ranked_entries(store, ranks, storage, limits);
}

// Ranks the key blocks of `store` by `compare`, a total preorder of keys
// with no order key to sort by, and makes the ranked entries in `storage`.
template <class Compare>
RankedEntry* rank_by_comparison(EntryStore& store, Compare compare, void* storage, const ThreadLimits& limits) {
  using Ranking = ComparisonRanking<Compare>;
  using Key = typename Ranking::Key;
  static_assert(sizeof(Key) <= sizeof(TextKeys::Key), "the storage holds a pointer per key block");
  Key* keys = make_keys<Key>(
      store, [](KeyBlock key) { return Key{key.address()}; }, storage, limits);
  std::vector<uint32_t> ranks = sort_and_rank(Ranking(compare), keys, store.key_blocks(), limits);
  return make_ranked_entries(store, ranks, storage, limits);
}

}  // namespace

size_t ranking_storage_size(const EntryStore& store) {
  return std::max(sizeof(RankedEntry) * store.size(), sizeof(TextKeys::Key) * store.key_blocks());
}

RankedEntry* rank_entries(EntryStore& store, void* storage, const ThreadLimits& limits) {
  return rank_by(store, TextKeys(), storage, limits);
}

RankedEntry* rank_entries(EntryStore& store, const ShownKeys& shown, void* storage, const ThreadLimits& limits) {
  return rank_by(store, ShownTextKeys(shown), storage, limits);
}

RankedEntry* rank_entries_skipping_blanks(EntryStore& store, const ShownKeys* shown, void* storage,
                                          const ThreadLimits& limits) {
  if (shown != nullptr) {
    return rank_by_comparison(
        store, [shown](KeyBlock x, KeyBlock y) { return compare_levels(x, y, *shown, true); }, storage, limits);
  }
  return rank_by_comparison(
      store, [](KeyBlock x, KeyBlock y) { return compare_levels(x, y, true); }, storage, limits);
}

RankedEntry* rank_entries(EntryStore& store, std::span<const std::string_view> order_keys, void* storage,
                          const ThreadLimits& limits) {
  assert(order_keys.size() == store.key_blocks());
  return rank_by(store, GivenKeys<StringViews>(StringViews(order_keys)), storage, limits);
}

RankedEntry* rank_entries(EntryStore& store, std::span<const TextRanks> text_ranks, void* storage,
                          const ThreadLimits& limits) {
  assert(text_ranks.size() == store.key_blocks());
  return rank_by(store, TextRankKeys(text_ranks), storage, limits);
}

namespace {

template <class Strings>
std::vector<uint32_t> rank_given(Strings strings, const TieOrder* tie, const ThreadLimits& limits) {
  using Source = GivenKeys<Strings>;
  Source source(strings);
  // Each key is made before it is read.
  UnsetArray<typename Source::Key> keys(strings.size());
  run_in_parts(keys.size(), limits.stage_threads(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) keys[i] = source.make_for(static_cast<uint32_t>(i));
  });
  if (tie != nullptr) return sort_and_rank(TieBrokenRanking<Source>(source, *tie), keys.data(), keys.size(), limits);
  return sort_and_rank(OrderKeyRanking<Source>(source), keys.data(), keys.size(), limits);
}

}  // namespace

std::vector<uint32_t> rank_strings(std::span<const std::string_view> strings, const ThreadLimits& limits) {
  return rank_given(StringViews(strings), nullptr, limits);
}

std::vector<uint32_t> rank_length_prefixed(std::span<const char* const> strings, const ThreadLimits& limits) {
  return rank_given(LengthPrefixed(strings), nullptr, limits);
}

std::vector<uint32_t> rank_length_prefixed(std::span<const char* const> strings, const TieOrder& tie,
                                           const ThreadLimits& limits) {
  return rank_given(LengthPrefixed(strings), &tie, limits);
}

}  // namespace idxsort
