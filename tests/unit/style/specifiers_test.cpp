#include "style/specifiers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_style.h"
#include "style/newline_counts.h"
#include "style/page_precedence.h"
#include "style/settings.h"

namespace idxsort {
namespace {

using testing::done;
using testing::kScanning;
using testing::read_style;

// The value `style` holds for `spec`: the text, the character as a
// one-character text, or the number in decimal.
std::string value_of(const Specifier& spec, StyleSettings style) {
  switch (spec.kind) {
    case SpecifierKind::kString:
    case SpecifierKind::kPrecedence:
      return spec.text(style);
    case SpecifierKind::kChar:
      return std::string(1, spec.character(style));
    case SpecifierKind::kNumber:
      return std::to_string(spec.number(style));
  }
  return "?";
}

const char* kind_letter(SpecifierKind kind) {
  switch (kind) {
    case SpecifierKind::kString:
      return "s";
    case SpecifierKind::kChar:
      return "c";
    case SpecifierKind::kNumber:
      return "n";
    case SpecifierKind::kPrecedence:
      return "p";
  }
  return "?";
}

// Every name in test order, its kind and its built-in default.
struct Expected {
  std::string_view name;
  const char* kind;
  std::string value;
};
const std::vector<Expected>& expected_table() {
  static const std::vector<Expected> table = {
      {"preamble", "s", "\\begin{theindex}\n"},
      {"postamble", "s", "\n\n\\end{theindex}\n"},
      {"group_skip", "s", "\n\n  \\indexspace\n"},
      {"lethead_prefix", "s", ""},
      {"lethead_suffix", "s", ""},
      {"lethead_flag", "n", "0"},
      {"setpage_prefix", "s", "\n  \\setcounter{page}{"},
      {"setpage_suffix", "s", "}\n"},
      {"item_0", "s", "\n  \\item "},
      {"item_1", "s", "\n    \\subitem "},
      {"item_2", "s", "\n      \\subsubitem "},
      {"item_01", "s", "\n    \\subitem "},
      {"item_12", "s", "\n      \\subsubitem "},
      {"item_x1", "s", "\n    \\subitem "},
      {"item_x2", "s", "\n      \\subsubitem "},
      {"encap_prefix", "s", "\\"},
      {"encap_infix", "s", "{"},
      {"encap_suffix", "s", "}"},
      {"delim_0", "s", ", "},
      {"delim_1", "s", ", "},
      {"delim_2", "s", ", "},
      {"delim_n", "s", ", "},
      {"delim_r", "s", "--"},
      {"line_max", "n", "72"},
      {"indent_length", "n", "16"},
      {"indent_space", "s", "\t\t"},
      {"page_compositor", "s", "-"},
      {"page_precedence", "p", "rnaRA"},
      {"keyword", "s", "\\indexentry"},
      {"arg_open", "c", "{"},
      {"arg_close", "c", "}"},
      {"level", "c", "!"},
      {"range_open", "c", "("},
      {"range_close", "c", ")"},
      {"quote", "c", "\""},
      {"actual", "c", "@"},
      {"encap", "c", "|"},
      {"escape", "c", "\\"},
      {"headings_flag", "n", "0"},
      {"heading_prefix", "s", ""},
      {"heading_suffix", "s", ""},
      {"symhead_positive", "s", "Symbols"},
      {"symhead_negative", "s", "symbols"},
      {"numhead_positive", "s", "Numbers"},
      {"numhead_negative", "s", "numbers"},
      {"suffix_2p", "s", ""},
      {"suffix_3p", "s", ""},
      {"suffix_mp", "s", ""},
      {"delim_t", "s", ""},
      {"sort_locale", "s", ""},
      {"icu_locale", "s", ""},
  };
  return table;
}

TEST(StyleSpecifiers, NamesKindsAndDefaultsInTestOrder) {
  auto specs = style_specifiers();
  const auto& expected = expected_table();
  ASSERT_EQ(specs.size(), expected.size());
  StyleSettings defaults;
  for (size_t i = 0; i < specs.size(); ++i) {
    SCOPED_TRACE(std::string(expected[i].name));
    EXPECT_EQ(specs[i].name, expected[i].name);
    EXPECT_STREQ(kind_letter(specs[i].kind), expected[i].kind);
    EXPECT_EQ(value_of(specs[i], defaults), expected[i].value);
    EXPECT_EQ(find_specifier(expected[i].name), &specs[i]);
  }
  // Names are matched exactly, after folding by the reader.
  EXPECT_EQ(find_specifier("Preamble"), nullptr);
  EXPECT_EQ(find_specifier("item_3"), nullptr);
  EXPECT_EQ(find_specifier(""), nullptr);
}

// The three other names of the letter-heading settings and the other name
// of the sort locale reach the same field as the names they stand for; no
// other two names share a field.
TEST(StyleSpecifiers, AliasesShareTheirSetting) {
  StyleSettings s;
  std::vector<std::string_view> shared;
  for (const Specifier& a : style_specifiers()) {
    for (const Specifier& b : style_specifiers()) {
      if (&a == &b || a.kind != b.kind) continue;
      bool same = a.text        ? &a.text(s) == &b.text(s)
                  : a.character ? &a.character(s) == &b.character(s)
                                : &a.number(s) == &b.number(s);
      if (same && !a.alias_of.empty()) {
        EXPECT_EQ(a.alias_of, b.name);
        shared.push_back(a.name);
      } else if (same) {
        EXPECT_EQ(b.alias_of, a.name);
      }
    }
  }
  EXPECT_EQ(shared, (std::vector<std::string_view>{"headings_flag", "heading_prefix", "heading_suffix", "icu_locale"}));
}

TEST(StyleDefaults, NewlineCountsAndBasesMatchTheirStrings) {
  StyleSettings s;
  EXPECT_EQ(s.preamble_lines, 1);
  EXPECT_EQ(s.postamble_lines, 3);
  expect_newline_counts_match(s);
  EXPECT_EQ(s.page_kind_base, page_kind_bases(s.page_precedence));
}

// Changes every named setting, so that reading a value back shows.
StyleSettings scrambled() {
  StyleSettings s;
  char c = 'A';
  for (const Specifier& spec : style_specifiers()) {
    switch (spec.kind) {
      case SpecifierKind::kString:
        spec.text(s) = "zz";
        break;
      case SpecifierKind::kPrecedence:
        spec.text(s) = "A";
        break;
      case SpecifierKind::kChar:
        spec.character(s) = c++;
        break;
      case SpecifierKind::kNumber:
        spec.number(s) = 5;
        break;
    }
  }
  s.preamble_lines = s.postamble_lines = s.group_skip_lines = 99;
  s.lethead_prefix_lines = s.lethead_suffix_lines = s.setpage_lines = 99;
  // Every named cell; the unnamed level-0 cells of rows 1 and 2 stay.
  for (int row = 0; row < 3; ++row) {
    for (int level = row == 0 ? 0 : 1; level < 3; ++level) s.item_lines[row][level] = 99;
  }
  s.page_kind_base = {1, 2, 3, 4, 5};
  return s;
}

void expect_same_settings(const StyleSettings& got, const StyleSettings& want) {
  for (const Specifier& spec : style_specifiers()) {
    EXPECT_EQ(value_of(spec, got), value_of(spec, want)) << spec.name;
  }
  EXPECT_EQ(got.preamble_lines, want.preamble_lines);
  EXPECT_EQ(got.postamble_lines, want.postamble_lines);
  EXPECT_EQ(got.group_skip_lines, want.group_skip_lines);
  EXPECT_EQ(got.lethead_prefix_lines, want.lethead_prefix_lines);
  EXPECT_EQ(got.lethead_suffix_lines, want.lethead_suffix_lines);
  EXPECT_EQ(got.setpage_lines, want.setpage_lines);
  for (int row = 0; row < 3; ++row) {
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(got.item_lines[row][level], want.item_lines[row][level]) << row << level;
    }
  }
  EXPECT_EQ(got.page_kind_base, want.page_kind_base);
}

// A style file that states every default, written with default_literal,
// brings a changed record back to the defaults, counts included.
TEST(StyleSpecifiers, DefaultLiteralsReadBackToTheDefaults) {
  std::string file;
  for (const Specifier& spec : style_specifiers()) {
    file += std::string(spec.name) + " " + default_literal(spec) + "\n";
  }
  auto run = read_style(file, scrambled());
  EXPECT_EQ(run.transcript, kScanning + std::string(51, '.') + done(51, 0));
  expect_same_settings(run.style, StyleSettings{});
}

// Values with every character the literal must protect survive the trip.
TEST(StyleSpecifiers, AttributeLiteralsReadBackExactly) {
  StyleSettings want;
  want.preamble = "a\"b\\c\n\t%d%s'";
  want.delim_t = "\"";
  want.sort_locale = "de-u-co-phonebk";
  want.keyword = "\\\\";
  want.page_precedence = "Rr";
  want.page_kind_base = page_kind_bases("Rr");
  want.preamble_lines = 1;
  want.level = '\'';
  want.actual = '\\';
  want.encap = '"';
  want.quote = '%';
  want.line_max = 1;
  want.lethead_flag = -32768;
  std::string file;
  for (const Specifier& spec : style_specifiers()) {
    if (spec.alias_of.empty()) file += std::string(spec.name) + "\t" + attribute_literal(spec, want) + "\n";
  }
  auto run = read_style(file, scrambled());
  EXPECT_EQ(run.transcript, kScanning + std::string(47, '.') + done(47, 0));
  expect_same_settings(run.style, want);
}

}  // namespace
}  // namespace idxsort
