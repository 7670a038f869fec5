#include "style/page_precedence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace idxsort {
namespace {

TEST(PagePrecedenceCheck, ValidTextsAndTheFirstFaultFromTheLeft) {
  struct Case {
    std::string_view text;
    std::string_view error;  // empty: valid
  };
  const Case cases[] = {
      {"rnaRA", ""},
      {"Rr", ""},
      {"A", ""},
      {"nr", ""},
      {"AanRr", ""},
      {"", ""},
      // Six characters with five valid ones before: too long, whatever the sixth is.
      {"rnaRAx", "Page precedence specification string too long.\n"},
      {"rnaRAr", "Page precedence specification string too long.\n"},
      {"rrn", "Multiple instances of type `r' in page precedence specification `rrn'.\n"},
      {"aa", "Multiple instances of type `a' in page precedence specification `aa'.\n"},
      {"AanRA", "Multiple instances of type `A' in page precedence specification `AanRA'.\n"},
      {"rx", "Unknow type `x' in page precedence specification.\n"},
      {"N", "Unknow type `N' in page precedence specification.\n"},  // letters are case-sensitive
      {"rnaRx", "Unknow type `x' in page precedence specification.\n"},
      {"xrr", "Unknow type `x' in page precedence specification.\n"},
      {"rrx", "Multiple instances of type `r' in page precedence specification `rrx'.\n"},
      {"rrxxxxxxx", "Multiple instances of type `r' in page precedence specification `rrxxxxxxx'.\n"},
      // The text is quoted as data, never read as a format.
      {"rr%s%d", "Multiple instances of type `r' in page precedence specification `rr%s%d'.\n"},
      {"%", "Unknow type `%' in page precedence specification.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(check_page_precedence(c.text), c.error);
  }
  // A NUL byte is an ordinary (unknown) character, not the end of the text.
  EXPECT_EQ(check_page_precedence(std::string_view("r\0n", 3)),
            std::string("Unknow type `") + '\0' + "' in page precedence specification.\n");
}

TEST(PagePrecedenceBases, NamedKindsFirstThenTheRestInKindOrder) {
  using Bases = std::array<int32_t, kPageKinds>;
  struct Case {
    std::string_view text;
    Bases bases;  // roman_lower, roman_upper, arabic, alpha_lower, alpha_upper
  };
  const Case cases[] = {
      {"rnaRA", {0, 20026, 10000, 20000, 30026}}, {"Rr", {10000, 0, 20000, 30000, 30026}},
      {"A", {26, 10026, 20026, 30026, 0}},        {"nr", {10000, 20000, 0, 30000, 30026}},
      {"aA", {52, 10052, 20052, 0, 26}},          {"AanRr", {20052, 10052, 52, 26, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(page_kind_bases(c.text), c.bases);
  }
}

// Whatever the valid text, the kinds' value ranges lie end to end from 0
// without gap or overlap, in the order the text names them, so encoded
// fields and their differences stay within 0..30052.
TEST(PagePrecedenceBases, RangesTileWithoutOverlapForEveryValidText) {
  const std::string letters = "rRnaA";
  const int32_t width[kPageKinds] = {10000, 10000, 10000, 26, 26};
  std::string perm = letters;
  std::sort(perm.begin(), perm.end());
  do {
    for (size_t len = 1; len <= perm.size(); ++len) {
      std::string text = perm.substr(0, len);
      ASSERT_EQ(check_page_precedence(text), "") << text;
      auto bases = page_kind_bases(text);
      std::array<int, kPageKinds> kinds = {0, 1, 2, 3, 4};
      std::sort(kinds.begin(), kinds.end(), [&](int a, int b) { return bases[a] < bases[b]; });
      int32_t end = 0;
      for (int kind : kinds) {
        EXPECT_EQ(bases[kind], end) << text;
        end += width[kind];
      }
      EXPECT_EQ(end, 30052) << text;
      for (size_t i = 0; i < len; ++i) {
        EXPECT_EQ(letters[kinds[i]], text[i]) << text;
      }
      for (size_t i = len + 1; i < kinds.size(); ++i) {
        EXPECT_LT(kinds[i - 1], kinds[i]) << text;
      }
    }
  } while (std::next_permutation(perm.begin(), perm.end()));
}

}  // namespace
}  // namespace idxsort
