// The scan of raw index lines: keyword, first argument, second argument,
// one entry per line.
//
// A line reads keyword, first argument, second argument; with the default
// special characters \indexentry{key}{page}. The scanner reads one byte at
// a time through a small state machine, collects the two arguments, and at
// the end of every complete line hands them to its sink. A malformed line
// is reported once as an index error, the rest of it is skipped and
// scanning resumes on the next line.
//
// Every line end leaves the scanner as it was at the start of the input,
// but for its counts: lines are scanned one by one, and the lines of a file
// may as well be scanned in parts, each by a scanner of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "input/byte_set.h"
#include "input/scanner.h"
#include "style/settings.h"

namespace idxsort {

// Where the scan of lines sends what it finds. Lines are numbered as the
// scanner counts them: the line ends met so far, the line just ended
// included.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // An index error that rejects the entry of `line`.
  virtual void index_error(int64_t line, std::string_view text) = 0;
  // The two arguments of the complete line `line`: true when they made an
  // entry, false when it was rejected, after an index_error for it.
  // `plain_key` as for EntryAnalyser::analyse.
  virtual bool entry(std::string_view first_argument, std::string_view second_argument, int64_t line,
                     bool plain_key) = 0;
};

class LineScanner {
 public:
  LineScanner(ByteReader& in, const StyleSettings& style, bool compress_blanks, LineSink& sink);
  LineScanner(const LineScanner&) = delete;
  LineScanner& operator=(const LineScanner&) = delete;

  // Scans every line to the end of the input.
  void scan_all() {
    while (!at_eof_) step();
  }
  // Scans to the end of the next line, or of the input; false once the
  // input has ended.
  bool scan_line() {
    for (int64_t start = line_; !at_eof_ && line_ == start;) step();
    return !at_eof_;
  }

  // The line ends met so far, and the entries begun and rejected.
  int64_t lines() const { return line_; }
  const ScanCounts& counts() const { return counts_; }

 private:
  enum class State { kBetweenEntries, kInKeyword, kAfterFirstArgument, kAfterSecondArgument };

  // The parts of a plain line at the start of the read-ahead buffer.
  struct PlainLine {
    std::string_view key;
    std::string_view page;
    size_t length = 0;      // its bytes, the line feed included
    bool plain_key = true;  // no character of the key needs the field splitter
  };

  // One step: a plain line taken at once, or one byte.
  void step();
  bool take_plain_line();
  bool find_plain_line(std::string_view buf, PlainLine& line) const;
  size_t plain_key_end(std::string_view buf, size_t from, bool& plain_key) const;
  void end_line();
  void on_character(int c);
  void on_keyword_character(char ch);
  void on_character_after_first_argument(char ch);
  bool read_first_argument();
  bool store_key_byte(char ch);
  bool read_second_argument();
  bool store_page_byte(char ch, bool blank_seen);

  // Counts the entry that the sink refused.
  void count_entry(bool made) {
    if (!made) ++counts_.rejected;
  }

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
    sink_.index_error(line_, text);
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

  ByteReader& in_;
  const StyleSettings& style_;
  const bool compress_blanks_;
  LineSink& sink_;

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
  ByteSet key_scan_;
};

}  // namespace idxsort
