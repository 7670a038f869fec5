// Where the index writer's messages go: its progress items (one per entry
// written, drawing the dots) and its output warnings.
//
// A writer on the calling thread hands them straight to the diagnostics. A
// writer of one chunk of the index on another thread keeps them, in the
// order they happened, with output line numbers counted from the chunk's
// start; once the chunks before it are written, `replay` hands them to the
// diagnostics as the writer of the whole index would have, so the
// transcript, the dots and the lines kept for --strict come out the same.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"

namespace idxsort {

class OutputEvents {
 public:
  // Hands every event to `diag` at once; warnings name `output_name`.
  OutputEvents(Diagnostics& diag, std::string_view output_name) : diag_(&diag), output_name_(output_name) {}
  // Keeps every event for `replay`.
  OutputEvents() = default;

  // One entry was written (duplicates left out are not counted).
  void count_entry() {
    if (diag_ != nullptr) {
      diag_->count_progress_item(kDotPeriod);
    } else {
      ++entries_;
    }
  }
  // An output warning about the entry from `input_name` line `input_line`,
  // raised while `output_line` was the output's current line (counted from
  // the chunk's start when kept).
  void warning(std::string_view input_name, int64_t input_line, int64_t output_line, std::string_view text);

  // Hands the kept events to `diag` in their order: progress items and
  // warnings interleaved as they happened, the warnings naming
  // `output_name` and their output lines moved down by `line_offset` (the
  // lines written before the chunk).
  void replay(Diagnostics& diag, std::string_view output_name, int64_t line_offset) const;

  // Progress dots of the writer: one for the 1st, 1001st, 2001st ... entry.
  static constexpr int64_t kDotPeriod = 1000;

 private:
  struct KeptWarning {
    int64_t entries_before;  // entries counted in the chunk before it
    std::string_view input_name;
    int64_t input_line;
    int64_t output_line;
    std::string text;
  };

  Diagnostics* diag_ = nullptr;
  std::string_view output_name_;
  int64_t entries_ = 0;
  std::vector<KeptWarning> kept_;
};

}  // namespace idxsort
