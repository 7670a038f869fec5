#include "output/output_events.h"

namespace idxsort {

void OutputEvents::warning(std::string_view input_name, int64_t input_line, int64_t output_line,
                           std::string_view text) {
  if (diag_ != nullptr) {
    diag_->output_warning(input_name, input_line, output_name_, output_line, text);
    return;
  }
  kept_.push_back({entries_, input_name, input_line, output_line, std::string(text)});
}

void OutputEvents::replay(Diagnostics& diag, std::string_view output_name, int64_t line_offset) const {
  int64_t counted = 0;
  for (const KeptWarning& w : kept_) {
    // The entries written before the warning came first: their dots, and
    // the progress mark that makes the warning open a line of its own.
    diag.count_progress_items(w.entries_before - counted, kDotPeriod);
    counted = w.entries_before;
    diag.output_warning(w.input_name, w.input_line, output_name, w.output_line + line_offset, w.text);
  }
  diag.count_progress_items(entries_ - counted, kDotPeriod);
}

}  // namespace idxsort
