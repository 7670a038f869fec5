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
#include "base/thread_limits.h"
#include "base/unset_array.h"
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
  // of n. Real indexes make 1.1 to 1.5 * n * b comparisons.
  static SortGuard for_size(size_t n) {
    return {0, 8 * static_cast<int64_t>(n) * static_cast<int64_t>(std::bit_width(n)), false};
  }

  int64_t comparisons = 0;  // made so far
  int64_t budget = 0;
  bool fired = false;  // some partition has been merge-sorted
  // Of a sort shared among threads: the parts sorted as tasks of their
  // own (0 when the array was never split among threads), and whether the
  // attempt was given up and the array sorted again in sequence.
  size_t parts_on_threads = 0;
  bool started_over = false;
};

// Sorts a[0..n) ascending by `compare` (negative: first argument first),
// counting the comparisons in `guard`. Implemented in quicksort_impl.h;
// instantiated for entries in quicksort.cpp.
template <class T, class Compare>
void sort_array(T* a, size_t n, Compare& compare, SortGuard& guard);

// The same, sharing the work among threads as `limits` allows, with the
// same comparisons in each part of the array, in the same order, and so the
// same order, count and duplicate marks. Compare must give a copy for each
// thread (compare.for_thread(), which shares no counter with the others)
// and take back its count (compare.join(copy)); the copies are used side by
// side on elements of different parts. `restart()` is called when the
// attempt on threads cannot be shown to match the sequential order, which
// happens only past the guard's budget: it must put a[0..n), and every mark
// the comparison sets, back as they were when the sort began; the array is
// then sorted in sequence.
template <class T, class Compare, class Restart>
void sort_array(T* a, size_t n, Compare& compare, SortGuard& guard, const ThreadLimits& limits, Restart&& restart);

// Whether that sort of n elements is shared among threads (and so may
// start over).
inline bool sort_shares_threads(size_t n, const ThreadLimits& limits);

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
  // How the sort went: its count, whether its guard fired, how it was
  // shared among threads.
  const SortGuard& guard() const { return guard_; }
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
  // `restart` makes the records anew for a sort that starts over.
  template <class Restart>
  void sort_ranked(RankedEntry* ranked, size_t n, EntryOrdering& ordering, SortGuard& guard, Restart&& restart);
  void allocate(size_t bytes);
  IndexEntry** array() { return static_cast<IndexEntry**>(storage_.get()); }
  IndexEntry* const* data() const { return static_cast<IndexEntry* const*>(storage_.get()); }

  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  std::unique_ptr<void, Free> storage_;
  size_t size_ = 0;
  SortGuard guard_;
  std::unique_ptr<ShownKeys> shown_;
  UnsetArray<KeyGroup> groups_;
};

// The sorting step of the run: "Sorting entries...", the sort of all
// entries of the store, and "done (%d comparisons).\n". Ends reading.
// When the ordering reads markup, the shown texts of the sort texts are
// worked out first and handed to it.
SortedEntries sort_entries(EntryStore& entries, EntryOrdering& ordering, Diagnostics& diag);

}  // namespace idxsort

#include "sort/quicksort_impl.h"
