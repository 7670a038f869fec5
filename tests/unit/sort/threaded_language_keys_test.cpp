// The order of keys by language worked out on many threads: the ranks of
// the texts of every key, the groups and the shown texts must be those of
// one thread, whatever the number of shares, and the ranks must order the
// keys as the comparison of keys does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "append_entry.h"
#include "input/shown_keys.h"
#include "language/language_order.h"
#include "sort/language_order_keys.h"
#include "sort/ordering.h"

namespace idxsort {
namespace {

// Keys of one to three levels made of a few pieces, so that the same texts
// recur across keys and levels, as sort and as display texts; some pieces
// are markup, a few of which show the same as a plain piece.
void fill_store(EntryStore& store, unsigned seed, size_t entries) {
  static const char* const kPieces[] = {"a",  "B",           "\xc3\xa4", "\\\"a", "ss",          "\\ss",    "\xc3\x9f",
                                        "7",  "{7}",         "007",      " ",     "#",           "\\relax", "{}",
                                        "ch", "\\texttt{x}", "x",        "zz",    "\xe5\x8c\x97"};
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> levels(1, 3), length(1, 3), coin(0, 3);
  auto text = [&] {
    std::string t;
    for (int n = length(rng); n > 0; --n) t += kPieces[pick(rng)];
    return t;
  };
  for (size_t i = 0; i < entries; ++i) {
    std::string t[kEntryTexts];
    for (int l = levels(rng) - 1; l >= 0; --l) {
      t[kSort0 + 2 * l] = text();
      if (coin(rng) == 0) t[kActual0 + 2 * l] = text();
    }
    t[kPageText] = "1";
    std::string_view views[kEntryTexts];
    for (int k = 0; k < kEntryTexts; ++k) views[k] = t[k];
    const int32_t fields[] = {1};
    testing::append_entry(store, views, fields, kArabic, nullptr, static_cast<int64_t>(i + 1));
  }
  store.end_reading();
}

std::vector<KeyBlock> key_blocks(const EntryStore& store) {
  std::vector<KeyBlock> keys;
  store.for_each_key([&](KeyBlock key) { keys.push_back(key); });
  return keys;
}

struct Outcome {
  LanguageOrderKeys keys;
  std::unique_ptr<ShownKeys> shown;
};

Outcome order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering, bool markup,
                   const ThreadLimits& limits) {
  Outcome out;
  if (markup) out.shown = std::make_unique<ShownKeys>(store);
  out.keys = language_order_keys(store, language, letter_ordering, limits, out.shown.get());
  return out;
}

ThreadLimits limits_of(unsigned threads, size_t keys_per_thread) {
  ThreadLimits limits;
  limits.threads = threads;
  limits.most_threads = threads;
  limits.keys_per_thread = keys_per_thread;
  return limits;
}

TEST(ThreadedLanguageOrderKeys, SameRanksGroupsAndShownTextsAsOnOneThread) {
  // Shares from two to the most there may be, a thread for few keys or
  // for many.
  const struct {
    unsigned threads;
    size_t keys_per_thread;
  } kShares[] = {{2, 1}, {3, 50}, {8, 7}, {16, 1}, {40, 1}};
  LanguageOrder language("de");
  for (unsigned seed : {1u, 2u}) {
    EntryStore store;
    fill_store(store, seed, 1500);
    const std::vector<KeyBlock> keys = key_blocks(store);
    for (bool markup : {false, true}) {
      for (bool letter_ordering : {false, true}) {
        SCOPED_TRACE(std::string("seed ") + std::to_string(seed) + (markup ? " markup" : "") +
                     (letter_ordering ? " -l" : ""));
        Outcome one = order_keys(store, language, letter_ordering, markup, limits_of(1, 1));
        ASSERT_EQ(one.keys.keys.size(), keys.size());

        // The ranks order the keys as the comparison does: keys in the order
        // of their ranks, each next to the one after it.
        std::vector<size_t> order(keys.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return one.keys.keys[x] < one.keys.keys[y]; });
        for (size_t k = 1; k < order.size(); ++k) {
          KeyBlock x = keys[order[k - 1]], y = keys[order[k]];
          int want = markup ? compare_levels(x, y, language, *one.shown, letter_ordering)
                            : compare_levels(x, y, language, letter_ordering);
          bool equal_ranks = one.keys.keys[order[k - 1]] == one.keys.keys[order[k]];
          ASSERT_EQ(want == 0, equal_ranks) << "keys " << x.number() << " and " << y.number();
          ASSERT_LE(want, 0) << "keys " << x.number() << " and " << y.number();
        }

        for (const auto& shares : kShares) {
          SCOPED_TRACE(std::to_string(shares.threads) + " threads, a share for " +
                       std::to_string(shares.keys_per_thread) + " keys");
          Outcome many =
              order_keys(store, language, letter_ordering, markup, limits_of(shares.threads, shares.keys_per_thread));
          ASSERT_EQ(many.keys.keys, one.keys.keys);
          ASSERT_EQ(many.keys.groups.size(), one.keys.groups.size());
          for (size_t g = 0; g < keys.size(); ++g) {
            ASSERT_EQ(many.keys.groups[g].key_class, one.keys.groups[g].key_class) << "key " << g;
            ASSERT_EQ(many.keys.groups[g].bucket, one.keys.groups[g].bucket) << "key " << g;
            for (int level = 0; markup && level < 3; ++level) {
              ASSERT_EQ(many.shown->shown(keys[g], level), one.shown->shown(keys[g], level))
                  << "key " << g << " level " << level;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace idxsort
