// The ranking of keys, worked out from the key texts or from order keys
// given for each key block: ranks must order as the keys (or the given
// strings) do, equal ones equal.
#include "sort/key_ranks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "append_entry.h"
#include "entry_array.h"
#include "reference_ordering.h"
#include "sort/order_key.h"
#include "sort/quicksort.h"
#include "style/settings.h"

namespace idxsort {
namespace {

// Storage for rank_entries, aligned for any type.
struct Storage {
  explicit Storage(size_t bytes) : words(new std::max_align_t[bytes / sizeof(std::max_align_t) + 1]) {}
  void* get() { return words.get(); }
  std::unique_ptr<std::max_align_t[]> words;
};

// Random entries with short keys (their order keys end within the deepest
// head), many of them repeated. Some texts have eight letters and more, in
// either case, or bytes 0x80 and 0x81 among them, which order keys read
// eight bytes at a time.
void fill_short_keys(EntryStore& store, unsigned seed, size_t n) {
  static const char* texts[] = {"",
                                "a",
                                "A",
                                "b",
                                "007",
                                "7",
                                "10",
                                "#",
                                "3c",
                                "\xe9",
                                "ab",
                                "aB",
                                "~",
                                "abcdefgh",
                                "abcdEfgh",
                                "ABCDEFGHIJ",
                                "abcdefg h",
                                "abcdefgh\x80",
                                "abc\x80ghijk",
                                "abc\x81ghijk",
                                "\xc3\x80\xc3\x81wxyz"};
  constexpr size_t kTexts = std::size(texts);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < n; ++i) {
    std::string t[kEntryTexts];
    t[kSort0] = std::string(texts[1 + rng() % (kTexts - 1)]) + texts[rng() % kTexts];
    if (rng() % 3 == 0) t[kActual0] = texts[1 + rng() % (kTexts - 1)];
    if (rng() % 2 == 0) t[kSort1] = texts[1 + rng() % (kTexts - 1)];
    t[kEncap] = rng() % 4 == 0 ? "textbf" : "";
    t[kPageText] = "p";
    std::string_view views[kEntryTexts];
    for (int k = 0; k < kEntryTexts; ++k) views[k] = t[k];
    const int32_t fields[] = {static_cast<int32_t>(10000 + rng() % 4)};
    testing::append_entry(store, views, fields, kArabic, nullptr, static_cast<int64_t>(i + 1));
  }
  store.end_reading();
}

// The order key of `key` as a string, read from its heads.
// REQUIRES: the order key ends within the deepest head.
std::string materialise(KeyBlock key) {
  std::string bytes;
  for (size_t skip = 0; skip <= kHeadDepth; skip += kHeadBytes) {
    OrderHead h = order_head(key, skip);
    for (int b = 0; b < static_cast<int>(kHeadBytes); ++b) bytes += static_cast<char>(head_byte(h, b));
  }
  size_t size = 1;
  while (!order_key_fits(key, size)) ++size;
  return bytes.substr(0, size);
}

std::vector<uint64_t> orders(RankedEntry* ranked, size_t n) {
  std::vector<uint64_t> out;
  for (size_t i = 0; i < n; ++i) out.push_back(ranked[i].order);
  return out;
}

int sign(int64_t r) { return (r > 0) - (r < 0); }

// The ranking on the calling thread alone, and shared among four threads
// from two keys on.
ThreadLimits one_thread() {
  ThreadLimits limits;
  limits.threads = 1;
  return limits;
}
ThreadLimits four_threads_from_two_keys() {
  ThreadLimits limits;
  limits.threads = 4;
  limits.least_keys_to_rank_in_parallel = 2;
  return limits;
}

TEST(KeyRanks, RanksOrderAsTheKeys) {
  EntryStore store;
  fill_short_keys(store, 5, 3000);
  Storage storage(ranking_storage_size(store));
  RankedEntry* ranked = rank_entries(store, storage.get());
  std::vector<IndexEntry*> entries = testing::entry_array(store);
  StyleSettings style;
  testing::ReferenceOrdering reference(style, false);
  for (size_t i = 0; i < entries.size(); i += 7) {
    for (size_t j = 0; j < entries.size(); j += 11) {
      int64_t by_rank = static_cast<int64_t>(ranked[i].order >> 32) - static_cast<int64_t>(ranked[j].order >> 32);
      ASSERT_EQ(sign(by_rank), sign(reference.compare_keys_of(*entries[i], *entries[j]))) << i << " " << j;
    }
  }
}

// The default order keys, given as strings, rank every entry as the
// ranking from the key texts does.
TEST(KeyRanks, GivenDefaultOrderKeysRankAsTheTexts) {
  EntryStore store;
  fill_short_keys(store, 9, 5000);
  std::vector<std::string> strings;
  store.for_each_key([&](KeyBlock key) { strings.push_back(materialise(key)); });
  std::vector<std::string_view> order_keys(strings.begin(), strings.end());
  Storage from_texts(ranking_storage_size(store));
  std::vector<uint64_t> want = orders(rank_entries(store, from_texts.get()), store.size());
  Storage given(ranking_storage_size(store));
  EXPECT_EQ(orders(rank_entries(store, order_keys, given.get()), store.size()), want);
}

// Given strings that begin one another, share long beginnings (past the
// deepest head), hold zero bytes and repeat across key blocks: ranks follow
// the plain unsigned byte order of the strings, whatever the key texts.
TEST(KeyRanks, GivenOrderKeysRankAsUnsignedBytes) {
  const std::string deep(100, 'x');
  const std::string pool[] = {"",
                              std::string(1, '\0'),
                              std::string(2, '\0'),
                              "a",
                              std::string("a\0", 2),
                              std::string("a\0\0", 3),
                              "a\x01",
                              "b",
                              "\x7f",
                              "\x80",
                              "\xff",
                              "\xff\xff",
                              deep,
                              deep + '\0',
                              deep + "1",
                              deep + "2",
                              deep + "2" + deep,
                              std::string(16, 'y'),
                              std::string(16, 'y') + std::string(1, '\0'),
                              std::string(64, 'z') + "a",
                              std::string(64, 'z') + "b",
                              std::string(80, 'z'),
                              std::string(81, 'z')};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    EntryStore store;
    fill_short_keys(store, seed, seed * 400);
    std::mt19937 rng(seed);
    std::vector<std::string_view> order_keys;
    for (size_t g = 0; g < store.key_blocks(); ++g) order_keys.push_back(pool[rng() % std::size(pool)]);
    Storage storage(ranking_storage_size(store));
    RankedEntry* ranked = rank_entries(store, order_keys, storage.get());
    std::vector<IndexEntry*> entries = testing::entry_array(store);
    for (size_t i = 0; i < entries.size(); i += 3) {
      for (size_t j = 0; j < entries.size(); j += 5) {
        int64_t by_rank = static_cast<int64_t>(ranked[i].order >> 32) - static_cast<int64_t>(ranked[j].order >> 32);
        int want = order_keys[entries[i]->key_number()].compare(order_keys[entries[j]->key_number()]);
        ASSERT_EQ(sign(by_rank), sign(want)) << "seed " << seed << " entries " << i << " " << j;
      }
    }
  }
}

