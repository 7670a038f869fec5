// Well-formed UTF-8, as the table of well-formed byte sequences has it.
#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace idxsort {
namespace {

TEST(Utf8, WellFormedSequences) {
  struct Case {
    std::string text;
    bool want;
  } cases[] = {
      {"", true},
      {"plain ASCII", true},
      {std::string(1, '\0'), true},
      {"\xc3\x84pfel", true},       // Ä
      {"\xe6\x97\xa5", true},       // 日
      {"\xf0\x9f\x98\x80", true},   // U+1F600
      {"\xf4\x8f\xbf\xbf", true},   // U+10FFFF
      {"\xee\x80\x80", true},       // U+E000, after the surrogates
      {"\xed\x9f\xbf", true},       // U+D7FF, before them
      {"\xc0\xaf", false},          // overlong
      {"\xc1\xbf", false},          // overlong
      {"\xe0\x9f\xbf", false},      // overlong
      {"\xf0\x8f\xbf\xbf", false},  // overlong
      {"\xed\xa0\x80", false},      // a surrogate
      {"\xf4\x90\x80\x80", false},  // above U+10FFFF
      {"\xf5\x80\x80\x80", false},
      {"\xc3", false},  // cut short
      {"a\xe6\x97", false},
      {"\xc3\x28", false},          // a continuation missing
      {"\x80", false},              // a lone continuation
      {"\xe9t\xe9", false},         // Latin-1 été
      {"\xc3\xa9t\xc3\xa9", true},  // UTF-8 été
  };
  for (const Case& c : cases) EXPECT_EQ(is_well_formed_utf8(c.text), c.want) << c.text;
}

TEST(Utf8, CharacterSizes) {
  EXPECT_EQ(utf8_character_size('a'), 1u);
  EXPECT_EQ(utf8_character_size(0xc3), 2u);
  EXPECT_EQ(utf8_character_size(0xe6), 3u);
  EXPECT_EQ(utf8_character_size(0xf0), 4u);
}

}  // namespace
}  // namespace idxsort
