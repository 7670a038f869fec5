#include "sort/ordering.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sort/entry_builder.h"

namespace idxsort {
namespace {

using testing::add_entry;

int sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

// Renders a key text with its bytes above 127 and blanks visible, for
// failure messages.
std::string show(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 128 || c < 32) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct KeyCase {
  std::string_view x;
  std::string_view y;
  bool letter_ordering;
  int expected_sign;
};

// Each row is checked in both argument orders: the reverse must give the
// opposite sign.
TEST(CompareKeys, ClassesAndValues) {
  const KeyCase cases[] = {
      // Empty texts: fewer levels and no display text come first.
      {"", "", false, 0},
      {"", "a", false, -1},
      {"", "0", false, -1},
      {"", "!", false, -1},
      // Numbers by value, not by bytes.
      {"9", "10", false, -1},
      {"007", "7", false, 0},
      {"0", "00", false, 0},
      {"32767", "40000", false, -1},
      {"123456789012345678901234567890", "99999", false, 1},
      {"000000000000000000000000000001", "2", false, -1},
      // 3com is a symbol: after other symbols, before every number.
      {"3com", "!x", false, 1},
      {"3com", "5", false, -1},
      {"3com", "0", false, -1},
      // Symbols before numbers, numbers before letters.
      {"#x", "5", false, -1},
      {"Zeta", "5", false, 1},
      {"#x", "Zeta", false, -1},
      {"~", "a", false, -1},
      {" a", "5", false, 1},         // a leading blank makes a letter
      {"\xe9t\xe9", "5", false, 1},  // so does a byte above 127
      // Letters without regard to case, then by bytes.
      {"Apple", "apple", false, -1},
      {"apple", "apple", false, 0},
      {"apple", "Banana", false, -1},
      // Blanks count as bytes unless -l is given.
      {"ab c", "abb", false, -1},
      {"ab c", "abb", true, 1},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(show(c.x) + " vs " + show(c.y) + (c.letter_ordering ? " with -l" : ""));
    EXPECT_EQ(sign(compare_keys(c.x, c.y, c.letter_ordering)), c.expected_sign);
    EXPECT_EQ(sign(compare_keys(c.y, c.x, c.letter_ordering)), -c.expected_sign);
  }
}

struct ExactCase {
  std::string_view x;
  std::string_view y;
  int expected;
};

TEST(CompareSymbols, DigitsLastThenUnsignedBytes) {
  const ExactCase cases[] = {
      {"3com", "!x", 1},     {"!x", "3com", -1}, {"3com", "~", 1},
      {"3com", "4a", -1},                                             // both begin with a digit: bytes
      {"!a", "!b", -1},      {"!a", "!a", 0},    {"!", "!a", -1},     // the text that ends first is smaller
      {"!a", "!", 1},        {"[x", "!x", 1},    {"!\xe9", "!a", 1},  // 233 is above 'a' taken unsigned
      {"!\x80", "!\x7f", 1},
  };
  for (const ExactCase& c : cases) {
    SCOPED_TRACE(show(c.x) + " vs " + show(c.y));
    EXPECT_EQ(compare_symbols(c.x, c.y), c.expected);
  }
}

struct LetterCase {
  std::string_view x;
  std::string_view y;
  bool letter_ordering;
  int expected;
};

TEST(CompareLetters, StepByStep) {
  const LetterCase cases[] = {
      // Case folded; the whole texts' bytes break the tie, A (65) before a.
      {"Apple", "apple", false, -1},
      {"apple", "Apple", false, 1},
      {"apple", "apple", false, 0},
      {"b", "a", false, 1},
      {"abc", "ab", false, 1},
      {"ab", "abc", false, -1},
      {"Zeta", "alpha", false, 'z' - 'a'},
      // Only A-Z fold: '[' (91) stays below 'z' although above 'Z'.
      {"a[", "aZ", false, '[' - 'z'},
      {"a\xc9", "a\xe9", false, -55 - -23},  // no folding above 127
      // Differences of signed bytes: above 127 comes before ASCII.
      {"\xe9", "a", false, -23 - 'a'},
      {"b\xe9", "ba", false, -23 - 'a'},
      // Without -l a blank is an ordinary byte.
      {"ab c", "abb", false, ' ' - 'b'},
      {"ab\tc", "abb", false, '\t' - 'b'},
      // With -l one blank (space or tab) is skipped per step in each text.
      {"ab c", "abb", true, 'c' - 'b'},
      {"ab\tc", "abb", true, 'c' - 'b'},
      {"a  c", "ab", true, ' ' - 'b'},
      {"a b", "ab", true, -1},  // equal but for the blank: bytes, ' ' < 'b'
      {"ab", "a b", true, 1},
      {"a b", "a b", true, 0},
      // Both texts end on skipped blanks: the whole texts' bytes decide,
      // unsigned, so 32 comes before 233.
      {" \xe9 ", "\xe9 ", true, -1},
      {"\xe9 ", " \xe9 ", true, 1},
      // A text that ends on a skipped blank meets the other with its final
      // 0 byte, compared like any other byte.
      {"ab ", "abc", true, 0 - 'c'},
      {"ab ", "ab\xe9", true, 0 - -23},
      {"ab\xe9", "ab ", true, -23 - 0},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(show(c.x) + " vs " + show(c.y) + (c.letter_ordering ? " with -l" : ""));
    EXPECT_EQ(compare_letters(c.x, c.y, c.letter_ordering), c.expected);
  }
}

// A fixture with one store; entries have the single key "a" unless a test
// says otherwise.
class ComparePagesTest : public ::testing::Test {
 protected:
  IndexEntry& page(std::vector<int32_t> fields, std::string_view encap = "") {
    return add_entry(store_, {{"a"}}, fields, encap);
  }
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
  IndexEntry& paren = page({10003}, "(");
  EXPECT_EQ(compare(close, open), 1);
  EXPECT_EQ(compare(open, close), -1);
  EXPECT_EQ(compare(paren, open), 1);
  EXPECT_EQ(compare(paren, close), -1);
  EXPECT_EQ(compare(open, paren), -1);
}

TEST_F(ComparePagesTest, ExactDuplicateMarksTheSecondArgument) {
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
  a.mark_duplicate();
  EXPECT_EQ(compare(a, b), 0);
  EXPECT_FALSE(b.is_duplicate());
  // An already marked second argument stays marked.
  IndexEntry& c = page({10003}, "textbf");
  EXPECT_EQ(compare(b, a), 0);
  EXPECT_EQ(compare(c, a), 0);
  EXPECT_TRUE(a.is_duplicate());
  EXPECT_FALSE(c.is_duplicate());
}

TEST_F(ComparePagesTest, NearDuplicatesAreNotMarked) {
  IndexEntry& a = page({10002}, "textbf");
  IndexEntry& b = page({10002, 10001}, "textbf");  // a prefix only
  IndexEntry& c = page({10002}, "textbf ");
  EXPECT_EQ(compare(a, b), -1);
  EXPECT_EQ(compare(a, c), 0);
  EXPECT_FALSE(b.is_duplicate());
  EXPECT_FALSE(c.is_duplicate());
}

class EntryOrderingTest : public ::testing::Test {
 protected:
  EntryOrderingTest() { diag_.set_transcript(&transcript_); }

