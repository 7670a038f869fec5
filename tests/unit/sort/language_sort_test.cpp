// Ordered by language, the run ranks keys by their order keys before the
// sort; it must make exactly the comparisons, orders and duplicate marks of
// the plain comparison of entries by language, with and without blank
// skipping; and so with sort texts read as markup, where the reference
// ordering must agree as well.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "append_entry.h"
#include "entry_array.h"
#include "input/shown_keys.h"
#include "language/language_order.h"
#include "reference_ordering.h"
#include "sort/ordering.h"
#include "sort/quicksort.h"

namespace idxsort {
namespace {

// Pieces of keys written as markup, with the plain texts they show among
// them, so that shown texts often meet: numbers equal by value, accents
// as commands and as characters (composed and decomposed, which collate
// equal), commands that show nothing.
std::string random_markup_text(std::mt19937& rng, bool may_be_empty, int longest) {
  static const std::string alphabet[] = {
      "a",           "A",       "b",     " ",        "7",      "007",      "{7}",           "{007}",
      "\\texttt{a}", "{a}",     "\\\"a", "\xc3\xa4", "\\ss",   "\xc3\x9f", "$\\alpha$",     "alpha",
      "{}",          "\\relax", "\\",    "}",        "\\c{c}", "\xc3\xa7", "\\IeC {\\\"A}", "\xc3\x84",
      "a\xcc\x88"};
  std::uniform_int_distribution<int> length(may_be_empty ? 0 : 1, longest);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  std::string text;
  for (int n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
  return text;
}

std::string random_text(std::mt19937& rng, bool may_be_empty, int longest = 3) {
  static const std::string alphabet[] = {"a",
                                         "A",
                                         "b",
                                         " ",
                                         "0",
                                         "7",
                                         "007",
                                         "#",
                                         "3c",
                                         "\xc3\xa4",
                                         "\xc3\x84",
                                         "a\xcc\x88",  // \xc3\xa4 decomposed
                                         "cs",
                                         "c",
                                         "\xe3\x81\x8b",
                                         "\xe5\x8c\x97",
                                         "\xc3",
                                         "\xff",
                                         "\x01",
                                         "ab",
                                         "99",
                                         std::string(1, '\0')};
  std::uniform_int_distribution<int> length(may_be_empty ? 0 : 1, longest);
  std::uniform_int_distribution<size_t> pick(0, std::size(alphabet) - 1);
  std::string text;
  for (int n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
  return text;
}

struct SortRun {
  std::vector<int64_t> lines;
  std::vector<bool> marks;
  int64_t comparisons;
};

// How the entries are sorted: as the run does (ranked by order keys), by
// the plain comparison of entries, or by the reference ordering.
enum class Way { kAsTheRunDoes, kPlain, kReference };

SortRun sort_random_entries(unsigned seed, size_t n, Way way, const LanguageOrder& language, bool letter_ordering,
                            int longest = 3, const ThreadLimits& threads = ThreadLimits(), bool markup = false) {
  std::mt19937 rng(seed);
  EntryStore store;
  std::uniform_int_distribution<int> levels(1, 3), coin(0, 3), page(1, 4);
  static const char* encaps[] = {"", "", "textbf", "(", ")"};
  for (size_t i = 0; i < n; ++i) {
    std::string t[kEntryTexts];
    int depth = levels(rng);
    for (int l = 0; l < depth; ++l) {
      t[kSort0 + 2 * l] = markup ? random_markup_text(rng, false, longest) : random_text(rng, false, longest);
      if (coin(rng) == 0)
        t[kActual0 + 2 * l] = markup ? random_markup_text(rng, false, longest) : random_text(rng, false, longest);
    }
    t[kEncap] = encaps[static_cast<size_t>(coin(rng))];
    t[kPageText] = "p";
    const int32_t fields[] = {10000 + page(rng)};
    std::string_view views[kEntryTexts];
    for (int k = 0; k < kEntryTexts; ++k) views[k] = t[k];
    testing::append_entry(store, views, fields, kArabic, nullptr, static_cast<int64_t>(i + 1));
  }
  std::ostringstream err;
  Diagnostics diag(err);
  diag.set_verbose(false);
  StyleSettings style;
  style.sort_markup.on = markup;
  EntryOrdering ordering(style, letter_ordering, diag, &language, threads);
  std::vector<IndexEntry*> order;
  SortRun run;
  if (way == Way::kAsTheRunDoes) {
    SortedEntries sorted = sort_entries(store, ordering, diag);
    order.assign(sorted.begin(), sorted.end());
    run.comparisons = ordering.comparison_count();
  } else if (way == Way::kPlain) {
    order = testing::entry_array(store);
    store.end_reading();
    ShownKeys shown(store);
    shown.read_all();
    if (markup) ordering.set_shown_keys(&shown);
    sort_array(order.data(), order.size(), ordering);
    run.comparisons = ordering.comparison_count();
  } else {
    order = testing::entry_array(store);
    testing::ReferenceOrdering reference(
        style, [&](std::string_view x, std::string_view y) { return language.compare_keys(x, y, letter_ordering); },
        markup);
    sort_array(order.data(), order.size(), reference);
    run.comparisons = reference.count();
  }
  for (IndexEntry* e : order) {
    run.lines.push_back(e->source_line);
    run.marks.push_back(e->is_duplicate());
  }
  return run;
}

TEST(LanguageSort, AgreesWithThePlainComparisonOfEntries) {
  for (const char* locale : {"", "hu", "zh"}) {
    LanguageOrder language(locale);
    for (bool letter_ordering : {false, true}) {
      for (unsigned seed = 1; seed <= 30; ++seed) {
        size_t n = seed * 37 % 500 + 1;
        SortRun fast = sort_random_entries(seed, n, Way::kAsTheRunDoes, language, letter_ordering);
        SortRun plain = sort_random_entries(seed, n, Way::kPlain, language, letter_ordering);
        SCOPED_TRACE(std::string(locale) + (letter_ordering ? " -l" : "") + " seed " + std::to_string(seed));
        ASSERT_EQ(fast.comparisons, plain.comparisons);
        EXPECT_EQ(fast.lines, plain.lines);
        EXPECT_EQ(fast.marks, plain.marks);
      }
    }
  }
}

// Tens of thousands of distinct texts: their order keys are made in
// threads side by side, which must change nothing.
TEST(LanguageSort, ManyDistinctTextsAgreeWithThePlainComparison) {
  LanguageOrder language("de");
  SortRun fast = sort_random_entries(7, 40000, Way::kAsTheRunDoes, language, false, 8);
  SortRun plain = sort_random_entries(7, 40000, Way::kPlain, language, false, 8);
  ASSERT_EQ(fast.comparisons, plain.comparisons);
  EXPECT_EQ(fast.lines, plain.lines);
  EXPECT_EQ(fast.marks, plain.marks);
}

// With a thread for every few keys, small runs share out their texts too:
// the threads must change nothing either.
TEST(LanguageSort, SmallRunsInThreadsAgreeWithThePlainComparison) {
  LanguageOrder language("hu");
  for (size_t keys_per_thread : {1, 3, 50}) {
    ThreadLimits threads;
    threads.keys_per_thread = keys_per_thread;
    for (bool letter_ordering : {false, true}) {
      for (unsigned seed = 1; seed <= 12; ++seed) {
        size_t n = seed * 53 % 300 + 1;
        SortRun fast = sort_random_entries(seed, n, Way::kAsTheRunDoes, language, letter_ordering, 3, threads);
        SortRun plain = sort_random_entries(seed, n, Way::kPlain, language, letter_ordering);
        SCOPED_TRACE(std::to_string(keys_per_thread) + " keys a thread" + (letter_ordering ? " -l" : "") + " seed " +
                     std::to_string(seed));
        ASSERT_EQ(fast.comparisons, plain.comparisons);
        EXPECT_EQ(fast.lines, plain.lines);
        EXPECT_EQ(fast.marks, plain.marks);
      }
    }
  }
}

// Sort texts read as markup: the run, which reads shown texts in the
// threads of its order keys and ranks texts that show the same by
// themselves, the plain comparison, which reads them before the sort, and
// the reference, which reads them by the plain reader, must agree.
TEST(LanguageSort, MarkupAgreesWithThePlainComparisonAndTheReference) {
  for (const char* locale : {"", "de"}) {
    LanguageOrder language(locale);
    for (bool letter_ordering : {false, true}) {
      for (unsigned seed = 1; seed <= 20; ++seed) {
        size_t n = seed * 41 % 400 + 1;
        ThreadLimits threads;
        threads.keys_per_thread = seed % 2 == 0 ? 5 : 16384;
        SortRun fast = sort_random_entries(seed, n, Way::kAsTheRunDoes, language, letter_ordering, 3, threads, true);
        SortRun plain = sort_random_entries(seed, n, Way::kPlain, language, letter_ordering, 3, threads, true);
        SortRun reference = sort_random_entries(seed, n, Way::kReference, language, letter_ordering, 3, threads, true);
        SCOPED_TRACE(std::string(locale) + (letter_ordering ? " -l" : "") + " seed " + std::to_string(seed));
        ASSERT_EQ(fast.comparisons, plain.comparisons);
        EXPECT_EQ(fast.lines, plain.lines);
        EXPECT_EQ(fast.marks, plain.marks);
        ASSERT_EQ(fast.comparisons, reference.comparisons);
        EXPECT_EQ(fast.lines, reference.lines);
        EXPECT_EQ(fast.marks, reference.marks);
      }
    }
  }
}

}  // namespace
}  // namespace idxsort
