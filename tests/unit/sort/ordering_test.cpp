/*
 * Pins down the comparisons that put index entries in order: compare_pages on its own, then
 * EntryOrdering, which compares the keys level by level and turns to the pages only when the keys
 * are equal. Each test builds entries in its fixture's store, passes pairs to a comparison and
 * checks the result. Comparing also has a side effect: exact duplicates return 0 and the second
 * argument gets a mark, so argument order and earlier calls on the same entries matter.
 * EntryOrdering further counts its calls and writes progress dots through the diagnostics object.
 */
#include "sort/ordering.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sort/entry_builder.h"
#include "visible_text.h"

namespace idxsort {
namespace {

using testing::add_entry;

// Results can carry a size, such as -9 for pages 3 and 12, so tests that care only about direction
// reduce them first.
int sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

std::string show(std::string_view text) { return testing::visible_text(text); }

// A fixture with one store; entries have the single key "a" unless a test
// says otherwise.
class ComparePagesTest : public ::testing::Test {
 protected:
  // Adds a new entry on each call. Tests hold several of these references at once, so the store
  // must not move earlier entries as it grows.
  IndexEntry& page(std::vector<int32_t> fields, std::string_view encap = "") {
    return add_entry(store_, {{"a"}}, fields, encap);
  }
  // Reads the range characters at the time of the call, so a test may change style_ first.
  int compare(IndexEntry& a, IndexEntry& b) { return compare_pages(a, b, style_.range_open, style_.range_close); }

  EntryStore store_;
  StyleSettings style_;
};

TEST_F(ComparePagesTest, FieldsThenPrefix) {
  struct Case {
    std::vector<int32_t> a;
    std::vector<int32_t> b;
    int expected;
  };
  // The first differing field gives its plain difference: 10001 against 10004 is -3, however many
  // fields follow. Only when one list is a prefix of the other does length decide, with -1 or 1.
  const Case cases[] = {
      {{10003}, {10012}, -9},                  // pages 3 and 12
      {{10012}, {10003}, 9},                   //
      {{3}, {10003}, -10000},                  // a roman page before an arabic one
      {{10002, 10005}, {10002, 10007}, -2},    // second field decides
      {{10002, 10005}, {10002}, 1},            // 2 is a prefix of 2-5
      {{10002}, {10002, 10005}, -1},           //
      {{10001, 10005}, {10004}, -3},           // first field before length
      {{10005}, {10001, 10005, 10007}, 4},     //
      {{10002, 10005, 7}, {10002, 10005}, 1},  //
  };
  for (const Case& c : cases) {
    IndexEntry& a = page(c.a);
    IndexEntry& b = page(c.b);
    EXPECT_EQ(compare(a, b), c.expected) << "fields " << c.a.size() << " vs " << c.b.size();
    EXPECT_FALSE(a.is_duplicate());
    EXPECT_FALSE(b.is_duplicate());
  }
}

TEST_F(ComparePagesTest, EncapsulatorsOnTheSamePage) {
  struct Case {
    std::string_view a;
    std::string_view b;
    int expected;
  };
  // With equal fields the rank is opening, then plain encapsulator, then closing. Text after the
  // range character does not change the rank.
  const Case cases[] = {
      {"(", ")", -1},
      {")", "(", 1},
      {"(textbf", ")textbf", -1},
      {")textbf", "(textbf", 1},
      {"(", "", -1},
      {"", "(", 1},
      {")", "", 1},
      {"", ")", -1},
      {"(", "textbf", -1},
      {"textbf", ")", -1},
      {"textbf", "textit", 0},  // equal in order, not duplicates
      {"", "textit", 0},
      // Two openings (or two closings) on one page: the first argument
      // always comes first.
      {"(a", "(b", -1},
      {"(b", "(a", -1},
      {")a", ")b", -1},
      {")b", ")a", -1},
      {"x(", "x)", 0},  // range characters count only at the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(show(c.a) + " vs " + show(c.b));
    IndexEntry& a = page({10003}, c.a);
    IndexEntry& b = page({10003}, c.b);
    EXPECT_EQ(compare(a, b), c.expected);
    EXPECT_FALSE(a.is_duplicate());
    EXPECT_FALSE(b.is_duplicate());
  }
}

TEST_F(ComparePagesTest, RangeCharactersComeFromTheStyle) {
  style_.range_open = '<';
  style_.range_close = '>';
  IndexEntry& open = page({10003}, "<");
  IndexEntry& close = page({10003}, ">");
  // Under this style a parenthesis is an ordinary encapsulator, so it must fall between the
  // opening and the closing.
  IndexEntry& paren = page({10003}, "(");
  EXPECT_EQ(compare(close, open), 1);
  EXPECT_EQ(compare(open, close), -1);
  EXPECT_EQ(compare(paren, open), 1);
  EXPECT_EQ(compare(paren, close), -1);
  EXPECT_EQ(compare(open, paren), -1);
}

TEST_F(ComparePagesTest, ExactDuplicateMarksTheSecondArgument) {
  // Identical range openings count as duplicates too: "(" twice gives 0 and a mark, while "(a"
  // against "(b" gives -1.
  for (std::string_view encap : {"", "textbf", "(", ")"}) {
    SCOPED_TRACE(show(encap));
    IndexEntry& a = page({10002, 10005}, encap);
    IndexEntry& b = page({10002, 10005}, encap);
    EXPECT_EQ(compare(a, b), 0);
    EXPECT_FALSE(a.is_duplicate());
    EXPECT_TRUE(b.is_duplicate());
  }
}

TEST_F(ComparePagesTest, MarkedFirstArgumentLeavesTheSecondUnmarked) {
  IndexEntry& a = page({10003}, "textbf");
  IndexEntry& b = page({10003}, "textbf");
  // If a marked entry could pass the mark on, both copies of a page could end up marked and
  // neither would remain.
  a.mark_duplicate();
  EXPECT_EQ(compare(a, b), 0);
  EXPECT_FALSE(b.is_duplicate());
  // An already marked second argument stays marked.
  IndexEntry& c = page({10003}, "textbf");
  // Here the marked entry is second and the first argument is unmarked; the mark neither clears
  // nor moves across.
  EXPECT_EQ(compare(b, a), 0);
  EXPECT_EQ(compare(c, a), 0);
  EXPECT_TRUE(a.is_duplicate());
  EXPECT_FALSE(c.is_duplicate());
}

TEST_F(ComparePagesTest, NearDuplicatesAreNotMarked) {
  IndexEntry& a = page({10002}, "textbf");
  IndexEntry& b = page({10002, 10001}, "textbf");  // a prefix only
  // The trailing blank makes this a different encapsulator. Both are plain, so the order is still
  // 0, which shows that 0 alone does not mean duplicate.
  IndexEntry& c = page({10002}, "textbf ");
  EXPECT_EQ(compare(a, b), -1);
  EXPECT_EQ(compare(a, c), 0);
  EXPECT_FALSE(b.is_duplicate());
  EXPECT_FALSE(c.is_duplicate());
}

class EntryOrderingTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, so transcript_ is ready when its address is handed over.
  EntryOrderingTest() { diag_.set_transcript(&transcript_); }

