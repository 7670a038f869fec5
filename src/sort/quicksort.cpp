#include "sort/quicksort.h"

#include "driver/message_format.h"

namespace idxsort {

void sort_entries(std::vector<IndexEntry*>& entry_array, EntryOrdering& ordering, Diagnostics& diag) {
  diag.announce("Sorting entries...");
  ordering.reset();
  diag.reset_progress();
  sort_array(entry_array.data(), entry_array.size(), ordering);
  diag.announce(format_message("done (%d comparisons).\n", {ordering.comparison_count()}));
}

}  // namespace idxsort
