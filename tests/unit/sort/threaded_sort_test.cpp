// The sort shared among threads must make the same comparisons as the sort
// in sequence: the same order, the same count and the same duplicate marks,
// with any number of threads, also where the guard takes over. The
// thresholds are lowered so that small arrays are split among threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "entry_array.h"
#include "sort/entry_builder.h"
#include "sort/ordering.h"
#include "sort/quicksort.h"

namespace idxsort {
namespace {

// An element that carries a duplicate mark as the entries do: elements
// order by key; two of equal key and equal page are exact duplicates, and a
// comparison of them marks its second argument unless the first is marked.
struct Item {
  int key;
  int page;
  int tag;  // where it started
  bool marked = false;
  bool operator==(const Item&) const = default;
};

struct ItemCompare {
  int operator()(const Item& x, Item& y) {
    ++count;
    if (x.key != y.key) return x.key < y.key ? -1 : 1;
    if (x.page == y.page && !x.marked) y.marked = true;
    return 0;
  }
  ItemCompare for_thread() const { return {}; }
  void join(const ItemCompare& part) { count += part.count; }
  int64_t count = 0;
};

ThreadLimits limits_for(unsigned threads, size_t smallest_part) {
  ThreadLimits limits;
  limits.threads = threads;
  limits.most_threads = threads;
  limits.sort_entries_for_threads = 1;
  limits.sort_part_for_task = smallest_part;
  return limits;
}

struct Outcome {
  std::vector<Item> items;
  int64_t counted;  // by the comparison
  SortGuard guard;
};

// Sorts `input` in sequence, with `budget` for the guard when it is given.
Outcome sort_in_sequence(const std::vector<Item>& input, std::optional<int64_t> budget = {}) {
  Outcome out{input, 0, SortGuard::for_size(input.size())};
  if (budget) out.guard.budget = *budget;
  ItemCompare compare;
  sort_array(out.items.data(), out.items.size(), compare, out.guard);
  out.counted = compare.count;
  return out;
}

// The same on threads; a start over puts the input back, marks included.
Outcome sort_on_threads(const std::vector<Item>& input, const ThreadLimits& limits,
                        std::optional<int64_t> budget = {}) {
  Outcome out{input, 0, SortGuard::for_size(input.size())};
  if (budget) out.guard.budget = *budget;
  ItemCompare compare;
  sort_array(out.items.data(), out.items.size(), compare, out.guard, limits, [&] { out.items = input; });
  out.counted = compare.count;
  return out;
}

void expect_same(const Outcome& threaded, const Outcome& sequential) {
  EXPECT_EQ(threaded.counted, sequential.counted);
  EXPECT_EQ(threaded.guard.comparisons, sequential.guard.comparisons);
  EXPECT_EQ(threaded.guard.fired, sequential.guard.fired);
  ASSERT_EQ(threaded.items.size(), sequential.items.size());
  for (size_t k = 0; k < threaded.items.size(); ++k) {
    const Item& t = threaded.items[k];
    const Item& s = sequential.items[k];
    ASSERT_TRUE(t == s) << "at " << k << ": tag " << t.tag << (t.marked ? " marked" : "") << " where the sequence has "
                        << s.tag << (s.marked ? " marked" : "");
  }
}

// Keys of a shape; pages from a few, so that exact duplicates are common
// among equal keys but not every tie is one.
std::vector<Item> make_items(const std::string& shape, size_t n, std::mt19937& rng) {
  std::vector<Item> items;
  for (size_t k = 0; k < n; ++k) {
    int i = static_cast<int>(k);
    int key = 0;
    if (shape == "random") {
      key = static_cast<int>(rng() % 100003);
    } else if (shape == "many duplicates") {
      key = static_cast<int>(rng() % 5);
    } else if (shape == "all equal") {
      key = 7;
    } else if (shape == "ascending") {
      key = i / 3;
    } else if (shape == "descending") {
      key = -i / 3;
    } else if (shape == "organ pipe") {
      key = std::min(i, static_cast<int>(n) - i);
    } else if (shape == "sawtooth") {
      key = i % 17;
    }
    items.push_back({key, static_cast<int>(rng() % 3), i});
  }
  return items;
}

TEST(ThreadedSort, SameOrderCountAndMarksAsInSequence) {
  std::mt19937 rng(20240923);
  for (const char* shape :
       {"random", "many duplicates", "all equal", "ascending", "descending", "organ pipe", "sawtooth"}) {
    for (size_t n : {40, 301, 2000}) {
      std::vector<Item> input = make_items(shape, n, rng);
      Outcome sequential = sort_in_sequence(input);
      for (unsigned threads : {1, 2, 3, 8}) {
        for (size_t smallest_part : {4, 16, 100}) {
          SCOPED_TRACE(std::string(shape) + ", " + std::to_string(n) + " elements, " + std::to_string(threads) +
                       " threads, parts of " + std::to_string(smallest_part));
          Outcome threaded = sort_on_threads(input, limits_for(threads, smallest_part));
          expect_same(threaded, sequential);
          // Only a sort whose guard fires can have to start over (many
          // duplicates among 2000 make the quicksort quadratic enough).
          if (!sequential.guard.fired) {
            EXPECT_FALSE(threaded.guard.started_over);
          }
          // Every one of these shapes is split in parts worth a task as
          // soon as the array is large enough.
          if (threads >= 2 && n > 4 * smallest_part && !threaded.guard.started_over) {
            EXPECT_GE(threaded.guard.parts_on_threads, 2u);
          } else if (threads < 2) {
            EXPECT_EQ(threaded.guard.parts_on_threads, 0u);
          }
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
  }
}

// Inputs on which the quicksort is quadratic, with the default budget; the
// expected counts are worked out by tests/model/counted_sort.py. Copies of
// one value followed by copies of another split off one element at a
// time: the array is never split among threads, and the guard fires on
// the calling thread as in sequence. Four such blocks, two of low and two
// of high values, split in halves first; each half is then quadratic, so
// the budget is passed after the split, and the sort starts over.
std::vector<Item> blocks(std::initializer_list<int> values, size_t copies) {
  std::vector<Item> items;
  for (int v : values)
    for (size_t k = 0; k < copies; ++k) items.push_back({v, 0, static_cast<int>(items.size())});
  return items;
}
std::vector<Item> alternating(size_t n) {
  std::vector<Item> items;
  for (size_t k = 0; k < n; ++k) items.push_back({static_cast<int>(k % 2), 0, static_cast<int>(k)});
  return items;
}

TEST(ThreadedSort, QuadraticInputsAsInSequence) {
  struct Case {
    const char* name;
    std::vector<Item> input;
    int64_t comparisons;
    bool started_over;
  };
  const Case cases[] = {
      {"300 + 300", blocks({2, 1}, 300), 51026, false},
      {"1000 alternating", alternating(1000), 87092, false},
      {"150 each of 2 1 4 3", blocks({2, 1, 4, 3}, 150), 49871, true},
  };
  for (const Case& c : cases) {
    Outcome sequential = sort_in_sequence(c.input);
    ASSERT_EQ(sequential.counted, c.comparisons) << c.name;
    ASSERT_TRUE(sequential.guard.fired) << c.name;
    for (unsigned threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(threads) + " threads");
      Outcome threaded = sort_on_threads(c.input, limits_for(threads, 16));
      expect_same(threaded, sequential);
      EXPECT_EQ(threaded.guard.started_over, threads >= 2 && c.started_over);
    }
  }
}

// Every budget from none at all to more than the sort needs: the guard
// fires before the first split (on the calling thread, exactly), after it
// (the sort starts over, in sequence), or never. Whatever the budget, the
// outcome is that of the sort in sequence.
TEST(ThreadedSort, EveryBudgetGivesTheOutcomeOfTheSequence) {
  std::mt19937 rng(5);
  for (const char* shape : {"random", "many duplicates"}) {
    std::vector<Item> input = make_items(shape, 700, rng);
    const int64_t needed = sort_in_sequence(input, INT64_MAX).counted;
    bool fired_before_split = false, started_over = false, kept = false;
    for (int64_t budget = -1; budget <= needed + 1; budget += budget < needed - 40 ? 173 : 1) {
      Outcome sequential = sort_in_sequence(input, budget);
      for (unsigned threads : {2, 3, 8}) {
        SCOPED_TRACE(std::string(shape) + ", budget " + std::to_string(budget) + ", " + std::to_string(threads) +
                     " threads");
        Outcome threaded = sort_on_threads(input, limits_for(threads, 8), budget);
        expect_same(threaded, sequential);
        if (::testing::Test::HasFailure()) return;
        if (threaded.guard.fired && !threaded.guard.started_over) fired_before_split = true;
        if (threaded.guard.started_over) started_over = true;
        if (threaded.guard.parts_on_threads > 0) kept = true;
      }
    }
    // Each way out was taken.
    EXPECT_TRUE(fired_before_split);
    EXPECT_TRUE(started_over);
    EXPECT_TRUE(kept);
  }
}

// A comparison that is not consistent (every pair compares as "first
// argument greater"): the threaded sort stays in the array, keeps every
// element and agrees with the sequence.
TEST(ThreadedSort, InconsistentComparisonAsInSequence) {
  struct Greater {
    int operator()(const Item&, Item&) {
      ++count;
      return 1;
    }
    Greater for_thread() const { return {}; }
    void join(const Greater& part) { count += part.count; }
    int64_t count = 0;
  };
  std::vector<Item> input;
  for (int k = 0; k < 500; ++k) input.push_back({k, 0, k});
  std::vector<Item> sequential = input;
  Greater in_sequence;
  sort_array(sequential.data(), sequential.size(), in_sequence);
  for (unsigned threads : {2, 8}) {
    std::vector<Item> threaded = input;
    Greater on_threads;
    SortGuard guard = SortGuard::for_size(input.size());
    sort_array(threaded.data(), threaded.size(), on_threads, guard, limits_for(threads, 4), [&] { threaded = input; });
    EXPECT_EQ(on_threads.count, in_sequence.count);
    EXPECT_TRUE(threaded == sequential);
  }
}

// The sort of the run, on entries: ranked keys, and the entries themselves
// with -l; the transcript (dots and count), the order and the marks as
// with one thread.
std::string random_text(std::mt19937& rng) {
  static const char* pieces[] = {"a", "A", "b", " ", "0", "7", "#", "ab", "\xe9"};
  std::string text;
  for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) text += pieces[rng() % std::size(pieces)];
  return text;
}

struct EntrySort {
  std::vector<int64_t> lines;  // the input lines in sorted order
  std::vector<bool> marks;
  std::string transcript;
  SortGuard guard;
};

template <class Fill>
EntrySort sort_entries_with(const ThreadLimits& limits, bool letter_ordering, Fill fill) {
  EntryStore store;
  fill(store);
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_transcript(&transcript);
  diag.set_verbose(false);
  StyleSettings style;
  EntryOrdering ordering(style, letter_ordering, diag, nullptr, limits);
  SortedEntries sorted = sort_entries(store, ordering, diag);
  EntrySort out;
  for (IndexEntry* e : sorted) {
    out.lines.push_back(e->source_line);
    out.marks.push_back(e->is_duplicate());
  }
  out.transcript = transcript.str();
  out.guard = sorted.guard();
  return out;
}

TEST(ThreadedSortEntries, SameAsOnOneThread) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    auto fill = [seed](EntryStore& store) {
      std::mt19937 rng(seed);
      std::vector<std::string> words;
      for (int k = 0; k < 40; ++k) words.push_back(random_text(rng));
      static const char* encaps[] = {"", "", "textbf", "(", ")"};
      for (int i = 0; i < 3000; ++i) {
        const std::string& word = words[rng() % words.size()];
        int32_t page = 10001 + static_cast<int32_t>(rng() % 4);
        testing::add_entry(store, {{word}}, {page}, encaps[rng() % std::size(encaps)], i + 1);
      }
    };
    for (bool letter_ordering : {false, true}) {
      EntrySort one = sort_entries_with(limits_for(1, 16), letter_ordering, fill);
      ASSERT_NE(std::count(one.marks.begin(), one.marks.end(), true), 0);
      for (unsigned threads : {2, 3, 8}) {
        SCOPED_TRACE("seed " + std::to_string(seed) + (letter_ordering ? ", -l, " : ", ") + std::to_string(threads) +
                     " threads");
        EntrySort many = sort_entries_with(limits_for(threads, 16), letter_ordering, fill);
        EXPECT_EQ(many.transcript, one.transcript);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.marks, one.marks);
        EXPECT_GE(many.guard.parts_on_threads, 2u);
        EXPECT_FALSE(many.guard.started_over);
      }
    }
  }
}

