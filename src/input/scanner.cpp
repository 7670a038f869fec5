// The raw index file scanner.
//
// A line reads keyword, first argument, second argument; with the default
// special characters \indexentry{key}{page}. The scanner reads the file one
// byte at a time through a small state machine, collects the two
// arguments, and at the end of every complete line hands them to
// make_entry (input/entry_maker.h). A malformed line is reported once as an index error, the rest of
// it is skipped and scanning resumes on the next line.
//
// Counting: every line whose first non-blank character is met begins an
// entry; each begun entry ends up exactly once either accepted or rejected.
// The scanner does all the counting, including for entries that the key or
// page analysis rejects: make_entry only reports why it refused an entry.
#include "input/scanner.h"

#include <algorithm>
#include <array>

#include "base/message_format.h"
#include "input/byte_set.h"
#include "input/entry_maker.h"
#include "order/characters.h"

namespace idxsort {

namespace {

constexpr size_t kKeywordMax = 64;
constexpr size_t kFirstArgumentMax = 1023;
constexpr size_t kSecondArgumentMax = 15;
constexpr int64_t kDotPeriod = 1000;

bool plain_lines_possible(const StyleSettings& style, bool compress_blanks) {
  auto ordinary = [&](char c) { return !is_blank(c) && c != '\n' && c != '\r'; };
  if (compress_blanks || style.keyword.empty() || style.keyword.size() > kKeywordMax) return false;
  if (!ordinary(style.arg_open) || !ordinary(style.arg_close) || style.arg_open == style.arg_close) return false;
  for (char c : style.keyword) {
    if (!ordinary(c) || c == style.arg_open) return false;
  }
  return true;
}

class Scanner {
 public:
  Scanner(const std::string* input_name, ByteReader& in, InputContext& ctx)
      : name_(input_name),
        in_(in),
        ctx_(ctx),
        style_(ctx.style),
        keyword_stops_({'\r', ' ', '\t', '\n', ctx.style.arg_open}),
        first_stops_({'\r', '\n', ctx.style.arg_open, ctx.style.arg_close}),
        page_stops_({'\r', ' ', '\t', '\n', ctx.style.arg_close}),
        plain_lines_(plain_lines_possible(ctx.style, ctx.compress_blanks)),
        maker_(ctx),
        key_scan_(first_stops_) {
    // Stops and special characters of keys, for plain lines.
    for (char c : {style_.level, style_.actual, style_.encap, style_.quote, style_.escape}) key_scan_.add(c);
    keyword_.reserve(kKeywordMax);
    first_.reserve(kFirstArgumentMax + 1);
    second_.reserve(kSecondArgumentMax + 1);
  }

  ScanCounts run();

 private:
  enum class State { kBetweenEntries, kInKeyword, kAfterFirstArgument, kAfterSecondArgument };

  // The parts of a plain line at the start of the read-ahead buffer.
  struct PlainLine {
    std::string_view key;
    std::string_view page;
    size_t length = 0;      // its bytes, the line feed included
    bool plain_key = true;  // no character of the key needs the field splitter
  };

  bool take_plain_line();
  bool find_plain_line(std::string_view buf, PlainLine& line) const;
  size_t plain_key_end(std::string_view buf, size_t from, bool& plain_key) const;
  void end_line();
  // Counts the entry of the line just ended: accepted by make_entry (`made`)
  // or rejected by it.
  void count_entry(bool made) {
    if (made) {
      ctx_.diag.count_progress_item(kDotPeriod);
    } else {
      ++counts_.rejected;
    }
  }
  void on_character(int c);
  void on_keyword_character(char ch);
  void on_character_after_first_argument(char ch);
  bool read_first_argument();
  bool store_key_byte(char ch);
  bool read_second_argument();
  bool store_page_byte(char ch, bool blank_seen);

  // Reads up to and including the next newline, or to the end of the file.
  void skip_rest_of_line() {
    int c;
    do c = in_.get();
    while (c != '\n' && c != ByteReader::kEof);
    if (c == ByteReader::kEof) at_eof_ = true;
  }
  // Appends to `dest` the buffered bytes up to the first one in `stops`
  // (which holds the carriage return), without passing `max` bytes in
  // `dest`: ordinary text needs no step of the state machine.
  void take_run(std::string& dest, const ByteSet& stops, size_t max) {
    std::string_view buf = in_.buffered();
    buf = buf.substr(0, std::min(buf.size(), max - dest.size()));
    size_t n = stops.find(buf);
    dest.append(buf.data(), n);
    in_.skip(n);
  }

