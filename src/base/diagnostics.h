// Diagnostics: the transcript, standard error and the progress line.
//
// Every message of a run goes through one Diagnostics object owned by the
// run driver. Progress texts (`announce`) go to standard error when the run
// is verbose and always to the transcript; faults found in the input go to
// the transcript only, each after a fixed header naming file and line.
// `pending_newline` keeps the transcript readable: it is set by every
// progress item, and the next error header first ends the open line.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace idxsort {

// Thrown by `fatal_error`; the run driver catches it at the top, writes the
// message and the usage line to standard error and exits with status 1.
class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message) : std::runtime_error(message) {}
};

// Ends the run with `message` (already formatted). Never returns.
[[noreturn]] void fatal_error(const std::string& message);

class Diagnostics {
 public:
  // `err` is standard error (or a stand-in in tests).
  explicit Diagnostics(std::ostream& err) : err_(err) {}

  void set_verbose(bool verbose) { verbose_ = verbose; }
  bool verbose() const { return verbose_; }
  // The transcript stream; until it is set, transcript texts are dropped.
  void set_transcript(std::ostream* transcript) { transcript_ = transcript; }

  // Writes `text` to standard error (flushed) when verbose, then to the
  // transcript. Nothing is added. When the transcript is standard error
  // itself, the text is written there once, verbose or not.
  void announce(std::string_view text);

  // Writes `text` to the transcript only, without header; `pending_newline`
  // is left as it is.
  void transcript_only(std::string_view text);

  // The three message families. Each ends an open progress line first
  // (when `pending_newline` is set), then writes its header and `text`.
  void index_error(std::string_view input_name, int64_t line, std::string_view text);
  void style_error(std::string_view style_name, int64_t line, std::string_view text);
  void output_warning(std::string_view input_name, int64_t input_line, std::string_view output_name,
                      int64_t output_line, std::string_view text);

  // Progress line of a stage that counts items with spaced dots (scanner,
  // sort, output): sets `pending_newline`; writes "." when the counter was 0
  // before counting; the counter goes back to 0 on reaching `period`.
  void reset_progress() { progress_count_ = 0; }
  void count_progress_item(int64_t period) {
    pending_newline_ = true;
    if (progress_count_++ == 0) announce(".");
    if (progress_count_ == period) progress_count_ = 0;
  }
  // The same as `count` calls of count_progress_item(period), in one step.
  void count_progress_items(int64_t count, int64_t period);
  // Progress of the style file reader: one dot for every accepted attribute.
  void progress_dot() {
    pending_newline_ = true;
    announce(".");
  }
  // `count` of them at once, in one write.
  void progress_dots(int64_t count);

  bool pending_newline() const { return pending_newline_; }
  void set_pending_newline() { pending_newline_ = true; }

  // From now on every message of the three families is also kept as one
  // line "FILE:LINE: TEXT\n": the file and line of its header (for an
  // output warning, those of the input), then its text with the final
  // newline dropped and every other newline made a blank.
  void keep_message_lines() { keeping_lines_ = true; }
  // The lines kept, in the order the messages were written.
  const std::string& message_lines() const { return message_lines_; }

 private:
  void message_header(std::string_view header);
  void keep_line(std::string_view file, int64_t line, std::string_view text);

  std::ostream& err_;
  std::ostream* transcript_ = nullptr;
  bool verbose_ = true;
  bool pending_newline_ = true;  // set at start: the first error gets its blank line
  int64_t progress_count_ = 0;
  bool keeping_lines_ = false;
  std::string message_lines_;
};

}  // namespace idxsort
