#include "output/line_writer.h"

namespace idxsort {

void LineWriter::append_piece(std::string_view piece, bool final) {
  // Every byte in the buffer counts one column, the newline that opens the
  // item string and the tabs of indent_space included. The delimiter that
  // will follow this piece does not count yet.
  int64_t measure = static_cast<int64_t>(piece.size() + line_.size()) + column_base_;
  bool do_break = measure > style_.line_max;

  if (!final) {
    if (do_break) {
      write(line_);
      write("\n");
      ++output_lines_;
      line_.assign(style_.indent_space);
      column_base_ = style_.indent_length;
    }
    line_.append(piece);
    line_.append(style_.delim_n);
    return;
  }

  // The final piece spends the buffer; the next item string or the
  // postamble ends the line.
  write(line_);
  if (do_break) {
    write("\n");
    ++output_lines_;
    write(style_.indent_space);
    column_base_ = style_.indent_length;
  }
  write(piece);
  write(style_.delim_t);
  line_.clear();
}

}  // namespace idxsort
