// The class of a key text in both orders, number texts by value, and the
// character tests every reader of texts uses.
#include "order/key_class.h"

#include <gtest/gtest.h>

#include <string>

#include "order/characters.h"

namespace idxsort {
namespace {

const char* class_name(KeyClass c) {
  switch (c) {
    case KeyClass::kLetter:
      return "letter";
    case KeyClass::kSymbol:
      return "symbol";
    case KeyClass::kNumber:
      return "number";
    case KeyClass::kEmpty:
      return "empty";
  }
  return "?";
}

TEST(LanguageClass, ByFirstCharacter) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"123", "number"},
      {"007", "number"},
      {"12a", "symbol"},  // a digit followed by more than digits
      {"apple", "letter"},
      {"\xc3\x84pfel", "letter"},              // Ä
      {"\xc3\x9f", "letter"},                  // ß, lower case
      {"\xc7\x85", "letter"},                  // ǅ, title case
      {"\xca\xb0", "letter"},                  // ʰ, a modifier letter
      {"\xe6\x97\xa5\xe6\x9c\xac", "letter"},  // 日本
      {"\xe3\x83\xbc", "letter"},              // ー, a modifier letter
      {" a", "symbol"},
      {"\\alpha", "symbol"},
      {"\xcc\x81"
       "a",
       "symbol"},                  // a combining mark first
      {"\xe2\x85\xa0", "symbol"},  // Ⅰ: alphabetic, but a number letter
      {"\xc2\xb2", "symbol"},      // ²
      {"\xef\xbf\xbd", "symbol"},  // U+FFFD itself
      {"\xff"
       "a",
       "symbol"},                  // a byte that begins nothing
      {"\xc3", "symbol"},          // a sequence cut short
      {"\xe0\x80\x80", "symbol"},  // an overlong form
      {"\xed\xa0\x80", "symbol"},  // a surrogate
  };
  for (const Case& c : cases) EXPECT_STREQ(class_name(language_class_of(c.text)), c.want) << c.text;
}

TEST(KeyClass, ByteOrderByFirstByte) {
  struct Case {
    std::string text;
    const char* want;
  } cases[] = {
      {"", "empty"},
      {"12", "number"},
      {"007", "number"},
      {"0", "number"},
      {std::string(40, '9'), "number"},  // any length
      {"1a", "symbol"},                  // a digit, then more than digits
      {"[x", "symbol"},
      {"!", "symbol"},     // 33, the first symbol
      {"@x", "symbol"},    // 64, the last before the capitals
      {"`x", "symbol"},    // 96, between the two cases
      {"{x", "symbol"},    // 123
      {"~", "symbol"},     // 126
      {"\x7f", "letter"},  // 127 is no symbol
      {"Zebra", "letter"},
      {"zebra", "letter"},
      {" a", "letter"},  // a leading blank
      {"\tb", "letter"},
      {std::string(1, '\0') + "1", "letter"},
      {"\xc3\x84pfel", "letter"},  // bytes above 127
      {"\xff", "letter"},
  };
  for (const Case& c : cases) EXPECT_STREQ(class_name(key_class_of(c.text)), c.want) << c.text;
}

TEST(KeyClass, ClassesOrderEmptySymbolsNumbersLetters) {
  EXPECT_LT(KeyClass::kEmpty, KeyClass::kSymbol);
  EXPECT_LT(KeyClass::kSymbol, KeyClass::kNumber);
  EXPECT_LT(KeyClass::kNumber, KeyClass::kLetter);
}

TEST(Numbers, ByValueOfAnyLength) {
  struct Case {
    std::string a;
    std::string b;
    int want;
  } cases[] = {
      {"9", "10", -1},
      {"10", "9", 1},
      {"007", "7", 0},
      {"0", "000", 0},
      {"0", "1", -1},
      {"32767", "40000", -1},
      {"123456789012345678901234567890", "99999", 1},
      {std::string(300, '0') + "5", "5", 0},
      {std::string(299, '9'), "1" + std::string(299, '0'), -1},
      {"1" + std::string(255, '0'), std::string(256, '9'), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_numbers(c.a, c.b), c.want) << c.a << " vs " << c.b;
    EXPECT_EQ(compare_numbers(c.b, c.a), -c.want) << c.b << " vs " << c.a;
  }
  // The digits that count: at least one is kept.
  EXPECT_EQ(significant_digits("007"), "7");
  EXPECT_EQ(significant_digits("000"), "0");
  EXPECT_EQ(significant_digits("0"), "0");
  EXPECT_EQ(significant_digits("100"), "100");
}

TEST(Characters, TestsAndCaseFolding) {
  struct Case {
    char c;
    bool digit, blank, blank_or_newline;
    char lower, upper;
  } cases[] = {
      {'0', true, false, false, '0', '0'},
      {'9', true, false, false, '9', '9'},
      {'/', false, false, false, '/', '/'},
      {':', false, false, false, ':', ':'},
      {' ', false, true, true, ' ', ' '},
      {'\t', false, true, true, '\t', '\t'},
      {'\n', false, false, true, '\n', '\n'},
      {'\r', false, false, false, '\r', '\r'},
      {'\v', false, false, false, '\v', '\v'},
      {'\f', false, false, false, '\f', '\f'},
      {'A', false, false, false, 'a', 'A'},
      {'Z', false, false, false, 'z', 'Z'},
      {'a', false, false, false, 'a', 'A'},
      {'z', false, false, false, 'z', 'Z'},
      {'@', false, false, false, '@', '@'},
      {'[', false, false, false, '[', '['},
      {'`', false, false, false, '`', '`'},
      {'{', false, false, false, '{', '{'},
      {'\xc9', false, false, false, '\xc9', '\xc9'},  // no folding above 127
      {'\xe9', false, false, false, '\xe9', '\xe9'},  //
      {'\xa0', false, false, false, '\xa0', '\xa0'},  // no blank above 127
      {'\xb9', false, false, false, '\xb9', '\xb9'},  // nor digit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(is_digit(c.c), c.digit);
    EXPECT_EQ(is_blank(c.c), c.blank);
    EXPECT_EQ(is_blank_or_newline(c.c), c.blank_or_newline);
    EXPECT_EQ(to_lower(c.c), c.lower);
    EXPECT_EQ(to_upper(c.c), c.upper);
  }
  // A reader's end of file is no character of any kind.
  EXPECT_FALSE(is_digit(-1) || is_blank(-1) || is_blank_or_newline(-1) || is_upper(-1) || is_lower(-1));
}

}  // namespace
}  // namespace idxsort
