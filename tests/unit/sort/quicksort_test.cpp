#include "sort/quicksort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "entry_array.h"
#include "sort/entry_builder.h"

namespace idxsort {
namespace {

using testing::add_entry;

// Orders ints and counts the comparisons made.
struct CountingCompare {
  int operator()(int x, int y) {
    ++count;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  int64_t count = 0;
};

TEST(SortArray, ComparisonCounts) {
  struct Case {
    std::vector<int> input;
    int64_t comparisons;
  };
  const Case cases[] = {
      {{}, 0},
      {{1}, 0},
      {{1, 2}, 2},  // sentinel search, then the insertion pass
      {{2, 1}, 2},
      {{1, 2, 3}, 4},
      {{3, 2, 1}, 4},
      {{1, 2, 3, 4}, 9},  // 3 partitioning, 3 sentinel, 3 insertion
      // Traced by hand through the steps of the routine: the median of
      // three (2 comparisons in order, 3 in reverse), the partition loop
      // with the pivot moving, and a recursive pass on the smaller part.
      {{1, 2, 3, 4, 5, 6}, 15},
      {{6, 5, 4, 3, 2, 1}, 16},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 30},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 31},
  };
  for (const Case& c : cases) {
    std::vector<int> a = c.input;
    CountingCompare compare;
    sort_array(a.data(), a.size(), compare);
    EXPECT_EQ(compare.count, c.comparisons) << "size " << c.input.size();
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end())) << "size " << c.input.size();
  }
}

// An element that remembers where it started, so that a lost or doubled
// element shows.
struct Tagged {
  int key;
  int tag;
};

// Compares keys only; never the same element with itself, which the routine
// never needs.
struct TaggedCompare {
  int operator()(const Tagged& x, const Tagged& y) {
    ++count;
    if (x.tag == y.tag) ++self_comparisons;
    return x.key < y.key ? -1 : x.key > y.key ? 1 : 0;
  }
  int64_t count = 0;
  int64_t self_comparisons = 0;
};

// Equal elements traced by hand: the median of three keeps the middle
// element as pivot on ties, and nothing moves.
TEST(SortArray, EqualElementsStayInPlace) {
  std::vector<Tagged> a;
  for (int tag = 0; tag < 6; ++tag) a.push_back({5, tag});
  TaggedCompare compare;
  sort_array(a.data(), a.size(), compare);
  EXPECT_EQ(compare.count, 15);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(a[k].tag, k);
}

std::vector<int> make_keys(const std::string& shape, size_t n, std::mt19937& rng) {
  std::vector<int> keys(n);
  for (size_t k = 0; k < n; ++k) {
    int i = static_cast<int>(k);
    if (shape == "random") {
      keys[k] = static_cast<int>(rng() % 1000003);
    } else if (shape == "few distinct") {
      keys[k] = static_cast<int>(rng() % 3);
    } else if (shape == "all equal") {
      keys[k] = 7;
    } else if (shape == "ascending") {
      keys[k] = i;
    } else if (shape == "descending") {
      keys[k] = -i;
    } else if (shape == "organ pipe") {
      keys[k] = std::min(i, static_cast<int>(n) - i);
    } else if (shape == "sawtooth") {
      keys[k] = i % 5;
    } else if (shape == "nearly sorted") {
      keys[k] = i;
      if (n > 1 && k % 7 == 0) std::swap(keys[k], keys[rng() % (k + 1)]);
    }
  }
  return keys;
}

