// The sort routine: quicksort with a median of three down to partitions of
// fewer than four elements, then one insertion pass with a sentinel. The
// exact sequence of comparisons matters: it decides the comparison count
// and which of two duplicates gets the duplicate mark.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "input/entry_store.h"
#include "input/shown_keys.h"
#include "sort/ordering.h"
#include "sort/ranked_entry.h"

namespace idxsort {

// The guard against quadratic partitioning. Many elements equal to a
// pivot make each partition step split off only one element; once more
// than `budget` comparisons have been made, every partition about to be
// split is merge-sorted instead. The state is one small value so that a
// sort of part of the array can start from the count made before it.
struct SortGuard {
  // The budget of a sort of n elements: 8 * n * b, b the number of bits
  // of n. Real indexes use about a seventh of it.
  static SortGuard for_size(size_t n) {
    return {0, 8 * static_cast<int64_t>(n) * static_cast<int64_t>(std::bit_width(n)), false};
  }

  int64_t comparisons = 0;  // made so far
  int64_t budget = 0;
  bool fired = false;  // some partition has been merge-sorted
};

// Sorts a[0..n) ascending by `compare` (negative: first argument first),
// counting the comparisons in `guard`. Implemented in quicksort_impl.h;
// instantiated for entries in quicksort.cpp.
template <class T, class Compare>
void sort_array(T* a, size_t n, Compare& compare, SortGuard& guard);

// The same with a guard of its own, from SortGuard::for_size(n).
template <class T, class Compare>
void sort_array(T* a, size_t n, Compare& compare) {
  SortGuard guard = SortGuard::for_size(n);
  sort_array(a, n, compare, guard);
}

// The entries in sorted order, in the storage the sort used for its work.
class SortedEntries {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  IndexEntry* operator[](size_t i) const { return data()[i]; }
  IndexEntry* const* begin() const { return data(); }
  IndexEntry* const* end() const { return data() + size_; }
  operator std::span<IndexEntry* const>() const { return {data(), size_}; }
  // The shown texts of the sort texts the entries were ordered by, when
  // they were read as markup; null otherwise. The groups and headings of
  // the index are made from them too.
  const ShownKeys* shown_keys() const { return shown_.get(); }
  // Ordered by language, the group of each key (by key number), worked out
  // with its order key; empty otherwise.
  std::span<const KeyGroup> key_groups() const { return groups_; }

 private:
  friend SortedEntries sort_entries(EntryStore&, EntryOrdering&, Diagnostics&);
  // Sorts the entries of `entries` by the ranks in `ranked` and keeps
  // their pointers in sorted order.
  void sort_ranked(RankedEntry* ranked, size_t n, EntryOrdering& ordering, SortGuard& guard);
  void allocate(size_t bytes);
  IndexEntry** array() { return static_cast<IndexEntry**>(storage_.get()); }
  IndexEntry* const* data() const { return static_cast<IndexEntry* const*>(storage_.get()); }

  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, Free> storage_;
  size_t size_ = 0;
  std::unique_ptr<ShownKeys> shown_;
  std::vector<KeyGroup> groups_;
};

// The sorting step of the run: "Sorting entries...", the sort of all
// entries of the store, and "done (%d comparisons).\n". Ends reading.
// When the ordering reads markup, the shown texts of the sort texts are
// worked out first and handed to it.
SortedEntries sort_entries(EntryStore& entries, EntryOrdering& ordering, Diagnostics& diag);

}  // namespace idxsort

#include "sort/quicksort_impl.h"
