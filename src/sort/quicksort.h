// The sort routine: quicksort with a median of three down to partitions of
// fewer than four elements, then one insertion pass with a sentinel. The
// exact sequence of comparisons matters: it decides the comparison count
// and which of two duplicates gets the duplicate mark.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "driver/diagnostics.h"
#include "input/entry.h"
#include "sort/ordering.h"

namespace idxsort {

// Sorts a[0..n) ascending by `compare` (negative: first argument first).
// Implemented in quicksort_impl.h; instantiated for entries in quicksort.cpp.
template <class T, class Compare>
void sort_array(T* a, size_t n, Compare& compare);

// The sorting step of the run: "Sorting entries...", the sort, and
// "done (%d comparisons).\n".
void sort_entries(std::vector<IndexEntry*>& entry_array, EntryOrdering& ordering, Diagnostics& diag);

}  // namespace idxsort

#include "sort/quicksort_impl.h"
