#include "base/diagnostics.h"

#include "base/message_format.h"

namespace idxsort {

void fatal_error(const std::string& message) { throw FatalError(message); }

void Diagnostics::announce(std::string_view text) {
  // A transcript on standard error already shows the text there, -q or not.
  if (verbose_ && transcript_ != &err_) {
    err_.write(text.data(), static_cast<std::streamsize>(text.size()));
    err_.flush();
  }
  transcript_only(text);
}

void Diagnostics::transcript_only(std::string_view text) {
  if (transcript_) transcript_->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void Diagnostics::progress_dots(int64_t count) {
  if (count <= 0) return;
  pending_newline_ = true;
  announce(std::string(static_cast<size_t>(count), '.'));
}

void Diagnostics::count_progress_items(int64_t count, int64_t period) {
  if (count <= 0) return;
  pending_newline_ = true;
  // A counter already past the period (left by a stage with a longer one)
  // never comes back to 0 on its own.
  if (progress_count_ >= period) {
    progress_count_ += count;
    return;
  }
  // The items that find the counter at 0 draw a dot: the first one after
  // the counter wraps, then every `period`-th.
  for (int64_t at = progress_count_ == 0 ? 0 : period - progress_count_; at < count; at += period) announce(".");
  progress_count_ = (progress_count_ + count) % period;
}

void Diagnostics::message_header(std::string_view header) {
  if (pending_newline_) {
    transcript_only("\n");
    pending_newline_ = false;
  }
  transcript_only(header);
}

void Diagnostics::keep_line(std::string_view file, int64_t line, std::string_view text) {
  if (!keeping_lines_) return;
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  message_lines_ += format_message("%s:%d: ", {file, line});
  for (char c : text) message_lines_ += c == '\n' ? ' ' : c;
  message_lines_ += '\n';
}

void Diagnostics::index_error(std::string_view input_name, int64_t line, std::string_view text) {
  message_header(format_message("!! Input index error (file = %s, line = %d):\n   -- ", {input_name, line}));
  transcript_only(text);
  keep_line(input_name, line, text);
}

void Diagnostics::style_error(std::string_view style_name, int64_t line, std::string_view text) {
  message_header(format_message("** Input style error (file = %s, line = %d):\n   -- ", {style_name, line}));
  transcript_only(text);
  keep_line(style_name, line, text);
}

void Diagnostics::output_warning(std::string_view input_name, int64_t input_line, std::string_view output_name,
                                 int64_t output_line, std::string_view text) {
  message_header(format_message("## Warning (input = %s, line = %d; output = %s, line = %d):\n   -- ",
                                {input_name, input_line, output_name, output_line}));
  transcript_only(text);
  keep_line(input_name, input_line, text);
}

}  // namespace idxsort