// The whole sort with given order keys: the order, count and duplicate
// marks of the plain sort of the entries by those strings, then pages.
TEST(KeyRanks, SortWithGivenOrderKeys) {
  struct ByStrings {
    const std::vector<std::string_view>& keys;
    const StyleSettings& style;
    int64_t count = 0;
    int operator()(IndexEntry* a, IndexEntry* b) {
      ++count;
      if (int r = keys[a->key_number()].compare(keys[b->key_number()])) return r;
      return compare_pages(*a, *b, style.range_open, style.range_close);
    }
  };
  // The strings reverse the order of the texts' first bytes, and tie some
  // distinct keys.
  const std::string pool[] = {"d", "c", "c", "b\xff", "b", "a", std::string(90, 'a') + "a", std::string(90, 'a')};
  StyleSettings style;
  EntryStore fast_store, plain_store;
  fill_short_keys(fast_store, 21, 2500);
  fill_short_keys(plain_store, 21, 2500);
  std::vector<std::string_view> order_keys;
  for (size_t g = 0; g < fast_store.key_blocks(); ++g) order_keys.push_back(pool[g * 7919 % std::size(pool)]);
  std::ostringstream err;
  Diagnostics diag(err);
  diag.set_verbose(false);
  EntryOrdering ordering(style, false, diag);
  fast_store.end_reading();
  Storage storage(ranking_storage_size(fast_store));
  RankedEntry* sorted = rank_entries(fast_store, order_keys, storage.get());
  sort_array(sorted, fast_store.size(), ordering);
  std::vector<IndexEntry*> plain = testing::entry_array(plain_store);
  ByStrings by_strings{order_keys, style};
  sort_array(plain.data(), plain.size(), by_strings);
  EXPECT_EQ(ordering.comparison_count(), by_strings.count);
  ASSERT_EQ(fast_store.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    ASSERT_EQ(sorted[i].entry()->source_line, plain[i]->source_line) << "at " << i;
    ASSERT_EQ(sorted[i].entry()->is_duplicate(), plain[i]->is_duplicate()) << "at " << i;
  }
}

