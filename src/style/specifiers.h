// The specifier names a style file may use, in the order the reader tests
// them, with the kind of attribute each takes and the setting it reads into.
//
// The 38 classic names come first, then the names used by current style
// files. Three of the latter (`headings_flag`, `heading_prefix`,
// `heading_suffix`) are other names of lethead settings and share their
// setting and newline count.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "style/settings.h"

namespace idxsort {

enum class SpecifierKind {
  kString,      // a double-quoted text
  kChar,        // one single-quoted character
  kNumber,      // a decimal number
  kPrecedence,  // a double-quoted text that also sets the page kind bases
};

// What a number attribute must satisfy to be taken.
enum class NumberRange { kAny, kPositive, kNonnegative };

// One specifier. Exactly one of `text`, `character`, `number` is set, as
// the kind says (`text` for strings and the precedence). A number that
// follows language ordering by default also has `language_switch`, and
// `number` reaches that switch's `given` value.
struct Specifier {
  std::string_view name;
  SpecifierKind kind;
  // The name whose setting this one shares, or empty.
  std::string_view alias_of = {};
  std::string& (*text)(StyleSettings&) = nullptr;
  char& (*character)(StyleSettings&) = nullptr;
  int& (*number)(StyleSettings&) = nullptr;
  NumberRange range = NumberRange::kAny;
  // Recomputes the newline count kept beside the string; null when the
  // string has none.
  void (*refresh_lines)(StyleSettings&) = nullptr;
  LanguageSwitch& (*language_switch)(StyleSettings&) = nullptr;
};

// Every specifier, in name-test order.
std::span<const Specifier> style_specifiers();

// The first specifier called `name` (already folded to lower case), or null.
const Specifier* find_specifier(std::string_view name);

// "string", "character", "number" or "page precedence".
std::string_view kind_name(SpecifierKind kind);

// The value `style` holds for `spec`, written as a style file attribute
// that reads back to the same value: "..." with \n, \t, \\ and \" escapes
// for texts, '...' for characters (\\ and \' escaped), decimal for numbers.
// Empty for a language switch that was given no value: only leaving the
// specifier out states that.
std::string attribute_literal(const Specifier& spec, const StyleSettings& style);

// attribute_literal of the built-in default (empty for a language switch).
std::string default_literal(const Specifier& spec);

}  // namespace idxsort
