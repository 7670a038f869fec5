/*
 * Ties each style file specifier name to the setting behind it, through one constant table of
 * function pointers. The style reader finds an entry by name and writes through its accessor. For
 * a string it then calls the entry's refresh function, if there is one, so that the stored newline
 * count matches the text again. In the other direction, attribute_literal reads a setting through
 * the same accessors and writes it as style file text.
 */
#include "style/specifiers.h"

#include <string>

namespace idxsort {

namespace {

// Accessors from a settings record to the field a specifier reads into.
template <std::string StyleSettings::*Field>
std::string& text_field(StyleSettings& s) {
  return s.*Field;
}
// Row and Level are template arguments, so each cell gets a function of its own that fits the
// plain pointer in Specifier: item_field<1, 2> reaches item[1][2], the setting of item_12.
template <int Row, int Level>
std::string& item_field(StyleSettings& s) {
  return s.item[Row][Level];
}
template <int Level>
std::string& delim_field(StyleSettings& s) {
  return s.delim[Level];
}
template <char StyleSettings::*Field>
char& char_field(StyleSettings& s) {
  return s.*Field;
}
template <int StyleSettings::*Field>
int& number_field(StyleSettings& s) {
  return s.*Field;
}

template <LanguageSwitch StyleSettings::*Field>
LanguageSwitch& switch_field(StyleSettings& s) {
  return s.*Field;
}
// Reaches only the `given` half of a switch, so storing a number leaves `on` as it was.
template <LanguageSwitch StyleSettings::*Field>
int& switch_given(StyleSettings& s) {
  return (s.*Field).given;
}

// Newline counts kept beside the strings that add to the output line count.
template <std::string StyleSettings::*Field, int64_t StyleSettings::*Lines>
void refresh_lines(StyleSettings& s) {
  // Nothing ties Field to Lines at compile time: a table entry must name the count that belongs to
  // its own string.
  s.*Lines = count_newlines(s.*Field);
}
template <int Row, int Level>
void refresh_item_lines(StyleSettings& s) {
  s.item_lines[Row][Level] = count_newlines(s.item[Row][Level]);
}
// The start-page command writes prefix and suffix together and counts them
// as one.
void refresh_setpage_lines(StyleSettings& s) {
  // Only the sum is stored, so a change to either string recounts both. The defaults give 1 + 1 =
  // 2.
  s.setpage_lines = count_newlines(s.setpage_prefix) + count_newlines(s.setpage_suffix);
}

// A null `refresh` suits strings without a newline count. As `alias_of` comes last, an alias of
// such a string passes nullptr explicitly, as icu_locale does.
constexpr Specifier string_spec(std::string_view name, std::string& (*text)(StyleSettings&),
                                void (*refresh)(StyleSettings&) = nullptr, std::string_view alias_of = {}) {
  return Specifier{
      .name = name, .kind = SpecifierKind::kString, .alias_of = alias_of, .text = text, .refresh_lines = refresh};
}
constexpr Specifier char_spec(std::string_view name, char& (*character)(StyleSettings&)) {
  return Specifier{.name = name, .kind = SpecifierKind::kChar, .character = character};
}
// The range is only recorded here; the reader checks it before it stores the number.
constexpr Specifier number_spec(std::string_view name, int& (*number)(StyleSettings&), NumberRange range,
                                std::string_view alias_of = {}) {
  return Specifier{
      .name = name, .kind = SpecifierKind::kNumber, .alias_of = alias_of, .number = number, .range = range};
}

// A number read like any other, into the value a language switch was given.
template <LanguageSwitch StyleSettings::*Field>
constexpr Specifier switch_spec(std::string_view name) {
  // Both accessors lead to the same switch: `number` to the value given, `language_switch` to the
  // whole, which also marks the entry as one that may have no value.
  return Specifier{.name = name,
                   .kind = SpecifierKind::kNumber,
                   .number = switch_given<Field>,
                   .range = NumberRange::kAny,
                   .language_switch = switch_field<Field>};
}

using S = StyleSettings;

// Names must be in lower case, since the reader folds what it reads before the lookup and the
// comparison is exact. An alias repeats the accessor and the refresh function of the name it
// stands for; without the latter, setting the text through the alias would leave the count stale.
constexpr Specifier kSpecifiers[] = {
    string_spec("preamble", text_field<&S::preamble>, refresh_lines<&S::preamble, &S::preamble_lines>),
    string_spec("postamble", text_field<&S::postamble>, refresh_lines<&S::postamble, &S::postamble_lines>),
    string_spec("group_skip", text_field<&S::group_skip>, refresh_lines<&S::group_skip, &S::group_skip_lines>),
    string_spec("lethead_prefix", text_field<&S::lethead_prefix>,
                refresh_lines<&S::lethead_prefix, &S::lethead_prefix_lines>),
    string_spec("lethead_suffix", text_field<&S::lethead_suffix>,
                refresh_lines<&S::lethead_suffix, &S::lethead_suffix_lines>),
    number_spec("lethead_flag", number_field<&S::lethead_flag>, NumberRange::kAny),
    string_spec("setpage_prefix", text_field<&S::setpage_prefix>, refresh_setpage_lines),
    string_spec("setpage_suffix", text_field<&S::setpage_suffix>, refresh_setpage_lines),
    string_spec("item_0", item_field<0, 0>, refresh_item_lines<0, 0>),
    string_spec("item_1", item_field<0, 1>, refresh_item_lines<0, 1>),
    string_spec("item_2", item_field<0, 2>, refresh_item_lines<0, 2>),
    string_spec("item_01", item_field<1, 1>, refresh_item_lines<1, 1>),
    string_spec("item_12", item_field<1, 2>, refresh_item_lines<1, 2>),
    string_spec("item_x1", item_field<2, 1>, refresh_item_lines<2, 1>),
    string_spec("item_x2", item_field<2, 2>, refresh_item_lines<2, 2>),
    string_spec("encap_prefix", text_field<&S::encap_prefix>),
    string_spec("encap_infix", text_field<&S::encap_infix>),
    string_spec("encap_suffix", text_field<&S::encap_suffix>),
    string_spec("delim_0", delim_field<0>),
    string_spec("delim_1", delim_field<1>),
    string_spec("delim_2", delim_field<2>),
    string_spec("delim_n", text_field<&S::delim_n>),
    string_spec("delim_r", text_field<&S::delim_r>),
    number_spec("line_max", number_field<&S::line_max>, NumberRange::kPositive),
    number_spec("indent_length", number_field<&S::indent_length>, NumberRange::kNonnegative),
    string_spec("indent_space", text_field<&S::indent_space>),
    string_spec("page_compositor", text_field<&S::page_compositor>),
    Specifier{.name = "page_precedence", .kind = SpecifierKind::kPrecedence, .text = text_field<&S::page_precedence>},
    string_spec("keyword", text_field<&S::keyword>),
    char_spec("arg_open", char_field<&S::arg_open>),
    char_spec("arg_close", char_field<&S::arg_close>),
    char_spec("level", char_field<&S::level>),
    char_spec("range_open", char_field<&S::range_open>),
    char_spec("range_close", char_field<&S::range_close>),
    char_spec("quote", char_field<&S::quote>),
    char_spec("actual", char_field<&S::actual>),
    char_spec("encap", char_field<&S::encap>),
    char_spec("escape", char_field<&S::escape>),

    // Names of current style files.
    number_spec("headings_flag", number_field<&S::lethead_flag>, NumberRange::kAny, "lethead_flag"),
    string_spec("heading_prefix", text_field<&S::lethead_prefix>,
                refresh_lines<&S::lethead_prefix, &S::lethead_prefix_lines>, "lethead_prefix"),
    string_spec("heading_suffix", text_field<&S::lethead_suffix>,
                refresh_lines<&S::lethead_suffix, &S::lethead_suffix_lines>, "lethead_suffix"),
    string_spec("symhead_positive", text_field<&S::symhead_positive>),
    string_spec("symhead_negative", text_field<&S::symhead_negative>),
    string_spec("numhead_positive", text_field<&S::numhead_positive>),
    string_spec("numhead_negative", text_field<&S::numhead_negative>),
    string_spec("suffix_2p", text_field<&S::suffix_2p>),
    string_spec("suffix_3p", text_field<&S::suffix_3p>),
    string_spec("suffix_mp", text_field<&S::suffix_mp>),
    string_spec("delim_t", text_field<&S::delim_t>),
    string_spec("sort_locale", text_field<&S::sort_locale>),
    string_spec("icu_locale", text_field<&S::sort_locale>, nullptr, "sort_locale"),
    switch_spec<&S::sort_markup>("sort_markup"),
    switch_spec<&S::see_last>("see_last"),
    switch_spec<&S::page_once>("page_once"),
};

// A text as a double-quoted attribute.
std::string quoted_text(std::string_view text) {
  // Quotes and backslashes must be escaped, or the reader would end the text early or swallow a
  // character. A backslash followed by the letter n comes out as \\n, which reads back as those
  // two characters and not as a newline.
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\\':
      case '"':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  out += '"';
  return out;
}

// A character as a single-quoted attribute; after a backslash the next
// character is taken as it is.
std::string quoted_char(char c) {
  std::string out = "'";
  // A tab is not written as \t here: in a character attribute the reader would take that as the
  // letter t.
  if (c == '\\' || c == '\'') out += '\\';
  out += c;
  out += '\'';
  return out;
}

}  // namespace

std::span<const Specifier> style_specifiers() { return kSpecifiers; }

// An alias yields its own entry, not that of the name it shares a setting with. The pointer leads
// into the constant table, so it stays valid and must not be freed.
const Specifier* find_specifier(std::string_view name) {
  for (const Specifier& spec : kSpecifiers) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::string_view kind_name(SpecifierKind kind) {
  switch (kind) {
    case SpecifierKind::kString:
      return "string";
    case SpecifierKind::kChar:
      return "character";
    case SpecifierKind::kNumber:
      return "number";
    case SpecifierKind::kPrecedence:
      return "page precedence";
  }
  // Reached only by a value outside the enumerators. Without a default case, compilers can warn
  // when a new kind is not handled.
  return "";
}

std::string attribute_literal(const Specifier& spec, const StyleSettings& style) {
  // The accessors reach into a modifiable record; read through a copy.
  StyleSettings copy = style;
  // The accessors return references into the local copy, so each case builds its own string before
  // the copy goes away.
  switch (spec.kind) {
    case SpecifierKind::kString:
    case SpecifierKind::kPrecedence:
      return quoted_text(spec.text(copy));
    case SpecifierKind::kChar:
      return quoted_char(spec.character(copy));
    case SpecifierKind::kNumber:
      // Tested before the conversion, or the INT_MIN marker would be written out as a number too
      // large for the reader to accept. Here `language_switch` is only checked for null, not
      // called.
      if (spec.language_switch && spec.number(copy) == LanguageSwitch::kNotGiven) return "";
      return std::to_string(spec.number(copy));
  }
  return "";
}

// Builds a fresh settings record on each call, so changes made by a style file never show:
// line_max gives 72 and delim_r gives "--".
std::string default_literal(const Specifier& spec) { return attribute_literal(spec, StyleSettings{}); }

}  // namespace idxsort
