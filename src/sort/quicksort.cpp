#include "sort/quicksort.h"

#include <cassert>
#include <cstdlib>
#include <new>

#include "base/message_format.h"
#include "sort/key_ranks.h"
#include "sort/language_order_keys.h"

namespace idxsort {

SortedEntries sort_entries(EntryStore& entries, EntryOrdering& ordering, Diagnostics& diag) {
  diag.announce("Sorting entries...");
  ordering.reset();
  diag.reset_progress();
  entries.end_reading();
  SortedEntries sorted;
  size_t n = entries.size();
  SortGuard guard = SortGuard::for_size(n);
  if (ordering.letter_ordering() && !ordering.language()) {
    sorted.allocate(sizeof(IndexEntry*) * n);  // NOLINT(bugprone-sizeof-expression): n entry pointers
    IndexEntry** array = sorted.array();
    size_t i = 0;
    entries.for_each_entry([&](IndexEntry& e) { array[i++] = &e; });
    sorted.size_ = n;
    sort_array(array, n, ordering, guard);
  } else {
    // Without blank skipping the order of keys is a total preorder: the
    // distinct keys are ranked once, and the sort moves compact records
    // whose comparison mostly reads one number. The sequence of
    // comparisons, and so their count and the duplicate marks, stays the
    // same: each result has the sign of the full comparison.
    // Ordered by language, with or without blank skipping, the keys are
    // ranked the same way, after their order keys.
    sorted.allocate(ranking_storage_size(entries));
    void* storage = sorted.storage_.get();
    if (const LanguageOrder* language = ordering.language()) {
      LanguageOrderKeys keys = language_order_keys(entries, *language, ordering.letter_ordering(), ordering.threads());
      sorted.sort_ranked(rank_entries(entries, keys.keys, storage), n, ordering, guard);
    } else {
      sorted.sort_ranked(rank_entries(entries, storage), n, ordering, guard);
    }
  }
  assert(guard.comparisons == ordering.comparison_count());
  diag.announce(format_message("done (%d comparisons).\n", {ordering.comparison_count()}));
  return sorted;
}

void SortedEntries::sort_ranked(RankedEntry* ranked, size_t n, EntryOrdering& ordering, SortGuard& guard) {
  assert(static_cast<void*>(ranked) == storage_.get());
  sort_array(ranked, n, ordering, guard);
  // The pointers take the place of the records they are taken from:
  // the i-th lies over records before the i-th.
  IndexEntry** pointers = array();
  for (size_t i = 0; i < n; ++i) {
    IndexEntry* e = ranked[i].entry();
    new (&pointers[i]) IndexEntry*(e);
  }
  size_ = n;
}

void SortedEntries::allocate(size_t bytes) {
  storage_.reset(std::malloc(bytes == 0 ? 1 : bytes));
  if (!storage_) throw std::bad_alloc();
}

}  // namespace idxsort