  // Rejects the entry of the line that has just ended (line count already
  // advanced past it).
  void reject(std::string_view text) {
    ctx_.diag.index_error(*name_, line_, text);
    ++counts_.rejected;
    state_ = State::kBetweenEntries;
  }
  // Rejects the line that a line end or the end of the file `c` has cut
  // short inside an argument.
  void reject_cut_short(int c, std::string_view text) {
    if (c == ByteReader::kEof) at_eof_ = true;
    ++line_;
    reject(text);
  }
  // Rejects the current line after skipping what is left of it.
  void skip_and_reject(std::string_view text) {
    skip_rest_of_line();
    ++line_;
    reject(text);
  }

  const std::string* name_;
  ByteReader& in_;
  InputContext& ctx_;
  const StyleSettings& style_;

  State state_ = State::kBetweenEntries;
  int64_t line_ = 0;  // line ends met so far
  bool at_eof_ = false;
  ScanCounts counts_;
  // Bytes that end a run of ordinary text in the keyword and in the first
  // argument.
  const ByteSet keyword_stops_;
  const ByteSet first_stops_;
  const ByteSet page_stops_;
  // Whether plain lines may be taken at once: the keyword could stand in
  // a line as it is, and the delimiters are no blanks or line ends.
  const bool plain_lines_;
  std::string keyword_;
  std::string first_;
  std::string second_;
  EntryMaker maker_;
  ByteSet key_scan_;
};

ScanCounts Scanner::run() {
  ctx_.diag.announce(format_message("Scanning input file %s...", {*name_}));
  ctx_.diag.reset_progress();
  while (!at_eof_) {
    if (state_ == State::kBetweenEntries && plain_lines_ && take_plain_line()) continue;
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
  ctx_.entries.finish_pending_keys();
  ctx_.diag.announce(
      format_message("done (%d %s, %d %s).\n", {counts_.accepted(), "entries accepted", counts_.rejected, "rejected"}));
  return counts_;
}

// Takes at once a line of the plain form keyword{key}{page} and its line
// feed, when it lies whole in the read-ahead buffer and holds no blank
// outside the key and no carriage return: the commonest line, with exactly
// the effect that the scan character by character has on it. Any other
// line is left to that scan.
bool Scanner::take_plain_line() {
  PlainLine line;
  if (!find_plain_line(in_.buffered(), line)) return false;
  ++counts_.read;
  ++line_;
  // The arguments lie in the buffer: it moves on only after the entry is
  // made.
  count_entry(maker_.make_entry(line.key, line.page, name_, line_, line.plain_key));
  in_.skip(line.length);
  return true;
}

// Whether `buf` begins with a whole plain line; its parts go to `line`.
bool Scanner::find_plain_line(std::string_view buf, PlainLine& line) const {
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
size_t Scanner::plain_key_end(std::string_view buf, size_t from, bool& plain_key) const {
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
void Scanner::end_line() {
  ++line_;
  switch (state_) {
    case State::kBetweenEntries:
      return;
    case State::kInKeyword:
    case State::kAfterFirstArgument:
      reject("Missing arguments -- need two (premature LFD).\n");
      return;
    case State::kAfterSecondArgument:
      count_entry(maker_.make_entry(first_, second_, name_, line_, /*plain_key=*/false));
      state_ = State::kBetweenEntries;
      return;
  }
}

// A character other than a blank or a line end.
void Scanner::on_character(int c) {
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
void Scanner::on_keyword_character(char ch) {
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
void Scanner::on_character_after_first_argument(char ch) {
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
bool Scanner::read_first_argument() {
  first_.clear();
  int depth = 0;
  int c = in_.get();
  if (ctx_.compress_blanks) {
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
        if (ctx_.compress_blanks && !first_.empty() && first_.back() == ' ') first_.pop_back();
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
bool Scanner::store_key_byte(char ch) {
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
bool Scanner::read_second_argument() {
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
bool Scanner::store_page_byte(char ch, bool blank_seen) {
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

}  // namespace

ScanCounts scan_index_file(const std::string* input_name, ByteReader& in, InputContext& ctx) {
  return Scanner(input_name, in, ctx).run();
}

}  // namespace idxsort
