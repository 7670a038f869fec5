// The run sorts compact records with ranked keys; it must make exactly the
// comparisons, orders and duplicate marks of the plain comparison of
// entries and of the reference ordering. Random entries over a small
// alphabet make ties, case differences, numbers, symbols, high bytes,
// levels, display texts and range operators common; with sort texts read
// as markup, pieces of markup and the texts they show.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "append_entry.h"
#include "entry_array.h"
#include "input/key_fields.h"
#include "input/shown_keys.h"
#include "reference_ordering.h"
#include "sort/ordering.h"
#include "sort/quicksort.h"

namespace idxsort {
namespace {

std::string random_text(std::mt19937& rng, bool may_be_empty, bool markup = false) {
  static const std::string alphabet[] = {"a", "A",  "b",    "B", " ",  "0",    "1",  "007", "7",
                                         "#", "3c", "\xe9", "~", "ab", "\x01", "00", "99",  std::string(1, '\0')};
  static const std::string markup_alphabet[] = {
      "a",   "A",       "b",  " ", "  ", "7", "007",   "#",        "{7}", "{007}", "\\texttt{a}", "{a}",
      "{A}", "\\relax", "\\", "{", "}",  "$", "\\\"a", "\xc3\xa4", "\\#", "~",     "\\ ",         "\xe9"};
  std::uniform_int_distribution<int> length(may_be_empty ? 0 : 1, 3);
  std::uniform_int_distribution<size_t> pick(0, markup ? std::size(markup_alphabet) - 1 : std::size(alphabet) - 1);
  std::string text;
  for (int n = length(rng); n > 0; --n) text += markup ? markup_alphabet[pick(rng)] : alphabet[pick(rng)];
  return text;
}

struct SortRun {
  std::vector<IndexEntry*> order;
  std::vector<bool> marks;
  int64_t comparisons;
  std::string transcript;
};

// How a test run sorts: as the run does, with the run's comparison on the
// entries themselves, or with the reference ordering.
enum class SortBy { kTheRun, kEntries, kReference };

// Builds the same random entries in a fresh store and sorts them `how`.
// With `long_prefixes`, texts often begin with one long common run, so that
// keys agree on their first tens or hundreds of bytes.
// With `markup`, sort texts are read as markup (and `letter_ordering`
// may be on, where the run sorts by the plain comparison too).
SortRun sort_random_entries(unsigned seed, size_t n, SortBy how, EntryStore& store, bool long_prefixes = false,
                            bool markup = false, bool letter_ordering = false) {
  std::mt19937 rng(seed);
  auto text = [&](bool may_be_empty) {
    static const size_t prefix[] = {0, 0, 7, 21, 70, 140};
    std::string t = random_text(rng, may_be_empty, markup);
    if (long_prefixes && !t.empty()) t = std::string(prefix[rng() % std::size(prefix)], 'q') + t;
    return t;
  };
  std::vector<std::string> texts;
  std::uniform_int_distribution<int> levels(1, 3), coin(0, 3), page(1, 4), fields(1, 2);
  static const char* encaps[] = {"", "", "textbf", "(", ")", "(textbf", ")emph"};
  for (size_t i = 0; i < n; ++i) {
    std::string t[kEntryTexts];
    int depth = levels(rng);
    for (int l = 0; l < depth; ++l) {
      t[kSort0 + 2 * l] = text(false);
      if (coin(rng) == 0) t[kActual0 + 2 * l] = text(false);
    }
    t[kEncap] = encaps[static_cast<size_t>(coin(rng)) + static_cast<size_t>(coin(rng)) % 4];
    t[kPageText] = "p";
    std::vector<int32_t> f;
    for (int k = fields(rng); k > 0; --k) f.push_back(10000 + page(rng));
    std::string_view views[kEntryTexts];
    for (int k = 0; k < kEntryTexts; ++k) views[k] = t[k];
    testing::append_entry(store, views, f, kArabic, nullptr, static_cast<int64_t>(i + 1));
  }
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_transcript(&transcript);
  diag.set_verbose(false);
  StyleSettings style;
  style.sort_markup.on = markup;
  EntryOrdering ordering(style, letter_ordering, diag);
  SortRun run;
  if (how == SortBy::kTheRun) {
    SortedEntries sorted = sort_entries(store, ordering, diag);
    run.order.assign(sorted.begin(), sorted.end());
  } else if (how == SortBy::kReference) {
    run.order = testing::entry_array(store);
    testing::ReferenceOrdering reference(style, letter_ordering, markup);
    sort_array(run.order.data(), run.order.size(), reference);
    for (IndexEntry* e : run.order) run.marks.push_back(e->is_duplicate());
    run.comparisons = reference.count();
    return run;
  } else {
    run.order = testing::entry_array(store);
    store.end_reading();
    ShownKeys shown(store);
    shown.read_all();
    if (markup) ordering.set_shown_keys(&shown);
    diag.announce("Sorting entries...");
    sort_array(run.order.data(), run.order.size(), ordering);
    diag.announce("done (" + std::to_string(ordering.comparison_count()) + " comparisons).\n");
  }
  for (IndexEntry* e : run.order) run.marks.push_back(e->is_duplicate());
  run.comparisons = ordering.comparison_count();
  run.transcript = transcript.str();
  return run;
}

TEST(RankedSort, AgreesWithThePlainComparisonOfEntries) {
  // Short keys, then keys that share long beginnings (and key texts over
  // 255 bytes in all); with -l the keys are ranked by the comparison of
  // keys itself.
  for (bool letter_ordering : {false, true}) {
    for (unsigned seed = 1; seed <= 120; ++seed) {
      size_t n = seed * 37 % 700 + 1;
      bool long_prefixes = seed > 60;
      EntryStore fast_store, plain_store, reference_store;
      SortRun fast = sort_random_entries(seed, n, SortBy::kTheRun, fast_store, long_prefixes, false, letter_ordering);
      SortRun plain =
          sort_random_entries(seed, n, SortBy::kEntries, plain_store, long_prefixes, false, letter_ordering);
      SortRun reference =
          sort_random_entries(seed, n, SortBy::kReference, reference_store, long_prefixes, false, letter_ordering);
      SCOPED_TRACE("seed " + std::to_string(seed) + (letter_ordering ? " -l" : ""));
      ASSERT_EQ(fast.comparisons, plain.comparisons);
      ASSERT_EQ(fast.comparisons, reference.comparisons);
      EXPECT_EQ(fast.transcript, plain.transcript);
      EXPECT_EQ(fast.marks, plain.marks);
      EXPECT_EQ(fast.marks, reference.marks);
      // Same positions of the same input lines.
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(fast.order[i]->source_line, plain.order[i]->source_line);
        ASSERT_EQ(fast.order[i]->source_line, reference.order[i]->source_line);
      }
    }
  }
}

// Sort texts read as markup: the run ranks keys by order keys that put each
// sort text after its shown text (with -l by the comparison of keys, which
// reads the same shown texts); both must agree with the plain comparison
// and the reference, also where keys share long beginnings.
TEST(RankedSort, MarkupAgreesWithThePlainComparisonAndTheReference) {
  for (bool letter_ordering : {false, true}) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
      size_t n = seed * 37 % 500 + 1;
      bool long_prefixes = seed > 20;
      EntryStore fast_store, plain_store, reference_store;
      SortRun fast = sort_random_entries(seed, n, SortBy::kTheRun, fast_store, long_prefixes, true, letter_ordering);
      SortRun plain = sort_random_entries(seed, n, SortBy::kEntries, plain_store, long_prefixes, true, letter_ordering);
      SortRun reference =
          sort_random_entries(seed, n, SortBy::kReference, reference_store, long_prefixes, true, letter_ordering);
      SCOPED_TRACE("seed " + std::to_string(seed) + (letter_ordering ? " -l" : ""));
      ASSERT_EQ(fast.comparisons, plain.comparisons);
      ASSERT_EQ(fast.comparisons, reference.comparisons);
      EXPECT_EQ(fast.marks, plain.marks);
      EXPECT_EQ(fast.marks, reference.marks);
      for (size_t i = 0; i < n; ++i) {
        ASSERT_EQ(fast.order[i]->source_line, plain.order[i]->source_line);
        ASSERT_EQ(fast.order[i]->source_line, reference.order[i]->source_line);
      }
    }
  }
}