  std::ostringstream err_;
  std::ostringstream transcript_;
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
    EXPECT_EQ(sign(ordering(b, a)), -c.expected_sign) << show(c.b[0].sort) << " vs " << show(c.a[0].sort);
  }
  // Equal keys: the pages decide, with their difference.
  IndexEntry* p3 = &add_entry(store_, {{"a", "x"}}, {10003});
  IndexEntry* p12 = &add_entry(store_, {{"a", "x"}}, {10012});
  EXPECT_EQ(ordering(p3, p12), -9);
}

TEST_F(EntryOrderingTest, LetterOrderingReachesEveryLevel) {
  IndexEntry* blank = &add_entry(store_, {{"x"}, {"ab c"}}, {10001});
  IndexEntry* plain = &add_entry(store_, {{"x"}, {"abb"}}, {10001});
  EntryOrdering bytes(style_, false, diag_);
  EntryOrdering skip_blanks(style_, true, diag_);
  EXPECT_LT(bytes(blank, plain), 0);
  EXPECT_GT(skip_blanks(blank, plain), 0);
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
  EXPECT_FALSE(a->is_duplicate());
}

TEST_F(EntryOrderingTest, CountsEveryComparisonWithADotPer1500) {
  IndexEntry* a = &add_entry(store_, {{"a"}}, {10001});
  IndexEntry* b = &add_entry(store_, {{"b"}}, {10001});
  EntryOrdering ordering(style_, false, diag_);
  diag_.index_error("x.idx", 1, "boom\n");  // clears the pending newline
  transcript_.str("");
  err_.str("");
  ASSERT_FALSE(diag_.pending_newline());

  ordering(a, b);
  EXPECT_TRUE(diag_.pending_newline());
  EXPECT_EQ(transcript_.str(), ".");
  for (int k = 1; k < 1500; ++k) ordering(b, a);
  EXPECT_EQ(transcript_.str(), ".");  // 1500 comparisons, one dot
  ordering(a, b);
  EXPECT_EQ(transcript_.str(), "..");  // the 1501st
  for (int k = 1501; k < 3001; ++k) ordering(a, b);
  EXPECT_EQ(transcript_.str(), "...");  // the 3001st
  EXPECT_EQ(err_.str(), "...");
  EXPECT_EQ(ordering.comparison_count(), 3001);
  ordering.reset();
  EXPECT_EQ(ordering.comparison_count(), 0);
}

}  // namespace
}  // namespace idxsort