// Entries in the four blocks above, all on one page: the sort starts over
// after marking duplicates on threads, and the marks of the attempt must
// not stay; an entry marked before the sort stays marked, as it does in
// sequence. The count is that of the elements above.
TEST(ThreadedSortEntries, StartingOverPutsTheMarksBack) {
  const size_t copies = 150;
  auto fill = [&](EntryStore& store) {
    int64_t line = 0;
    for (std::string_view key : {"b", "a", "d", "c"})
      for (size_t k = 0; k < copies; ++k) testing::add_entry(store, {{key}}, {10005}, "", ++line);
    // Marked before the sort: the first copy of "a".
    std::vector<IndexEntry*> entries = testing::entry_array(store);
    entries[copies]->mark_duplicate();
  };
  for (bool letter_ordering : {false, true}) {
    SCOPED_TRACE(letter_ordering ? "-l" : "ranked keys");
    EntrySort one = sort_entries_with(limits_for(1, 16), letter_ordering, fill);
    EXPECT_TRUE(one.transcript.ends_with("done (49871 comparisons).\n")) << one.transcript;
    EntrySort many = sort_entries_with(limits_for(4, 16), letter_ordering, fill);
    EXPECT_EQ(many.transcript, one.transcript);
    EXPECT_EQ(many.lines, one.lines);
    EXPECT_EQ(many.marks, one.marks);
    EXPECT_TRUE(many.guard.started_over);
    EXPECT_TRUE(many.guard.fired);
  }
}

}  // namespace
}  // namespace idxsort