// Keys repeated after the store has stopped sharing them (so many distinct
// keys came first) rank equal: the run's sort still agrees with the plain
// one.
TEST(RankedSort, KeysRepeatedInBlocksOfTheirOwn) {
  auto fill = [](EntryStore& store) {
    std::mt19937 rng(3);
    static const char* encaps[] = {"", "", "textbf", "(", ")"};
    auto add = [&](const std::string& key, size_t i) {
      const std::string_view texts[kEntryTexts] = {key, "", "", "", "", "", encaps[rng() % 5], "p"};
      const int32_t fields[] = {static_cast<int32_t>(10000 + rng() % 3)};
      testing::append_entry(store, texts, fields, kArabic, nullptr, static_cast<int64_t>(i));
    };
    size_t line = 0;
    const size_t distinct = EntryStore::kAlwaysSharedKeys + 1000;
    for (size_t k = 0; k < distinct; ++k) add("w" + std::to_string(k * 7919 % distinct), ++line);
    for (int k = 0; k < 5000; ++k) add("w" + std::to_string(rng() % 100), ++line);
  };
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_verbose(false);
  StyleSettings style;
  EntryStore fast_store, plain_store;
  fill(fast_store);
  fill(plain_store);
  ASSERT_GT(fast_store.key_blocks(), EntryStore::kAlwaysSharedKeys + 1000);  // repeats in blocks of their own
  EntryOrdering fast(style, false, diag);
  SortedEntries sorted = sort_entries(fast_store, fast, diag);
  std::vector<IndexEntry*> plain_order = testing::entry_array(plain_store);
  EntryOrdering plain(style, false, diag);
  sort_array(plain_order.data(), plain_order.size(), plain);
  EXPECT_EQ(fast.comparison_count(), plain.comparison_count());
  ASSERT_EQ(sorted.size(), plain_order.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    ASSERT_EQ(sorted[i]->source_line, plain_order[i]->source_line) << "at " << i;
    ASSERT_EQ(sorted[i]->is_duplicate(), plain_order[i]->is_duplicate()) << "at " << i;
  }
}

}  // namespace
}  // namespace idxsort

