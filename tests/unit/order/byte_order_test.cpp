// The byte order of two key texts: classes, numbers by value, symbols by
// their bytes, letters folded and, with -l, without blanks.
#include "order/byte_order.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "visible_text.h"

namespace idxsort {
namespace {

int sign(int r) { return r < 0 ? -1 : r > 0 ? 1 : 0; }

std::string show(std::string_view text) { return testing::visible_text(text); }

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

}  // namespace
}  // namespace idxsort
