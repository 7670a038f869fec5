// Page number analysis: a page argument read field by field.
//
// A field is an arabic number of up to 4 digits, a roman number in one
// letter case, or a single letter; fields are joined by the page
// compositor. Each field is stored as the base of its kind plus its value,
// so that page numbers of all kinds compare as plain numbers.
#include "input/page_number.h"

#include <cstdint>

#include "base/message_format.h"
#include "order/characters.h"

namespace idxsort {

namespace {

constexpr size_t kArabicDigitsMax = 4;
constexpr size_t kRomanLettersMax = 15;

// Value of a roman letter of the given case, or 0.
int roman_letter_value(char c, bool upper) {
  if (upper) {
    if (!is_upper(c)) return 0;
    c = to_lower(c);
  }
  switch (c) {
    case 'i':
      return 1;
    case 'v':
      return 5;
    case 'x':
      return 10;
    case 'l':
      return 50;
    case 'c':
      return 100;
    case 'd':
      return 500;
    case 'm':
      return 1000;
    default:
      return 0;
  }
}

class PageParser {
 public:
  PageParser(std::string_view text, const StyleSettings& style, PageNumber& out, std::string& error)
      : text_(text), compositor_(style.page_compositor), base_(style.page_kind_base), out_(out), error_(error) {}

  bool parse();

 private:
  // Whether the text from `pos` begins with the compositor. With an empty
  // compositor compound numbers are not recognised: nothing begins with it.
  bool at_compositor(size_t pos) const {
    return !compositor_.empty() && pos < text_.size() && text_[pos] == compositor_[0] &&
           text_.compare(pos, compositor_.size(), compositor_) == 0;
  }
  bool read_arabic(size_t start, int32_t& value, size_t& stop);
  bool read_roman(size_t start, bool upper, int32_t& value, size_t& stop);
  bool fail(std::string_view format, std::initializer_list<MessageArg> args) {
    error_ = format_message(format, args);
    return false;
  }

  std::string_view text_;
  std::string_view compositor_;
  const std::array<int32_t, kPageKinds>& base_;
  PageNumber& out_;
  std::string& error_;
};

// Digits up to the compositor or the end; at most 4. Reading stops after
// the fifth character, so a non-digit among the first five is reported
// before the length.
bool PageParser::read_arabic(size_t start, int32_t& value, size_t& stop) {
  std::string_view field = text_.substr(start);
  size_t i = 0;
  value = 0;
  while (i < field.size() && i <= kArabicDigitsMax && !at_compositor(start + i)) {
    if (!is_digit(field[i])) {
      return fail("Illegal Arabic digit: position %d in %s.\n", {static_cast<int64_t>(i + 1), field});
    }
    value = value * 10 + (field[i] - '0');
    ++i;
  }
  if (i > kArabicDigitsMax) {
    return fail("Arabic page number %s too big (max %d digits).\n", {field, static_cast<int64_t>(kArabicDigitsMax)});
  }
  stop = start + i;
  return true;
}

// Roman letters of one case up to the compositor or the end; at most 15.
// Any sequence of letters has a value: each letter is added, except that a
// letter directly before a larger one is subtracted from it (iv 4, but also
// iiii 4 and iix 10).
bool PageParser::read_roman(size_t start, bool upper, int32_t& value, size_t& stop) {
  std::string_view field = text_.substr(start);
  size_t i = 0;
  int32_t sum = 0;
  int32_t pending = 0;
  while (i < field.size() && i <= kRomanLettersMax && !at_compositor(start + i)) {
    int32_t v = roman_letter_value(field[i], upper);
    if (v == 0) return fail("Illegal Roman number: position %d in %s.\n", {static_cast<int64_t>(i + 1), field});
    if (pending == 0) {
      pending = v;
    } else if (pending >= v) {
      sum += pending;
      pending = v;
    } else {
      sum += v - pending;
      pending = 0;
    }
    ++i;
  }
  if (i > kRomanLettersMax) {
    return fail("Roman page number %s too big (max %d digits).\n", {field, static_cast<int64_t>(kRomanLettersMax + 1)});
  }
  value = sum + pending;
  stop = start + i;
  return true;
}

bool PageParser::parse() {
  out_ = PageNumber{};
  size_t start = 0;
  for (;;) {
    std::string_view field = text_.substr(start);
    if (field.empty()) return fail("Illegal page number %s.\n", {field});
    char c = field[0];
    // A single roman letter directly followed by the compositor is a letter
    // field (c-3 is the letter c, then 3); the upper-case I stays roman.
    bool single = at_compositor(start + 1);
    int kind;
    if (is_digit(c)) {
      kind = kArabic;
    } else if (roman_letter_value(c, false) && !single) {
      kind = kRomanLower;
    } else if (roman_letter_value(c, true) && (c == 'I' || !single)) {
      kind = kRomanUpper;
    } else if (is_lower(c)) {
      kind = kAlphaLower;
    } else if (is_upper(c)) {
      kind = kAlphaUpper;
    } else {
      return fail("Illegal page number %s.\n", {field});
    }

    int32_t value = 0;
    size_t stop = start + 1;
    if (kind == kArabic) {
      if (!read_arabic(start, value, stop)) return false;
    } else if (kind == kRomanLower || kind == kRomanUpper) {
      if (!read_roman(start, kind == kRomanUpper, value, stop)) return false;
    } else {
      value = kind == kAlphaLower ? c - 'a' : c - 'A';
    }

    if (out_.count == kMaxPageFields) {
      return fail("Page number %s has too many fields (max. %d).", {field, static_cast<int64_t>(kMaxPageFields)});
    }
    if (out_.count == 0) out_.type = kind;
    out_.fields[out_.count++] = base_[kind] + value;

    // A letter field is one character; anything after it that is not the
    // compositor is ignored (ab is the letter a).
    if (!at_compositor(stop)) return true;
    start = stop + compositor_.size();
  }
}

}  // namespace

bool parse_page_number(std::string_view text, const StyleSettings& style, PageNumber& out, std::string& error) {
  return PageParser(text, style, out, error).parse();
}

}  // namespace idxsort
