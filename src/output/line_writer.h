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
#include <vector>

#include "style/settings.h"

namespace idxsort {

class LineWriter {
 public:
  LineWriter(const StyleSettings& style, std::ostream& out) : style_(style), out_(&out) {}
  // Gathers everything written in memory, for `take_gathered`.
  explicit LineWriter(const StyleSettings& style) : style_(style) {}

  // Writes `text` as it stands and adds `newlines` to the line count (the
  // newline count kept beside a style string, or 0 for uncounted text).
  void emit(std::string_view text, int64_t newlines = 0) {
    write(text);
    output_lines_ += newlines;
  }

  // Writes the blocks of text gathered by another writer, holding
  // `newlines` counted lines, to the stream after everything written so
  // far.
  void emit_gathered(const std::vector<std::string>& blocks, int64_t newlines) {
    flush();
    for (const std::string& block : blocks) out_->write(block.data(), static_cast<std::streamsize>(block.size()));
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
  // Hands everything written so far to the stream, or to the blocks
  // gathered when there is none.
  void flush() {
    if (out_ == nullptr) {
      if (pending_.empty()) return;
      gathered_.push_back(std::move(pending_));
      // A block ends past kOutputBlock by the last text written, mostly a
      // little.
      pending_ = std::string();
      pending_.reserve(kOutputBlock + kOutputBlock / 8);
      return;
    }
    out_->write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }
  ~LineWriter() { flush(); }
  // Everything written, when gathered in memory: blocks of text in order.
  std::vector<std::string> take_gathered() {
    flush();
    return std::move(gathered_);
  }
  std::string_view line() const { return line_; }
  int64_t column_base() const { return column_base_; }

 private:
  // Output is gathered in a block and handed to the stream a block at a
  // time: an index writes several short texts per entry.
  // Gathered in memory, the text is kept in such blocks too: a chunk's
  // text is never copied to grow, nor held in more room than it needs.
  void write(std::string_view text) {
    pending_.append(text);
    if (pending_.size() >= kOutputBlock) flush();
  }
  static constexpr size_t kOutputBlock = 1 << 16;
  std::string pending_;
  std::vector<std::string> gathered_;

  const StyleSettings& style_;
  std::ostream* out_ = nullptr;
  std::string line_;
  int64_t column_base_ = 0;
  int64_t output_lines_ = 0;
};

}  // namespace idxsort
