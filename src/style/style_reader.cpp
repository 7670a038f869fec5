#include "style/style_reader.h"

#include <string>

#include "base/message_format.h"
#include "order/characters.h"
#include "style/page_precedence.h"
#include "style/specifiers.h"

namespace idxsort {

namespace {

constexpr int kEof = ByteReader::kEof;

// A specifier name holds at most this many characters; one more ends the
// reading of the file.
constexpr size_t kNameMax = 63;
// Capacities as the messages name them (the terminator included).
constexpr int kNameCapacity = 64;
constexpr int kStringCapacity = 144;

// Numbers are 16-bit in a style file; anything beyond is not a number.
constexpr int64_t kNumberMin = -32768;
constexpr int64_t kNumberMax = 32767;

// White space as a formatted number read skips it.
bool is_number_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One reading of one style file. `line_` counts the line ends read so far,
// wherever they are read, and is the line every error names.
class StyleReader {
 public:
  StyleReader(std::string_view style_name, ByteReader& in, StyleSettings& style, Diagnostics& diag)
      : style_name_(style_name), in_(in), style_(style), diag_(diag) {}

  void run();

 private:
  // Byte level: the next byte or kEof, with one byte of push-back for the
  // number reader. Once the end is met it stays met.
  int get();
  void unget(int c) {
    pushed_ = c;
    has_pushed_ = true;
  }
  // The next byte, a newline counted as the end of a line.
  int get_counted() {
    int c = get();
    if (c == '\n') ++line_;
    return c;
  }
  // The next byte that is neither a blank nor a newline; newlines passed are
  // counted.
  int skip_blanks_and_newlines();
  // The next byte that is not white space as a formatted number read skips
  // it; newlines passed are counted.
  int skip_number_space();
  // Everything up to and including the next newline, or to the end; the
  // line counts as ended either way.
  void skip_rest_of_line();

  // The name of the next specifier: 1 for a name, -1 for a name ended by
  // the end of the file (reported), 0 when no specifier follows (end of
  // file, or a name too long, reported).
  int read_specifier(std::string& name);
  void read_attribute(const Specifier& spec, std::string_view name);
  // How a string or character attribute begins: with its opening
  // `delimiter`, with a comment (the rest of the line is skipped and the
  // setting stays), or with anything else (reported).
  enum class Opening { kDelimiter, kComment, kRejected };
  Opening open_attribute(char delimiter);
  // Each returns whether the setting stays valid: false after a reported
  // error, which leaves the setting as it was.
  bool read_string_attribute(std::string& setting);
  bool read_quoted_text(std::string& text);
  bool read_char_attribute(char& setting);
  bool read_quoted_char(char& setting);
  void read_number_attribute(const Specifier& spec, std::string_view name);
  // A signed decimal number in 16-bit range; false (nothing stored) when no
  // digit follows or the value is out of range.
  bool read_number(int64_t& value);
  void set_page_precedence();
  void skip_unknown_attribute(std::string_view name);
  // The key reader could not tell a quoted escape from an escaped quote:
  // equal ones are reported and both get their defaults back.
  void check_quote_and_escape();

  // Reports a style error at the current line and drops the attribute.
  void reject(std::string_view text);

  std::string_view style_name_;
  ByteReader& in_;
  StyleSettings& style_;
  Diagnostics& diag_;

  int pushed_ = kEof;
  bool has_pushed_ = false;
  bool at_end_ = false;

