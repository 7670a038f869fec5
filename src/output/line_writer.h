// Line assembly: the output line that carries an item's key and its page
// list, broken between pieces when it would grow past `line_max`.
//
// The writer owns the line buffer and the output line count for the whole
// run, or for one chunk of the index. Every text reaches the output
// literally through `out.write`, or is gathered in memory for a chunk.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "style/settings.h"

namespace idxsort {

class LineWriter {
 public:
  LineWriter(const StyleSettings& style, std::ostream& out) : style_(style), out_(&out) {}
  // Gathers everything written in memory, for `gathered`.
  explicit LineWriter(const StyleSettings& style) : style_(style) {}

  // Writes `text` as it stands and adds `newlines` to the line count (the
  // newline count kept beside a style string, or 0 for uncounted text).
  void emit(std::string_view text, int64_t newlines = 0) {
    write(text);
    output_lines_ += newlines;
  }

  // Writes text gathered by another writer, holding `newlines` counted
  // lines, to the stream after everything written so far.
  void emit_gathered(std::string_view text, int64_t newlines) {
    flush();
    out_->write(text.data(), static_cast<std::streamsize>(text.size()));
    output_lines_ += newlines;
  }

  // Starts a new line buffer with `item_string` and `key`, adding the item
  // string's newline count. The buffer's storage is reused.
  void start_line(std::string_view item_string, int64_t newlines, std::string_view key) {
    line_.assign(item_string);
    line_.append(key);
    output_lines_ += newlines;
  }
  // Appends uncounted text (the level delimiter) to the line buffer.
  void append(std::string_view text) { line_.append(text); }
  // Writes the line buffer as it stands, without any check or delimiter.
  void write_line() { write(line_); }
  // Width assumed in front of the buffer: 0 on an item's first line.
  void set_column_base(int64_t column_base) { column_base_ = column_base; }

  // Adds one piece of a page list. A non-final piece is followed by
  // `delim_n` in the buffer; the final piece writes the whole line out,
  // followed by `delim_t`. The line is broken before the piece when the
  // piece, the buffer and the column base together exceed `line_max`; the
  // continuation starts with `indent_space`.
  void append_piece(std::string_view piece, bool final);

  int64_t output_lines() const { return output_lines_; }
  // Hands everything written so far to the stream (when there is one).
  void flush() {
    if (out_ == nullptr) return;
    out_->write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
  ~LineWriter() { flush(); }
  // Everything written, when gathered in memory.
  std::string& gathered() { return pending_; }
  std::string_view line() const { return line_; }
  int64_t column_base() const { return column_base_; }

 private:
  // Output is gathered in a block and handed to the stream a block at a
  // time: an index writes several short texts per entry.
  void write(std::string_view text) {
    pending_.append(text);
    if (out_ != nullptr && pending_.size() >= kOutputBlock) flush();
  }
  static constexpr size_t kOutputBlock = 1 << 16;
  std::string pending_;

  const StyleSettings& style_;
  std::ostream* out_ = nullptr;
  std::string line_;
  int64_t column_base_ = 0;
  int64_t output_lines_ = 0;
};

}  // namespace idxsort
