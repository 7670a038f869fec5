#include "input/line_scanner.h"

#include <algorithm>

#include "base/message_format.h"
#include "order/characters.h"

namespace idxsort {

namespace {

constexpr size_t kKeywordMax = 64;
constexpr size_t kFirstArgumentMax = 1023;
constexpr size_t kSecondArgumentMax = 15;

bool plain_lines_possible(const StyleSettings& style, bool compress_blanks) {
  auto ordinary = [&](char c) { return !is_blank(c) && c != '\n' && c != '\r'; };
  if (compress_blanks || style.keyword.empty() || style.keyword.size() > kKeywordMax) return false;
  if (!ordinary(style.arg_open) || !ordinary(style.arg_close) || style.arg_open == style.arg_close) return false;
  for (char c : style.keyword) {
    if (!ordinary(c) || c == style.arg_open) return false;
  }
  return true;
}

}  // namespace

LineScanner::LineScanner(ByteReader& in, const StyleSettings& style, bool compress_blanks, LineSink& sink)
    : in_(in),
      style_(style),
      compress_blanks_(compress_blanks),
      sink_(sink),
      keyword_stops_({'\r', ' ', '\t', '\n', style.arg_open}),
      first_stops_({'\r', '\n', style.arg_open, style.arg_close}),
      page_stops_({'\r', ' ', '\t', '\n', style.arg_close}),
      plain_lines_(plain_lines_possible(style, compress_blanks)),
      key_scan_(first_stops_) {
  // Stops and special characters of keys, for plain lines.
  for (char c : {style_.level, style_.actual, style_.encap, style_.quote, style_.escape}) key_scan_.add(c);
  keyword_.reserve(kKeywordMax);
  first_.reserve(kFirstArgumentMax + 1);
  second_.reserve(kSecondArgumentMax + 1);
}

void LineScanner::step() {
  if (state_ == State::kBetweenEntries && plain_lines_ && take_plain_line()) return;
  int c = in_.get();
  if (c == ByteReader::kEof) {
    // The last line may lack its newline; it ends here like any other.
    at_eof_ = true;
    if (state_ != State::kBetweenEntries) end_line();
  } else if (is_blank(c)) {
    // Blanks between and around the parts of a line never count.
  } else if (c == '\n') {
    end_line();
  } else {
    on_character(c);
  }
}

// Takes at once a line of the plain form keyword{key}{page} and its line
// feed, when it lies whole in the read-ahead buffer and holds no blank
// outside the key and no carriage return: the commonest line, with exactly
// the effect that the scan character by character has on it. Any other
// line is left to that scan.
bool LineScanner::take_plain_line() {
  PlainLine line;
  if (!find_plain_line(in_.buffered(), line)) return false;
  ++counts_.read;
  ++line_;
  // The arguments lie in the buffer: it moves on only after the entry is
  // made.
  count_entry(sink_.entry(line.key, line.page, line_, line.plain_key));
  in_.skip(line.length);
  return true;
}

// Whether `buf` begins with a whole plain line; its parts go to `line`.
bool LineScanner::find_plain_line(std::string_view buf, PlainLine& line) const {
  const std::string& keyword = style_.keyword;
  size_t p = keyword.size();
  if (buf.size() <= p || buf.compare(0, p, keyword) != 0 || buf[p] != style_.arg_open) return false;
  size_t key_start = ++p;
  p = plain_key_end(buf, p, line.plain_key);
  if (p == std::string_view::npos || p - key_start > kFirstArgumentMax) return false;
  line.key = buf.substr(key_start, p - key_start);
  if (++p >= buf.size() || buf[p] != style_.arg_open) return false;
  size_t page_start = ++p;
  while (p < buf.size() && !page_stops_.contains(buf[p])) ++p;
  if (p >= buf.size() || buf[p] != style_.arg_close || p - page_start > kSecondArgumentMax) return false;
  line.page = buf.substr(page_start, p - page_start);
  if (++p >= buf.size() || buf[p] != '\n') return false;
  line.length = p + 1;
  return true;
}

// The position of the arg_close that ends a key argument begun at `from`
// (braces nest inside it), or npos when the key holds a line end or does
// not end within `buf`. Clears `plain_key` at a special character of keys.
size_t LineScanner::plain_key_end(std::string_view buf, size_t from, bool& plain_key) const {
  for (size_t p = from, depth = 0;; ++p) {
    p = key_scan_.find(buf, p);
    if (p >= buf.size()) return std::string_view::npos;
    if (buf[p] == style_.arg_open) {
      ++depth;
    } else if (buf[p] == style_.arg_close) {
      if (depth == 0) return p;
      --depth;
    } else if (first_stops_.contains(buf[p])) {
      return std::string_view::npos;  // a line end inside the key
    } else {
      plain_key = false;
    }
  }
}

// A line end (or the end of the file) in the current state.
void LineScanner::end_line() {
  ++line_;
  switch (state_) {
    case State::kBetweenEntries:
      return;
    case State::kInKeyword:
    case State::kAfterFirstArgument:
      reject("Missing arguments -- need two (premature LFD).\n");
      return;
    case State::kAfterSecondArgument:
      count_entry(sink_.entry(first_, second_, line_, /*plain_key=*/false));
      state_ = State::kBetweenEntries;
      return;
  }
}

// A character other than a blank or a line end.
void LineScanner::on_character(int c) {
  const char ch = static_cast<char>(c);
  switch (state_) {
    case State::kBetweenEntries:
      keyword_.assign(1, ch);
      ++counts_.read;
      state_ = State::kInKeyword;
      return;
    case State::kInKeyword:
      on_keyword_character(ch);
      return;
    case State::kAfterFirstArgument:
      on_character_after_first_argument(ch);
      return;
    case State::kAfterSecondArgument:
      // Anything but blanks after the page argument spoils the whole line.
      skip_and_reject(format_message("No closing delimiter for second argument (illegal character `%c').\n", {ch}));
      return;
  }
}

// The keyword goes on, or ends at arg_open where the key argument begins.
void LineScanner::on_keyword_character(char ch) {
  if (ch == style_.arg_open) {
    if (keyword_ != style_.keyword) {
      skip_and_reject(format_message("Unknown index keyword %s.\n", {keyword_}));
      return;
    }
    state_ = State::kAfterFirstArgument;
    if (!read_first_argument()) state_ = State::kBetweenEntries;
  } else if (keyword_.size() < kKeywordMax) {
    keyword_.push_back(ch);
    take_run(keyword_, keyword_stops_, kKeywordMax);
  } else {
    skip_and_reject(
        format_message("Index keyword %s too long (max %d).\n", {keyword_, static_cast<int64_t>(kKeywordMax)}));
  }
}

// After the key argument only the arg_open of the page argument may come.
void LineScanner::on_character_after_first_argument(char ch) {
  if (ch == style_.arg_open) {
    state_ = State::kAfterSecondArgument;
    if (!read_second_argument()) state_ = State::kBetweenEntries;
  } else {
    skip_and_reject(format_message("No opening delimiter for second argument (illegal char `%c').\n", {ch}));
  }
}

// Reads the key argument up to its matching arg_close; braces nest inside
// it, and neither quote nor escape protects them here. On failure the error
// has been reported and counted.
bool LineScanner::read_first_argument() {
  first_.clear();
  int depth = 0;
  int c = in_.get();
  if (compress_blanks_) {
    while (is_blank(c)) c = in_.get();
  }
  for (;; c = in_.get()) {
    if (c == ByteReader::kEof) {
      reject_cut_short(c, "Incomplete first argument (premature LFD).\n");
      return false;
    }
    const char ch = static_cast<char>(c);
    if (ch == style_.arg_open) {
      ++depth;
    } else if (ch == style_.arg_close) {
      if (depth == 0) {
        if (compress_blanks_ && !first_.empty() && first_.back() == ' ') first_.pop_back();
        return true;
      }
      --depth;
    } else if (c == '\n') {
      reject_cut_short(c, "Incomplete first argument (premature LFD).\n");
      return false;
    }
    // Everything else, nested braces included, is stored.
    if (!store_key_byte(ch)) return false;
  }
}

// Stores a byte of the key argument and the ordinary text after it; a
// byte beyond the limit rejects the line, whatever it is.
bool LineScanner::store_key_byte(char ch) {
  if (first_.size() == kFirstArgumentMax) {
    skip_and_reject(
        format_message("First argument too long (max %d).\n", {static_cast<int64_t>(kFirstArgumentMax + 1)}));
    return false;
  }
  first_.push_back(ch);
  take_run(first_, first_stops_, kFirstArgumentMax);
  return true;
}

// Reads the page argument up to the first arg_close, without blanks. A
// blank may only come before or after the page text.
bool LineScanner::read_second_argument() {
  second_.clear();
  bool blank_seen = false;
  int c = in_.get();
  while (is_blank(c)) c = in_.get();
  for (;; c = in_.get()) {
    if (c == ByteReader::kEof) {
      reject_cut_short(c, "Incomplete second argument (premature LFD).\n");
      return false;
    }
    const char ch = static_cast<char>(c);
    if (ch == style_.arg_close) return true;
    if (is_blank(c)) {
      blank_seen = true;
      continue;
    }
    if (c == '\n') {
      reject_cut_short(c, "Incomplete second argument (premature LFD).\n");
      return false;
    }
    if (!store_page_byte(ch, blank_seen)) return false;
  }
}

// Stores a byte of the page argument; after a blank inside the argument,
// or beyond the limit, it rejects the line.
bool LineScanner::store_page_byte(char ch, bool blank_seen) {
  if (blank_seen) {
    skip_and_reject("Illegal space within numerals in second argument.\n");
    return false;
  }
  if (second_.size() == kSecondArgumentMax) {
    skip_and_reject(
        format_message("Second argument too long (max %d).\n", {static_cast<int64_t>(kSecondArgumentMax + 1)}));
    return false;
  }
  second_.push_back(ch);
  return true;
}

}  // namespace idxsort
