#include "sort/quicksort.h"

#include "driver/message_format.h"
#include "sort/key_ranks.h"

namespace idxsort {

void sort_entries(std::vector<IndexEntry*>& entry_array, EntryOrdering& ordering, Diagnostics& diag) {
  diag.announce("Sorting entries...");
  ordering.reset();
  diag.reset_progress();
  if (ordering.letter_ordering()) {
    for (IndexEntry* entry : entry_array) prepare_for_ordering(*entry);
    sort_array(entry_array.data(), entry_array.size(), ordering);
  } else {
    // Without blank skipping the order of keys is a total preorder: the
    // distinct keys are ranked once, and the sort moves compact records
    // whose comparison mostly reads one number. The sequence of
    // comparisons, and so their count and the duplicate marks, stays the
    // same: each result has the sign of the full comparison.
    std::vector<RankedEntry> ranked;
    {
      std::vector<uint32_t> rank = rank_key_groups(entry_array);
      ranked.resize(entry_array.size());
      for (size_t i = 0; i < ranked.size(); ++i) {
        IndexEntry* e = entry_array[i];
        ranked[i] = RankedEntry(rank[e->key_group], e->page_fields()[0], e);
      }
    }
    sort_array(ranked.data(), ranked.size(), ordering);
    for (size_t i = 0; i < ranked.size(); ++i) entry_array[i] = ranked[i].entry;
  }
  diag.announce(format_message("done (%d comparisons).\n", {ordering.comparison_count()}));
}

}  // namespace idxsort