// Ranked on threads, in buckets cut by a sample, every way of ranking gives
// each entry the rank it gets on one thread: over stores that span several
// chunks of entries and of key blocks, with keys repeated and distinct
// keys that tie.
TEST(ThreadedKeyRanks, RankAsOnOneThread) {
  const ThreadLimits one = one_thread();
  const ThreadLimits shared = four_threads_from_two_keys();
  for (unsigned seed : {3u, 4u}) {
    EntryStore store;
    fill_short_keys(store, seed, 40000);
    ShownKeys shown(store);
    shown.read_all();
    std::mt19937 rng(seed);
    std::vector<TextRanks> text_ranks(store.key_blocks());
    for (TextRanks& r : text_ranks)
      for (uint32_t& t : r) t = rng() % 3;
    const std::string pool[] = {"", "a", std::string(70, 'a'), std::string(70, 'a') + "b", "b"};
    std::vector<std::string_view> order_keys;
    for (size_t g = 0; g < store.key_blocks(); ++g) order_keys.push_back(pool[rng() % std::size(pool)]);
    struct Way {
      const char* name;
      std::function<RankedEntry*(void*, const ThreadLimits&)> rank;
    } ways[] = {
        {"texts", [&](void* s, const ThreadLimits& l) { return rank_entries(store, s, l); }},
        {"shown texts", [&](void* s, const ThreadLimits& l) { return rank_entries(store, shown, s, l); }},
        {"skipping blanks",
         [&](void* s, const ThreadLimits& l) { return rank_entries_skipping_blanks(store, nullptr, s, l); }},
        {"given strings", [&](void* s, const ThreadLimits& l) { return rank_entries(store, order_keys, s, l); }},
        {"text ranks", [&](void* s, const ThreadLimits& l) {
           return rank_entries(store, std::span<const TextRanks>(text_ranks), s, l);
         }}};
    for (const Way& way : ways) {
      Storage alone(ranking_storage_size(store));
      Storage side_by_side(ranking_storage_size(store));
      std::vector<uint64_t> want = orders(way.rank(alone.get(), one), store.size());
      EXPECT_EQ(orders(way.rank(side_by_side.get(), shared), store.size()), want) << way.name << ", seed " << seed;
    }
    std::vector<std::string_view> strings(order_keys.begin(), order_keys.end());
    EXPECT_EQ(rank_strings(strings, shared), rank_strings(strings, one)) << "seed " << seed;
  }
}

// Keys ranked by the ranks of their texts order as those sequences do,
// number by number.
TEST(KeyRanks, TextRanksOrderNumberByNumber) {
  EntryStore store;
  fill_short_keys(store, 13, 3000);
  std::mt19937 rng(13);
  std::vector<TextRanks> text_ranks(store.key_blocks());
  const uint32_t values[] = {0, 1, 255, 256, 65536, 0xffffffffu};
  for (TextRanks& r : text_ranks)
    for (uint32_t& t : r) t = values[rng() % std::size(values)];
  Storage storage(ranking_storage_size(store));
  RankedEntry* ranked = rank_entries(store, std::span<const TextRanks>(text_ranks), storage.get());
  std::vector<IndexEntry*> entries = testing::entry_array(store);
  for (size_t i = 0; i < entries.size(); i += 5) {
    for (size_t j = 0; j < entries.size(); j += 7) {
      int64_t by_rank = static_cast<int64_t>(ranked[i].order >> 32) - static_cast<int64_t>(ranked[j].order >> 32);
      const TextRanks& a = text_ranks[entries[i]->key_number()];
      const TextRanks& b = text_ranks[entries[j]->key_number()];
      int want = a < b ? -1 : b < a ? 1 : 0;
      ASSERT_EQ(sign(by_rank), want) << i << " " << j;
    }
  }
}