namespace idxsort {
namespace {

// Long numbers order by value whatever their length.
TEST(RankedSort, NumbersOfAnyLength) {
  const std::string keys[] = {std::string(300, '0') + "5", "1" + std::string(300, '0'), "6", std::string(299, '9'), "5",
                              "1" + std::string(255, '0'), std::string(256, '9')};
  EntryStore store;
  int32_t page = 10000;
  for (const std::string& k : keys) {
    const std::string_view texts[kEntryTexts] = {k, "", "", "", "", "", "", "p"};
    const int32_t fields[] = {++page};  // pages in input order: 005 before 5
    testing::append_entry(store, texts, fields, kArabic, nullptr, 1);
  }
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_transcript(&transcript);
  StyleSettings style;
  EntryOrdering ordering(style, false, diag);
  SortedEntries order = sort_entries(store, ordering, diag);
  std::vector<std::string> sorted;
  for (IndexEntry* e : order) sorted.emplace_back(e->sort_key(0));
  const std::vector<std::string> want = {
      std::string(300, '0') + "5", "5", "6", "1" + std::string(255, '0'), std::string(256, '9'), std::string(299, '9'),
      "1" + std::string(300, '0')};
  EXPECT_EQ(sorted, want);
}

}  // namespace
}  // namespace idxsort