  std::ostringstream err_;
  std::ostringstream transcript_;
  // Takes err_ at construction, so err_ must stay declared above it.
  Diagnostics diag_{err_};
  StyleSettings style_;
  EntryStore store_;
};

TEST_F(EntryOrderingTest, KeysLevelByLevelThenPages) {
  using testing::Level;
  struct Case {
    std::vector<Level> a;
    std::vector<Level> b;
    int expected_sign;
  };
  // Within a level the sort text is compared before the display text, and both before the next
  // level: display "x" against "y" settles a pair although "b" against "a" one level down points
  // the other way.
  const Case cases[] = {
      {{{"a"}}, {{"a"}, {"b"}}, -1},                   // an item before its sub-items
      {{{"a"}, {"b"}}, {{"a"}, {"b"}, {"c"}}, -1},     //
      {{{"a"}}, {{"a", "A"}}, -1},                     // no display text first
      {{{"a", "z"}}, {{"b"}}, -1},                     // sort text before display text
      {{{"a", "x"}, {"b"}}, {{"a", "y"}, {"a"}}, -1},  // level-0 display before level 1
      {{{"a"}, {"b", "y"}}, {{"a"}, {"b", "x"}}, 1},   //
      {{{"a"}, {"b"}, {"c", "q"}}, {{"a"}, {"b"}, {"c", "p"}}, 1},
      {{{"10"}}, {{"9"}}, 1},                 // numbers by value
      {{{"007"}, {"b"}}, {{"7"}, {"a"}}, 1},  // equal numbers: next level decides
      {{{"#"}}, {{"1"}}, -1},                 // a symbol before a number
      {{{"Apple"}}, {{"apple"}}, -1},
  };
  EntryOrdering ordering(style_, false, diag_);
  for (const Case& c : cases) {
    // Different pages, so that a fault in the keys is not hidden by them.
    IndexEntry* a = &add_entry(store_, c.a, {10009});
    IndexEntry* b = &add_entry(store_, c.b, {10001});
    EXPECT_EQ(sign(ordering(a, b)), c.expected_sign) << show(c.a[0].sort) << " vs " << show(c.b[0].sort);
    // Swapping the arguments must flip the sign, which a sort relies on.
    EXPECT_EQ(sign(ordering(b, a)), -c.expected_sign) << show(c.b[0].sort) << " vs " << show(c.a[0].sort);
  }
  // Equal keys: the pages decide, with their difference.
  IndexEntry* p3 = &add_entry(store_, {{"a", "x"}}, {10003});
  IndexEntry* p12 = &add_entry(store_, {{"a", "x"}}, {10012});
  EXPECT_EQ(ordering(p3, p12), -9);
}

TEST_F(EntryOrderingTest, LetterOrderingReachesEveryLevel) {
  // The third character decides: a blank sorts before "b", but with blanks skipped the texts are
  // "abc" and "abb", and "c" comes after "b". Pages are equal, so they cannot affect the result.
  IndexEntry* blank = &add_entry(store_, {{"x"}, {"ab c"}}, {10001});
  IndexEntry* plain = &add_entry(store_, {{"x"}, {"abb"}}, {10001});
  EntryOrdering bytes(style_, false, diag_);
  EntryOrdering skip_blanks(style_, true, diag_);
  EXPECT_LT(bytes(blank, plain), 0);
  EXPECT_GT(skip_blanks(blank, plain), 0);
  // The same pair as display text, under equal sort texts, shows that the option reaches that
  // comparison as well.
  IndexEntry* shown_blank = &add_entry(store_, {{"x", "ab c"}}, {10001});
  IndexEntry* shown_plain = &add_entry(store_, {{"x", "abb"}}, {10001});
  EXPECT_LT(bytes(shown_blank, shown_plain), 0);
  EXPECT_GT(skip_blanks(shown_blank, shown_plain), 0);
}

TEST_F(EntryOrderingTest, DuplicateEntriesGetTheMarkThroughTheOrdering) {
  IndexEntry* a = &add_entry(store_, {{"a", "A"}, {"b"}}, {10003}, "textbf");
  IndexEntry* b = &add_entry(store_, {{"a", "A"}, {"b"}}, {10003}, "textbf");
  EntryOrdering ordering(style_, false, diag_);
  EXPECT_EQ(ordering(a, b), 0);
  EXPECT_FALSE(a->is_duplicate());
  EXPECT_TRUE(b->is_duplicate());
  // The mark does not change the order.
  EXPECT_EQ(ordering(b, a), 0);
  // The marked entry was first in the second call, so this one keeps its unmarked state.
  EXPECT_FALSE(a->is_duplicate());
}

TEST_F(EntryOrderingTest, CountsEveryComparisonWithADotPer1500) {
  IndexEntry* a = &add_entry(store_, {{"a"}}, {10001});
  IndexEntry* b = &add_entry(store_, {{"b"}}, {10001});
  EntryOrdering ordering(style_, false, diag_);
  diag_.index_error("x.idx", 1, "boom\n");  // clears the pending newline
  // The error message went to the streams, and the checks below compare their whole contents.
  transcript_.str("");
  err_.str("");
  ASSERT_FALSE(diag_.pending_newline());

  // The very first comparison writes a dot and leaves the line open. Later dots come at
  // comparisons 1501 and 3001, one after each full 1500.
  ordering(a, b);
  EXPECT_TRUE(diag_.pending_newline());
  EXPECT_EQ(transcript_.str(), ".");
  // 1499 more calls, which makes 1500 with the one above.
  for (int k = 1; k < 1500; ++k) ordering(b, a);
  EXPECT_EQ(transcript_.str(), ".");  // 1500 comparisons, one dot
  ordering(a, b);
  EXPECT_EQ(transcript_.str(), "..");  // the 1501st
  // Runs 1500 times, from the 1502nd comparison to the 3001st, so the last call writes the third
  // dot.
  for (int k = 1501; k < 3001; ++k) ordering(a, b);
  EXPECT_EQ(transcript_.str(), "...");  // the 3001st
  EXPECT_EQ(err_.str(), "...");
  EXPECT_EQ(ordering.comparison_count(), 3001);
  ordering.reset();
  EXPECT_EQ(ordering.comparison_count(), 0);
}

}  // namespace
}  // namespace idxsort