// Strings kept after their lengths rank as the same strings given as
// views: whatever the width of their lengths (one, two or three bytes),
// with strings that begin others, high bytes and repeats; on one thread
// and in buckets on several.
TEST(ThreadedKeyRanks, LengthPrefixedRankAsViews) {
  const ThreadLimits one = one_thread();
  const ThreadLimits shared = four_threads_from_two_keys();
  const std::string pool[] = {"",
                              std::string(1, '\0'),
                              "a",
                              "\xff",
                              "a\xff",
                              std::string(127, 'a'),
                              std::string(128, 'a'),
                              std::string(128, 'a') + "\x80",
                              std::string(200, 'b'),
                              std::string(16384, 'a'),
                              std::string(16384, 'a') + '\0',
                              "b"};
  std::mt19937 rng(5);
  std::vector<std::string> kept;  // each string after its length
  std::vector<std::string_view> views;
  for (int i = 0; i < 3000; ++i) {
    const std::string& s = pool[rng() % std::size(pool)];
    unsigned char length[kMostLengthBytes];
    size_t n = write_length(s.size(), length);
    kept.push_back(std::string(reinterpret_cast<const char*>(length), n) + s);
  }
  std::vector<const char*> prefixed;
  for (const std::string& k : kept) {
    prefixed.push_back(k.data());
    views.push_back(read_length_prefixed(k.data()));
  }
  for (size_t i = 0; i < kept.size(); ++i)
    ASSERT_EQ(views[i].data() + views[i].size(), kept[i].data() + kept[i].size());
  // The rank of each string is its place among the distinct strings, as
  // unsigned bytes (std::string compares so), a string before those it
  // begins.
  std::vector<std::string> sorted(std::begin(pool), std::end(pool));
  std::sort(sorted.begin(), sorted.end());
  std::vector<uint32_t> want;
  for (std::string_view v : views)
    want.push_back(static_cast<uint32_t>(std::lower_bound(sorted.begin(), sorted.end(), v) - sorted.begin()));
  EXPECT_EQ(rank_length_prefixed(prefixed, one), want);
  EXPECT_EQ(rank_length_prefixed(prefixed, shared), want);
}

// Equal strings ranked further by an order of their indices: each rank is
// the place of (string, tie value) among the distinct pairs, and the order
// is asked only about equal strings; on one thread and in buckets on
// several, with runs of equal strings longer than a bucket, and runs of
// two and of one.
TEST(ThreadedKeyRanks, EqualStringsRankedFurtherByTheTieOrder) {
  const ThreadLimits one = one_thread();
  const ThreadLimits shared = four_threads_from_two_keys();
  const std::string pool[] = {"", "a", "ab", "b", std::string(40, 'c'), std::string(40, 'c') + "d", "\xff"};
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    std::vector<std::string> kept;
    std::vector<std::pair<std::string, int>> pairs;
    // Most strings are one of two, so that their runs fill buckets; some
    // are met twice, some once.
    for (int i = 0; i < 2000; ++i) {
      std::string s = rng() % 4 != 0 ? pool[1 + rng() % 2] : pool[rng() % std::size(pool)];
      if (i % 50 == 0) s = "twice " + std::to_string(i / 100);
      if (i % 50 == 1) s = "once " + std::to_string(i);
      unsigned char length[kMostLengthBytes];
      size_t n = write_length(s.size(), length);
      kept.push_back(std::string(reinterpret_cast<const char*>(length), n) + s);
      pairs.emplace_back(s, static_cast<int>(rng() % 5));
    }
    std::vector<const char*> prefixed;
    for (const std::string& k : kept) prefixed.push_back(k.data());
    std::vector<std::pair<std::string, int>> distinct = pairs;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<uint32_t> want;
    for (const auto& p : pairs)
      want.push_back(static_cast<uint32_t>(std::lower_bound(distinct.begin(), distinct.end(), p) - distinct.begin()));
    std::atomic<int> unequal_asked{0};
    const TieOrder tie = [&](uint32_t i, uint32_t j) {
      if (pairs[i].first != pairs[j].first) ++unequal_asked;
      return pairs[i].second < pairs[j].second ? -1 : pairs[i].second > pairs[j].second ? 1 : 0;
    };
    EXPECT_EQ(rank_length_prefixed(prefixed, tie, one), want) << "seed " << seed;
    EXPECT_EQ(rank_length_prefixed(prefixed, tie, shared), want) << "seed " << seed;
    EXPECT_EQ(unequal_asked.load(), 0) << "seed " << seed;
  }
}

}  // namespace
}  // namespace idxsort
