#include "style/specifiers.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>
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

// One row of a specifier table of the manual page: "name#kind#default".
struct ManualRow {
  std::string name;
  std::string kind;
  std::string value;     // the default, as a C value (quotes and escapes removed)
  std::string alias_of;  // "(another name for X)": X
  // "(1 when ordering by language, else 0)": no value of its own.
  bool follows_language = false;
};

// The manual page's roff text with its escapes resolved: \e a backslash,
// \- a hyphen, \(aq and \(dq quotes, \& nothing.
std::string unroff(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
    } else if (text.substr(i, 4) == "\\(aq") {
      out += '\'';
      i += 3;
    } else if (text.substr(i, 4) == "\\(dq") {
      out += '"';
      i += 3;
    } else {
      char c = text[++i];
      if (c == 'e') out += '\\';
      if (c == '-') out += '-';
    }
  }
  return out;
}

// A default as the table writes it ("..." with C escapes, '.', a number,
// each optionally followed by a remark in parentheses) as the value it
// stands for.
std::string c_value(const std::string& cell) {
  std::string out;
  if (cell.empty() || (cell[0] != '"' && cell[0] != '\'')) return cell.substr(0, cell.find(' '));
  char quote = cell[0];
  size_t i = 1;
  for (; i < cell.size() && cell[i] != quote; ++i) {
    if (cell[i] != '\\' || i + 1 == cell.size()) {
      out += cell[i];
      continue;
    }
    char c = cell[++i];
    out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
  }
  EXPECT_LT(i, cell.size()) << "unterminated default: " << cell;
  return out;
}

// The rows of every specifier table (headed "Specifier#Kind#Default") of
// the manual page, in the order they stand.
std::vector<ManualRow> manual_specifier_table() {
  std::ifstream in(IDXSORT_MANUAL);
  EXPECT_TRUE(in) << "cannot read " << IDXSORT_MANUAL;
  std::vector<ManualRow> rows;
  bool in_table = false;
  std::string line;
  while (std::getline(in, line)) {
    if (line == "Specifier#Kind#Default") {
      in_table = true;
    } else if (line == ".TE") {
      in_table = false;
    } else if (in_table && line != "_") {
      std::string text = unroff(line);
      size_t k1 = text.find('#');
      size_t k2 = text.find('#', k1 + 1);
      EXPECT_NE(k2, std::string::npos) << line;
      if (k2 == std::string::npos) continue;
      ManualRow row{text.substr(0, k1), text.substr(k1 + 1, k2 - k1 - 1), "", ""};
      std::string cell = text.substr(k2 + 1);
      const std::string alias = "(another name for ";
      if (cell.rfind(alias, 0) == 0) {
        row.alias_of = cell.substr(alias.size(), cell.size() - alias.size() - 1);
      } else if (cell == "(1 when ordering by language, else 0)") {
        row.follows_language = true;
      } else {
        row.value = c_value(cell);
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// The manual page lists every specifier in the order the reader tests
// them, with its kind and its built-in default, so neither can drift.
TEST(StyleSpecifiers, ManualPageTableMatchesTheProgram) {
  auto specs = style_specifiers();
  std::vector<ManualRow> manual = manual_specifier_table();
  ASSERT_EQ(manual.size(), specs.size());
  StyleSettings defaults;
  for (size_t i = 0; i < specs.size(); ++i) {
    const Specifier& spec = specs[i];
    SCOPED_TRACE(std::string(spec.name));
    EXPECT_EQ(manual[i].name, spec.name);
    // The precedence is a string to the user.
    std::string_view kind = spec.kind == SpecifierKind::kPrecedence ? "string" : kind_name(spec.kind);
    EXPECT_EQ(manual[i].kind, kind);
    EXPECT_EQ(manual[i].alias_of, spec.alias_of);
    EXPECT_EQ(manual[i].follows_language, spec.language_switch != nullptr);
    if (spec.language_switch) {
      EXPECT_EQ(spec.number(defaults), LanguageSwitch::kNotGiven);
    } else if (spec.alias_of.empty()) {
      EXPECT_EQ(manual[i].value, value_of(spec, defaults));
    }
    EXPECT_EQ(find_specifier(spec.name), &spec);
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
// A language switch has no default to state (only leaving it out says
// "follow language ordering"), so the switches start at their defaults.
TEST(StyleSpecifiers, DefaultLiteralsReadBackToTheDefaults) {
  std::string file;
  StyleSettings start = scrambled();
  for (const Specifier& spec : style_specifiers()) {
    if (spec.language_switch) {
      EXPECT_EQ(default_literal(spec), "");
      spec.language_switch(start) = LanguageSwitch{};
      continue;
    }
    file += std::string(spec.name) + " " + default_literal(spec) + "\n";
  }
  auto run = read_style(file, start);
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
  want.sort_markup.given = 0;
  want.see_last.given = 32767;
  want.page_once.given = -2;
  std::string file;
  for (const Specifier& spec : style_specifiers()) {
    if (spec.alias_of.empty()) file += std::string(spec.name) + "\t" + attribute_literal(spec, want) + "\n";
  }
  auto run = read_style(file, scrambled());
  EXPECT_EQ(run.transcript, kScanning + std::string(50, '.') + done(50, 0));
  expect_same_settings(run.style, want);
}

}  // namespace
}  // namespace idxsort