TEST(SortArray, SortsEveryShapeAndSize) {
  std::mt19937 rng(20240611);
  std::vector<size_t> sizes;
  for (size_t n = 0; n <= 70; ++n) sizes.push_back(n);
  for (size_t n : {97, 128, 255, 256, 1000, 4099, 30000}) sizes.push_back(n);
  for (const char* shape :
       {"random", "few distinct", "all equal", "ascending", "descending", "organ pipe", "sawtooth", "nearly sorted"}) {
    for (size_t n : sizes) {
      SCOPED_TRACE(std::string(shape) + ", size " + std::to_string(n));
      std::vector<int> keys = make_keys(shape, n, rng);
      std::vector<Tagged> a;
      for (size_t k = 0; k < n; ++k) a.push_back({keys[k], static_cast<int>(k)});
      TaggedCompare compare;
      sort_array(a.data(), a.size(), compare);

      std::vector<int> sorted_keys = keys;
      std::sort(sorted_keys.begin(), sorted_keys.end());
      std::vector<bool> seen(n, false);
      bool permutation = true;
      for (size_t k = 0; k < n; ++k) {
        EXPECT_EQ(a[k].key, sorted_keys[k]) << "at " << k;
        int tag = a[k].tag;
        if (tag < 0 || static_cast<size_t>(tag) >= n || seen[tag] || keys[tag] != a[k].key) permutation = false;
        if (tag >= 0 && static_cast<size_t>(tag) < n) seen[tag] = true;
      }
      EXPECT_TRUE(permutation);
      EXPECT_EQ(compare.self_comparisons, 0);
      if (n >= 2) {
        EXPECT_GE(compare.count, static_cast<int64_t>(n - 1));
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A comparison that is not consistent: every pair compares as "first
// argument greater", whatever the order. The routine must still stay within
// the array and end.
TEST(SortArray, InconsistentComparisonStaysInTheArray) {
  for (size_t n : {2, 3, 4, 5, 9, 64, 500}) {
    std::vector<int> a(n);
    std::iota(a.begin(), a.end(), 0);
    int64_t count = 0;
    auto always_greater = [&count](int, int) {
      ++count;
      return 1;
    };
    sort_array(a.data(), a.size(), always_greater);
    std::vector<int> sorted = a;
    std::sort(sorted.begin(), sorted.end());
    std::vector<int> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(sorted, expected) << "size " << n;
    EXPECT_GT(count, 0);
  }
}

// Hostile inputs for the quicksort: each partition step splits off one
// element when many elements equal the pivot. The expected counts are
// worked out by tests/model/counted_sort.py, a model of the sort written
// apart from this code (the figure for 100000 + 100000 is also the one the
// documentation of the guard gives).
std::vector<int> halves(size_t copies) {
  std::vector<int> v(copies, 2);
  v.resize(2 * copies, 1);
  return v;
}
std::vector<int> alternating(size_t n) {
  std::vector<int> v(n);
  for (size_t k = 0; k < n; ++k) v[k] = static_cast<int>(k % 2);
  return v;
}

TEST(SortArray, GuardTakesOverFromAQuadraticQuicksort) {
  constexpr int64_t kUnlimited = INT64_MAX;
  struct Case {
    const char* name;
    std::vector<int> input;
    std::optional<int64_t> budget;  // none: the default, 8 * n * b
    int64_t comparisons;
    bool fired;
  };
  const Case cases[] = {
      {"300 + 300", halves(300), {}, 51026, true},
      {"300 + 300 without the guard", halves(300), kUnlimited, 182086, false},
      {"100 + 100", halves(100), {}, 13602, true},
      {"100000 + 100000", halves(100000), {}, 31118496, true},
      // Quadratic too, but it ends below the budget of 12800.
      {"200 alternating", alternating(200), {}, 10516, false},
      {"1000 alternating", alternating(1000), {}, 87092, true},
      {"1000 alternating without the guard", alternating(1000), kUnlimited, 252976, false},
      // The budget is a limit to exceed: a check at a count equal to it
      // does not fire. Descending 6 makes its only check at count 0.
      {"6 descending, budget 0", {6, 5, 4, 3, 2, 1}, 0, 16, false},
      {"6 descending, budget -1", {6, 5, 4, 3, 2, 1}, -1, 17, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> a = c.input;
    CountingCompare compare;
    SortGuard guard = SortGuard::for_size(a.size());
    if (c.budget) guard.budget = *c.budget;
    sort_array(a.data(), a.size(), compare, guard);
    EXPECT_EQ(compare.count, c.comparisons);
    EXPECT_EQ(guard.comparisons, c.comparisons);
    EXPECT_EQ(guard.fired, c.fired);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
  }
}

// 8 * n * b, b = floor(log2 n) + 1.
TEST(SortArray, BudgetGrowsWithTheBitsOfTheSize) {
  EXPECT_EQ(SortGuard::for_size(200000).budget, 28800000);
  EXPECT_EQ(SortGuard::for_size(7).budget, 168);
  EXPECT_EQ(SortGuard::for_size(8).budget, 256);
}

// A guard whose count is already past its budget (comparisons made before
// this part of the array) merge-sorts from the first turn. Traced by hand:
// a merge sort of 8 elements makes 4 + 4 + 4 comparisons when every merge
// uses up one side before the other has moved (in order, in reverse, all
// equal), then the sentinel search makes 3 and the insertion pass 7.
TEST(SortArray, GuardPastItsBudgetMergeSortsTheWholeRange) {
  struct Case {
    const char* name;
    std::vector<int> keys;
  };
  const Case cases[] = {
      {"ascending", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"descending", {8, 7, 6, 5, 4, 3, 2, 1}},
      {"equal", {5, 5, 5, 5, 5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Tagged> a;
    for (size_t k = 0; k < c.keys.size(); ++k) a.push_back({c.keys[k], static_cast<int>(k)});
    TaggedCompare compare;
    SortGuard guard{1000, 999, false};
    sort_array(a.data(), a.size(), compare, guard);
    EXPECT_EQ(compare.count, 22);
    EXPECT_EQ(guard.comparisons, 1022);
    EXPECT_TRUE(guard.fired);
    // The right head is taken only when it is smaller: equal elements keep
    // their order.
    for (size_t k = 1; k < a.size(); ++k) {
      EXPECT_TRUE(a[k - 1].key < a[k].key || (a[k - 1].key == a[k].key && a[k - 1].tag < a[k].tag)) << "at " << k;
    }
  }
}

// The merge compares the head of the left half (first argument) with the
// head of the right half (second argument); which of two duplicates gets
// the mark depends on it. Traced by hand for 2 1 4 3: the halves 2 1 and
// 4 3, then the merge of 1 2 with 3 4, then the sentinel search and the
// insertion pass.
TEST(SortArray, MergeComparesLeftHeadWithRightHead) {
  std::vector<int> a = {2, 1, 4, 3};
  std::vector<std::pair<int, int>> pairs;
  auto recording = [&pairs](int x, int y) {
    pairs.emplace_back(x, y);
    return x < y ? -1 : x > y ? 1 : 0;
  };
  SortGuard guard{0, -1, false};
  sort_array(a.data(), a.size(), recording, guard);
  const std::vector<std::pair<int, int>> expected = {
      {2, 1}, {4, 3}, {1, 3}, {2, 3},  // merge sort
      {1, 2}, {1, 3}, {1, 4},          // sentinel
      {1, 2}, {2, 3}, {3, 4},          // insertion pass
  };
  EXPECT_EQ(pairs, expected);
  EXPECT_EQ(a, (std::vector<int>{1, 2, 3, 4}));
}

class SortEntriesTest : public ::testing::Test {
 protected:
  SortEntriesTest() { diag_.set_transcript(&transcript_); }

  std::ostringstream err_;
  std::ostringstream transcript_;
  Diagnostics diag_{err_};
  StyleSettings style_;
  EntryStore store_;
};

TEST_F(SortEntriesTest, ProgressLineAndCount) {
  struct Case {
    std::vector<std::string_view> keys;
    std::string transcript;
  };
  const Case cases[] = {
      {{"a"}, "Sorting entries...done (0 comparisons).\n"},  // no comparison, no dot
      {{"b", "a"}, "Sorting entries....done (2 comparisons).\n"},
      {{"a", "b", "c", "d"}, "Sorting entries....done (9 comparisons).\n"},
  };
  for (const Case& c : cases) {
    EntryStore store;
    for (std::string_view key : c.keys) add_entry(store, {{key}}, {10001});
    transcript_.str("");
    err_.str("");
    EntryOrdering ordering(style_, false, diag_);
    SortedEntries array = sort_entries(store, ordering, diag_);
    EXPECT_EQ(transcript_.str(), c.transcript);
    EXPECT_EQ(err_.str(), c.transcript);
    for (size_t k = 1; k < array.size(); ++k) EXPECT_LT(array[k - 1]->sort_key(0), array[k]->sort_key(0));
  }
}

TEST_F(SortEntriesTest, QuietRunWritesOnlyTheTranscript) {
  diag_.set_verbose(false);
  add_entry(store_, {{"b"}}, {10001});
  add_entry(store_, {{"a"}}, {10001});
  EntryOrdering ordering(style_, false, diag_);
  SortedEntries array = sort_entries(store_, ordering, diag_);
  EXPECT_EQ(transcript_.str(), "Sorting entries....done (2 comparisons).\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(SortEntriesTest, CountAndDotsStartAfreshForTheSort) {
  add_entry(store_, {{"b"}}, {10001});
  add_entry(store_, {{"a"}}, {10001});
  std::vector<IndexEntry*> before = testing::entry_array(store_);
  EntryOrdering ordering(style_, false, diag_);
  // Comparisons made before (and a progress counter left mid-way) must not
  // show in the sort's report.
  for (int k = 0; k < 700; ++k) ordering(before[0], before[1]);
  transcript_.str("");
  SortedEntries array = sort_entries(store_, ordering, diag_);
  EXPECT_EQ(transcript_.str(), "Sorting entries....done (2 comparisons).\n");
  EXPECT_EQ(ordering.comparison_count(), 2);
  EXPECT_EQ(array[0]->sort_key(0), "a");
}

// Pages 3, 3, 2 of one key in input order: the sentinel search compares the
// two 3s and marks the second; the insertion pass then meets them again with
// the marked one as first argument, so the first 3 stays unmarked and the
// page is still written.
TEST_F(SortEntriesTest, OneCopyOfADuplicatedPageStaysUnmarked) {
  IndexEntry& first3 = add_entry(store_, {{"a"}}, {10003}, "", 1);
  IndexEntry& second3 = add_entry(store_, {{"a"}}, {10003}, "", 2);
  IndexEntry& page2 = add_entry(store_, {{"a"}}, {10002}, "", 3);
  EntryOrdering ordering(style_, false, diag_);
  SortedEntries array = sort_entries(store_, ordering, diag_);
  EXPECT_EQ(transcript_.str(), "Sorting entries....done (4 comparisons).\n");
  ASSERT_EQ(array.size(), 3u);
  EXPECT_EQ(array[0], &page2);
  EXPECT_EQ(array[1], &second3);
  EXPECT_EQ(array[2], &first3);
  EXPECT_FALSE(page2.is_duplicate());
  EXPECT_TRUE(second3.is_duplicate());
  EXPECT_FALSE(first3.is_duplicate());
}

// Six identical entries, traced by hand through the comparisons: the median
// of three and the partition loop mark the middle one, the sentinel search
// the second and third, and the insertion pass the last (the fifth is only
// ever met by a marked first argument, and the first is never a second one).
TEST_F(SortEntriesTest, SixIdenticalEntriesMarkedInComparisonOrder) {
  std::vector<IndexEntry*> input;
  for (int k = 0; k < 6; ++k) input.push_back(&add_entry(store_, {{"a"}}, {10003}, "textbf", k));
  EntryOrdering ordering(style_, false, diag_);
  SortedEntries array = sort_entries(store_, ordering, diag_);
  EXPECT_EQ(transcript_.str(), "Sorting entries....done (15 comparisons).\n");
  EXPECT_EQ(std::vector<IndexEntry*>(array.begin(), array.end()), input);
  const bool expected_marks[] = {false, true, true, true, false, true};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(input[k]->is_duplicate(), expected_marks[k]) << "entry " << k;
}

// Whether the tests run under AddressSanitizer, which makes the sort of
// whole entries (-l) too slow for the largest case.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Copies of one entry followed by as many copies of another, on both ways
// the run sorts (ranked keys, and the entries themselves with -l). For
// 100000 + 100000 the quicksort alone makes some 20 billion comparisons;
// with the guard the count the documentation gives. 300 + 300 as worked
// out by tests/model/counted_sort.py. One copy of each entry stays
// unmarked.
TEST_F(SortEntriesTest, CopiesOfTwoEntriesAreNotQuadratic) {
  struct Case {
    bool letter_ordering;
    int copies;
    int64_t comparisons;
  };
  const Case cases[] = {
      {false, 300, 51026},
      {true, 300, 51026},
      {false, 100000, 31118496},
      {true, 100000, 31118496},
  };
  for (const Case& c : cases) {
    if (c.letter_ordering && c.copies > 300 && kSanitized) continue;
    SCOPED_TRACE(std::to_string(c.copies) + (c.letter_ordering ? " copies, -l" : " copies, ranked keys"));
    EntryStore store;
    for (int k = 0; k < c.copies; ++k) add_entry(store, {{"b"}}, {10001});
    for (int k = 0; k < c.copies; ++k) add_entry(store, {{"a"}}, {10001});
    transcript_.str("");
    EntryOrdering ordering(style_, c.letter_ordering, diag_);
    SortedEntries array = sort_entries(store, ordering, diag_);
    EXPECT_EQ(ordering.comparison_count(), c.comparisons);
    std::string transcript = transcript_.str();
    std::string done = "done (" + std::to_string(c.comparisons) + " comparisons).\n";
    EXPECT_TRUE(transcript.ends_with(done)) << transcript.substr(0, 80);
    ASSERT_EQ(array.size(), 2u * c.copies);
    size_t unmarked[2] = {0, 0};
    for (size_t k = 0; k < array.size(); ++k) {
      bool first_half = k < static_cast<size_t>(c.copies);
      ASSERT_EQ(array[k]->sort_key(0), first_half ? "a" : "b") << "at " << k;
      if (!array[k]->is_duplicate()) ++unmarked[first_half ? 0 : 1];
    }
    EXPECT_GE(unmarked[0], 1u);
    EXPECT_GE(unmarked[1], 1u);
  }
}

// Many entries with few distinct keys, pages and encapsulators: the sort
// ends, the order holds, and of every set of exact duplicates at least one
// stays unmarked while every marked entry has an unmarked twin.
TEST_F(SortEntriesTest, ManyDuplicatesSortAndKeepOneCopy) {
  using testing::Level;
  const std::vector<std::vector<Level>> keys = {
      {{"a"}}, {{"a", "A"}}, {{"a"}, {"b"}}, {{"B"}}, {{"b"}}, {{"10"}}, {{"9"}}, {{"#"}}, {{"3com"}},
  };
  const std::vector<std::vector<int32_t>> pages = {{10001}, {10002}, {10002, 10001}, {2}};
  const std::string_view encaps[] = {"", "textbf", "textit"};
  std::mt19937 rng(7);
  for (size_t n : {2, 5, 17, 300, 5000}) {
    SCOPED_TRACE("size " + std::to_string(n));
    EntryStore store;
    struct Source {
      size_t key, page, encap;
    };
    std::vector<Source> sources;
    for (size_t k = 0; k < n; ++k) {
      Source s{rng() % keys.size(), rng() % pages.size(), rng() % std::size(encaps)};
      sources.push_back(s);
      add_entry(store, keys[s.key], pages[s.page], encaps[s.encap], static_cast<int64_t>(k));
    }
    EntryOrdering ordering(style_, false, diag_);
    SortedEntries array = sort_entries(store, ordering, diag_);
    ASSERT_EQ(array.size(), n);

    // Snapshot the marks before checking: the check compares again.
    std::vector<bool> marked(n);
    std::vector<size_t> source_of(n);
    for (size_t k = 0; k < n; ++k) {
      marked[k] = array[k]->is_duplicate();
      source_of[k] = static_cast<size_t>(array[k]->source_line);
    }
    std::vector<bool> placed(n, false);
    for (size_t k = 0; k < n; ++k) {
      ASSERT_FALSE(placed[source_of[k]]);
      placed[source_of[k]] = true;
    }
    EntryOrdering check(style_, false, diag_);
    for (size_t k = 1; k < n; ++k) EXPECT_LE(check(array[k - 1], array[k]), 0) << "at " << k;

    auto same = [&](size_t x, size_t y) {
      const Source& sx = sources[source_of[x]];
      const Source& sy = sources[source_of[y]];
      return sx.key == sy.key && sx.page == sy.page && sx.encap == sy.encap;
    };
    for (size_t k = 0; k < n; ++k) {
      if (!marked[k]) continue;
      bool has_unmarked_twin = false;
      for (size_t other = 0; other < n && !has_unmarked_twin; ++other)
        has_unmarked_twin = other != k && !marked[other] && same(k, other);
      EXPECT_TRUE(has_unmarked_twin) << "entry from line " << source_of[k];
    }
    if (n >= 300) {
      EXPECT_GT(std::count(marked.begin(), marked.end(), true), 0);
    }
  }
}

}  // namespace
}  // namespace idxsort
