#include "input/page_number.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace idxsort {
namespace {

// A page number written as its fields, each the kind letter followed by the
// field value: "n3 r4" is arabic 3, then lower-case roman 4. The page type
// is the kind of the first field.
int kind_of_letter(char letter) {
  switch (letter) {
    case 'r':
      return kRomanLower;
    case 'R':
      return kRomanUpper;
    case 'n':
      return kArabic;
    case 'a':
      return kAlphaLower;
    default:
      return kAlphaUpper;
  }
}

struct Expected {
  std::vector<int32_t> fields;
  int type = -9999;
};

Expected encode(const std::string& spelled, const StyleSettings& style) {
  Expected e;
  std::istringstream in(spelled);
  std::string field;
  while (in >> field) {
    int kind = kind_of_letter(field[0]);
    if (e.fields.empty()) e.type = kind;
    e.fields.push_back(style.page_kind_base[kind] + std::stoi(field.substr(1)));
  }
  return e;
}

struct Case {
  std::string input;
  std::string expected;  // the fields as above, or the exact error text
};

void expect_accepted(const std::vector<Case>& cases, const StyleSettings& style) {
  for (const auto& c : cases) {
    PageNumber page;
    std::string error;
    ASSERT_TRUE(parse_page_number(c.input, style, page, error)) << "page " << c.input << ": " << error;
    Expected e = encode(c.expected, style);
    EXPECT_EQ(std::vector<int32_t>(page.fields, page.fields + page.count), e.fields) << "page " << c.input;
    EXPECT_EQ(page.type, e.type) << "page " << c.input;
  }
}

void expect_rejected(const std::vector<Case>& cases, const StyleSettings& style) {
  for (const auto& c : cases) {
    PageNumber page;
    std::string error;
    EXPECT_FALSE(parse_page_number(c.input, style, page, error)) << "page " << c.input;
    EXPECT_EQ(error, c.expected) << "page " << c.input;
  }
}

TEST(PageNumber, SingleFields) {
  expect_accepted(
      {
          {"12", "n12"},
          {"007", "n7"},
          {"0", "n0"},
          {"999", "n999"},
          {"1000", "n1000"},
          {"9999", "n9999"},
          {"xiv", "r14"},
          {"XIV", "R14"},
          {"iv", "r4"},
          {"ix", "r9"},
          {"mcmxc", "r1990"},
          {"MCMXC", "R1990"},
          // Any sequence of roman letters has a value.
          {"iiii", "r4"},
          {"vx", "r5"},
          {"iix", "r10"},
          {"ivx", "r14"},
          {"xxxxxxxxxxxxxxx", "r150"},
          // A roman letter alone is roman; other letters are letter fields.
          {"c", "r100"},
          {"I", "R1"},
          {"b", "a1"},
          {"z", "a25"},
          {"A", "A0"},
          {"Z", "A25"},
          // A letter field is one character; the rest is ignored.
          {"ab", "a0"},
          {"A1", "A0"},
          {"b?", "a1"},
      },
      StyleSettings{});
}

TEST(PageNumber, CompoundNumbers) {
  expect_accepted(
      {
          {"3-iv", "n3 r4"},
          {"ii-3", "r2 n3"},
          {"2-3-17", "n2 n3 n17"},
          {"B-12", "A1 n12"},
          // A single roman letter before the compositor is a letter, except I.
          {"c-3", "a2 n3"},
          {"cc-3", "r200 n3"},
          {"C-3", "A2 n3"},
          {"I-3", "R1 n3"},
          {"v-x-I", "a21 a23 R1"},
          {"1-2-3-4-5-6-7-8", "n1 n2 n3 n4 n5 n6 n7 n8"},
          {"1-2-3-4-5-6-7-8-9-10", "n1 n2 n3 n4 n5 n6 n7 n8 n9 n10"},
          {"a-b-c-d-e-f-g-h-i-j", "a0 a1 a2 a3 a4 a5 a6 a7 a8 a9"},
      },
      StyleSettings{});
}

TEST(PageNumber, Errors) {
  expect_rejected(
      {
          {"", "Illegal page number .\n"},
          {"3-", "Illegal page number .\n"},
          {"-3", "Illegal page number -3.\n"},
          {"3-?x", "Illegal page number ?x.\n"},
          {"\xe9", "Illegal page number \xe9.\n"},
          {"12a", "Illegal Arabic digit: position 3 in 12a.\n"},
          {"1234x", "Illegal Arabic digit: position 5 in 1234x.\n"},
          {"10000", "Arabic page number 10000 too big (max 4 digits).\n"},
          {"123456", "Arabic page number 123456 too big (max 4 digits).\n"},
          // Reading stops after five characters: the length is reported.
          {"12345x", "Arabic page number 12345x too big (max 4 digits).\n"},
          {"ixa", "Illegal Roman number: position 3 in ixa.\n"},
          {"iV", "Illegal Roman number: position 2 in iV.\n"},
          {"xxxxxxxxxxxxxxxx", "Roman page number xxxxxxxxxxxxxxxx too big (max 16 digits).\n"},
          {"xxxxxxxxxxxxxxxxq", "Roman page number xxxxxxxxxxxxxxxxq too big (max 16 digits).\n"},
          // The text of a later field runs from its start to the end.
          {"3-12a-4", "Illegal Arabic digit: position 3 in 12a-4.\n"},
          {"2-ixa-1", "Illegal Roman number: position 3 in ixa-1.\n"},
          {"2-12345", "Arabic page number 12345 too big (max 4 digits).\n"},
          // An eleventh field; this message has no newline.
          {"1-2-3-4-5-6-7-8-9-10-11", "Page number 11 has too many fields (max. 10)."},
          {"1-2-3-4-5-6-7-8-9-10-x-1", "Page number x-1 has too many fields (max. 10)."},
          {"a-b-c-d-e-f-g-h-i-j-k", "Page number k has too many fields (max. 10)."},
          // A bad eleventh field is reported as bad before it is counted.
          {"1-2-3-4-5-6-7-8-9-10-1x", "Illegal Arabic digit: position 2 in 1x.\n"},
      },
      StyleSettings{});
}

TEST(PageNumber, FieldsCarryTheirKindBase) {
  // Upper-case roman first, then lower-case roman, then the others in
  // kind order.
  StyleSettings style;
  style.page_kind_base = {10000, 0, 20000, 30000, 30026};
  PageNumber page;
  std::string error;
  ASSERT_TRUE(parse_page_number("XIV-xiv-3-b-B", style, page, error)) << error;
  EXPECT_EQ(std::vector<int32_t>(page.fields, page.fields + page.count),
            (std::vector<int32_t>{14, 10014, 20003, 30001, 30027}));
  EXPECT_EQ(page.type, kRomanUpper);
}

TEST(PageNumber, OtherCompositors) {
  StyleSettings dashes;
  dashes.page_compositor = "--";
  expect_accepted({{"3--4", "n3 n4"}, {"c--3", "a2 n3"}}, dashes);
  expect_rejected(
      {
          {"3-4", "Illegal Arabic digit: position 2 in 3-4.\n"},
          {"c-3", "Illegal Roman number: position 2 in c-3.\n"},
          {"3--", "Illegal page number .\n"},
      },
      dashes);

  StyleSettings dot;
  dot.page_compositor = ".";
  expect_accepted({{"1.2", "n1 n2"}, {"A.iv", "A0 r4"}}, dot);

  // Without a compositor the whole argument is one field.
  StyleSettings none;
  none.page_compositor.clear();
  expect_accepted({{"12", "n12"}, {"c", "r100"}, {"ab", "a0"}}, none);
  expect_rejected(
      {
          {"12-3", "Illegal Arabic digit: position 3 in 12-3.\n"},
          {"c-3", "Illegal Roman number: position 2 in c-3.\n"},
          {"I-3", "Illegal Roman number: position 2 in I-3.\n"},
      },
      none);
}

}  // namespace
}  // namespace idxsort