  int64_t line_ = 0;
  int64_t attributes_read_ = 0;
  int64_t attributes_ignored_ = 0;
  bool attribute_ok_ = false;
};

int StyleReader::get() {
  if (has_pushed_) {
    has_pushed_ = false;
    return pushed_;
  }
  if (at_end_) return kEof;
  int c = in_.get();
  if (c == kEof) at_end_ = true;
  return c;
}

int StyleReader::skip_blanks_and_newlines() {
  int c = get();
  while (is_blank_or_newline(c)) {
    if (c == '\n') ++line_;
    c = get();
  }
  return c;
}

int StyleReader::skip_number_space() {
  int c = get();
  while (is_number_space(c)) {
    if (c == '\n') ++line_;
    c = get();
  }
  return c;
}

void StyleReader::skip_rest_of_line() {
  int c = get();
  while (c != '\n' && c != kEof) c = get();
  ++line_;
}

void StyleReader::reject(std::string_view text) {
  diag_.style_error(style_name_, line_, text);
  ++attributes_ignored_;
  attribute_ok_ = false;
}

void StyleReader::run() {
  diag_.announce(format_message("Scanning style file %s", {style_name_}));
  std::string name;
  for (;;) {
    int found = read_specifier(name);
    if (found == 0) break;
    ++attributes_read_;
    // A name ended by the end of the file has been reported; nothing follows.
    if (found < 0) break;
    attribute_ok_ = true;
    const Specifier* spec = find_specifier(name);
    if (spec) {
      read_attribute(*spec, name);
    } else {
      skip_unknown_attribute(name);
    }
    if (attribute_ok_) diag_.progress_dot();
  }
  check_quote_and_escape();
  diag_.announce(format_message("done (%d %s, %d %s).\n", {attributes_read_ - attributes_ignored_,
                                                           "attributes redefined", attributes_ignored_, "ignored"}));
}

void StyleReader::check_quote_and_escape() {
  if (style_.quote != style_.escape) return;
  reject(format_message("Quote and escape symbols must be distinct (both `%c' now).\n", {style_.quote}));
  style_.quote = '"';
  style_.escape = '\\';
}

int StyleReader::read_specifier(std::string& name) {
  int c = skip_blanks_and_newlines();
  while (c == '%') {
    skip_rest_of_line();
    c = skip_blanks_and_newlines();
  }
  if (c == kEof) return 0;
  name.clear();
  while (!is_blank_or_newline(c) && c != kEof) {
    if (name.size() == kNameMax) {
      // Counted as read as well as ignored, so that the summary never
      // reports a negative number of redefined attributes.
      ++attributes_read_;
      reject(format_message("Specifier %s too long (max %d).\n", {name, kNameCapacity}));
      return 0;
    }
    name.push_back(to_lower(static_cast<char>(c)));
    c = get();
  }
  if (c == kEof) {
    reject(format_message("No attribute for specifier %s (premature EOF)\n", {name}));
    return -1;
  }
  if (c == '\n') ++line_;
  return 1;
}

void StyleReader::read_attribute(const Specifier& spec, std::string_view name) {
  switch (spec.kind) {
    case SpecifierKind::kString:
      read_string_attribute(spec.text(style_));
      // Recomputed after a failed read too: the count then stays as it was.
      if (spec.refresh_lines) spec.refresh_lines(style_);
      break;
    case SpecifierKind::kPrecedence:
      // After a failed read the setting holds a text that was checked when
      // it was read: checking it again could only repeat that error, and a
      // specifier counts at most once as ignored.
      if (read_string_attribute(spec.text(style_))) set_page_precedence();
      break;
    case SpecifierKind::kChar:
      read_char_attribute(spec.character(style_));
      break;
    case SpecifierKind::kNumber:
      read_number_attribute(spec, name);
      break;
  }
}

StyleReader::Opening StyleReader::open_attribute(char delimiter) {
  int c = skip_blanks_and_newlines();
  if (c == '%') {
    skip_rest_of_line();
    return Opening::kComment;
  }
  if (c != delimiter) {
    skip_rest_of_line();
    reject("No opening delimiter.\n");
    return Opening::kRejected;
  }
  return Opening::kDelimiter;
}

bool StyleReader::read_string_attribute(std::string& setting) {
  Opening opening = open_attribute('"');
  if (opening != Opening::kDelimiter) return opening == Opening::kComment;
  // Collected apart and copied only when complete, so a rejected text never
  // reaches the setting.
  std::string text;
  if (!read_quoted_text(text)) return false;
  setting = std::move(text);
  return true;
}

// The text after the opening quote, up to the closing one: a backslash
// takes the next byte as it is, \n and \t standing for a newline and a tab.
bool StyleReader::read_quoted_text(std::string& text) {
  for (;;) {
    int c = get_counted();
    if (c == '"') return true;
    if (c == '\\') {
      c = get_counted();
      if (c == 'n') c = '\n';
      if (c == 't') c = '\t';
    }
    if (c == kEof) {
      reject(format_message("No closing delimiter in %s.\n", {text}));
      return false;
    }
    if (text.size() == kStyleStringMax) {
      skip_rest_of_line();
      reject(format_message("Attribute string %s too long (max %d).\n", {text, kStringCapacity}));
      return false;
    }
    text.push_back(static_cast<char>(c));
  }
}

bool StyleReader::read_char_attribute(char& setting) {
  Opening opening = open_attribute('\'');
  if (opening != Opening::kDelimiter) return opening == Opening::kComment;
  return read_quoted_char(setting);
}

// The character after the opening quote, and the closing quote.
bool StyleReader::read_quoted_char(char& setting) {
  int x = get_counted();
  if (x == kEof || x == '\n') {
    reject("No character (premature EOF).\n");
    return false;
  }
  if (x == '\'') {
    skip_rest_of_line();
    reject("Premature closing delimiter.\n");
    return false;
  }
  // The character after a backslash is taken as it is, whatever it is.
  if (x == '\\') x = get_counted();
  // Whatever follows here is read as the next specifier.
  int close = get_counted();
  if (close != '\'' || x == kEof) {
    reject("No closing delimiter or too many letters.\n");
    return false;
  }
  setting = static_cast<char>(x);
  return true;
}

bool StyleReader::read_number(int64_t& value) {
  int c = skip_number_space();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = get();
  }
  if (!is_digit(c)) {
    unget(c);
    return false;
  }
  // Every digit is read; past the 16-bit range the value only has to stay
  // out of it.
  int64_t magnitude = 0;
  for (; is_digit(c); c = get()) {
    if (magnitude <= kNumberMax + 1) magnitude = magnitude * 10 + (c - '0');
  }
  unget(c);
  int64_t number = negative ? -magnitude : magnitude;
  if (number < kNumberMin || number > kNumberMax) return false;
  value = number;
  return true;
}

void StyleReader::read_number_attribute(const Specifier& spec, std::string_view name) {
  int64_t number = 0;
  if (!read_number(number)) {
    skip_rest_of_line();
    reject(format_message("Number expected for specifier %s.\n", {name}));
    return;
  }
  switch (spec.range) {
    case NumberRange::kAny:
      break;
    case NumberRange::kPositive:
      if (number <= 0) {
        reject(format_message("%s must be positive (got %d)", {spec.name, number}));
        return;
      }
      break;
    case NumberRange::kNonnegative:
      if (number < 0) {
        reject(format_message("%s must be nonnegative (got %d)", {spec.name, number}));
        return;
      }
      break;
  }
  spec.number(style_) = static_cast<int>(number);
}

// Checks the precedence text just read into the setting (it is called only
// after a successful read); a valid one replaces the bases of all page
// kinds. An empty text is valid but names no kind, and the bases stay.
void StyleReader::set_page_precedence() {
  std::string error = check_page_precedence(style_.page_precedence);
  if (!error.empty()) {
    skip_rest_of_line();
    reject(error);
    return;
  }
  if (!style_.page_precedence.empty()) style_.page_kind_base = page_kind_bases(style_.page_precedence);
}

// The token that would have been the attribute goes with the rest of its line.
void StyleReader::skip_unknown_attribute(std::string_view name) {
  skip_blanks_and_newlines();
  skip_rest_of_line();
  reject(format_message("Unknown specifier %s.\n", {name}));
}

}  // namespace

void read_style_file(std::string_view style_name, ByteReader& in, StyleSettings& style, Diagnostics& diag) {
  StyleReader(style_name, in, style, diag).run();
}

}  // namespace idxsort
