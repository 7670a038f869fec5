// The style settings: every piece of markup written, the special characters
// and keyword read, the line measure and the order of page number kinds.
//
// One StyleSettings value exists per run. It starts with the built-in
// defaults, is changed only by the style file reader, and is handed to every
// later stage as `const StyleSettings&`.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace idxsort {

// Page number kinds; the numbers index `page_kind_base`.
enum PageKind : int { kRomanLower = 0, kRomanUpper = 1, kArabic = 2, kAlphaLower = 3, kAlphaUpper = 4 };
constexpr int kPageKinds = 5;

// Longest text a string setting holds.
constexpr size_t kStyleStringMax = 143;

// Number of newline characters in `text`.
int64_t count_newlines(std::string_view text);

// A rule that a style file turns on or off with a number, and that is on by
// default exactly when the index is ordered by language. The style file
// reader writes `given`; `on` is settled by resolve_language_switches
// (style/language_switches.h) once the command line and the style file are
// both known, and is what the later stages read.
struct LanguageSwitch {
  // No value was accepted from the style file. A number read from a style
  // file lies in -32768..32767, so it never equals this.
  static constexpr int kNotGiven = INT_MIN;

  int given = kNotGiven;
  bool on = false;
};

struct StyleSettings {
  // Markup of the whole index and of groups.
  std::string preamble = "\\begin{theindex}\n";
  std::string postamble = "\n\n\\end{theindex}\n";
  std::string group_skip = "\n\n  \\indexspace\n";
  std::string lethead_prefix;
  std::string lethead_suffix;
  int lethead_flag = 0;
  std::string setpage_prefix = "\n  \\setcounter{page}{";
  std::string setpage_suffix = "}\n";

  // The item table: row 0 ordinary items (item_0, item_1, item_2), row 1 an
  // item deeper than the previous one (-, item_01, item_12), row 2 a deeper
  // level opened by the same entry (-, item_x1, item_x2). The two level-0
  // cells of rows 1 and 2 have no name and stay empty.
  std::string item[3][3] = {
      {"\n  \\item ", "\n    \\subitem ", "\n      \\subsubitem "},
      {"", "\n    \\subitem ", "\n      \\subsubitem "},
      {"", "\n    \\subitem ", "\n      \\subsubitem "},
  };

  std::string encap_prefix = "\\";
  std::string encap_infix = "{";
  std::string encap_suffix = "}";
  std::string delim[3] = {", ", ", ", ", "};  // delim_0, delim_1, delim_2
  std::string delim_n = ", ";
  std::string delim_r = "--";

  int line_max = 72;
  int indent_length = 16;
  std::string indent_space = "\t\t";

  std::string page_compositor = "-";
  std::string page_precedence = "rnaRA";
  std::string keyword = "\\indexentry";

  char arg_open = '{';
  char arg_close = '}';
  char level = '!';
  char range_open = '(';
  char range_close = ')';
  char quote = '"';
  char actual = '@';
  char encap = '|';
  char escape = '\\';

  // Settings beyond the classic table, used by current style files. Their
  // defaults give exactly the classic behaviour.
  std::string symhead_positive = "Symbols";
  std::string symhead_negative = "symbols";
  std::string numhead_positive = "Numbers";
  std::string numhead_negative = "numbers";
  std::string suffix_2p;
  std::string suffix_3p;
  std::string suffix_mp;
  std::string delim_t;
  // The locale that orders the index by language; empty: the byte order,
  // unless the command line asks for language ordering.
  std::string sort_locale;
  // Sort texts are read as markup: the texts compared are what the
  // typesetter shows.
  LanguageSwitch sort_markup;
  // Cross-references of an item are written after its pages, each text once.
  LanguageSwitch see_last;
  // A plain page beside an emphasised entry on the same page is left out.
  LanguageSwitch page_once;

  // Newline counts kept beside the strings that add to the output line
  // count. Invariant: each equals count_newlines of its string;
  // setpage_lines counts setpage_prefix and setpage_suffix together.
  int64_t preamble_lines = 1;
  int64_t postamble_lines = 3;
  int64_t group_skip_lines = 3;
  int64_t lethead_prefix_lines = 0;
  int64_t lethead_suffix_lines = 0;
  int64_t setpage_lines = 2;
  int64_t item_lines[3][3] = {{1, 1, 1}, {0, 1, 1}, {0, 1, 1}};

  // Base added to a page field's value by kind, so that encoded fields
  // order by the kind's rank in page_precedence, then by value.
  std::array<int32_t, kPageKinds> page_kind_base = {0, 20026, 10000, 20000, 30026};
};

}  // namespace idxsort
