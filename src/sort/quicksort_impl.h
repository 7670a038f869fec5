// The sort routine itself, as a template so that it can be driven by any
// comparison (the entry ordering in the run, counting comparisons in tests).
// Included by quicksort.h; include that header instead.
//
// Every comparison below is part of the routine's contract: the number of
// them is reported to the user, and the order in which two exact duplicate
// entries meet decides which of them is marked. The sequence must not be
// changed, not even by a comparison that "cannot matter".
#pragma once

#include <cassert>
#include <cstddef>
#include <utility>

namespace idxsort {

namespace sort_detail {

// A partition is split further only when it has at least this many
// elements; smaller ones are left for the insertion pass.
constexpr size_t kSplitThreshold = 4;
// The pivot is the median of first, middle and last element only in
// partitions of at least this many elements; otherwise the middle one.
constexpr size_t kMedianThreshold = 6;

// Sorts the partitions of a[first..end) down to partitions of fewer than
// kSplitThreshold elements. The smaller part of each split is handled by
// recursion and the larger by the loop, so the depth stays logarithmic.
// REQUIRES: end - first >= kSplitThreshold.
template <class T, class Compare>
void partition_pass(T* a, size_t first, size_t end, Compare& compare) {
  assert(end >= first + kSplitThreshold);
  size_t c = end - first;
  do {
    size_t mid = first + c / 2;
    size_t last = end - 1;
    if (c >= kMedianThreshold) {
      // On ties the middle element is preferred, then the first.
      size_t j = compare(a[first], a[mid]) > 0 ? first : mid;
      if (compare(a[j], a[last]) > 0) {
        j = j == first ? mid : first;
        if (compare(a[j], a[last]) < 0) j = last;
      }
      if (j != mid) std::swap(a[mid], a[j]);
    }

    // Partition around the pivot a[mid]; the pivot itself moves whenever an
    // element has to cross it, and `mid` follows it.
    size_t i = first;
    size_t j = last;
    for (;;) {
      while (i < mid && compare(a[i], a[mid]) <= 0) ++i;
      bool exchanged = false;
      while (j > mid) {
        if (compare(a[mid], a[j]) <= 0) {
          --j;
          continue;
        }
        if (i == mid) {
          // a[j] goes below the pivot, which takes its place.
          std::swap(a[i], a[j]);
          mid = j;
          ++i;
        } else {
          std::swap(a[i], a[j]);
          ++i;
          --j;
        }
        exchanged = true;
        break;
      }
      if (exchanged) continue;
      // Everything above the pivot is in place.
      if (i == mid) break;
      // a[i] belongs above the pivot: the pivot moves down to i, and the
      // elements between are scanned again from above.
      std::swap(a[i], a[mid]);
      mid = i;
      --j;
    }

    size_t lo = mid - first;
    size_t hi = end - (mid + 1);
    if (lo <= hi) {
      if (lo >= kSplitThreshold) partition_pass(a, first, mid, compare);
      first = mid + 1;
      c = hi;
    } else {
      if (hi >= kSplitThreshold) partition_pass(a, mid + 1, end, compare);
      end = mid;
      c = lo;
    }
  } while (c >= kSplitThreshold);
}

}  // namespace sort_detail

template <class T, class Compare>
void sort_array(T* a, size_t n, Compare& compare) {
  if (n <= 1) return;

  // The partitions leave the smallest element in the leftmost one, which
  // has fewer than kSplitThreshold elements: the sentinel is searched there.
  size_t limit = n;
  if (n >= sort_detail::kSplitThreshold) {
    sort_detail::partition_pass(a, 0, n, compare);
    limit = sort_detail::kSplitThreshold;
  }
  size_t m = 0;
  for (size_t k = 1; k < limit; ++k) {
    if (compare(a[m], a[k]) > 0) m = k;
  }
  if (m != 0) std::swap(a[0], a[m]);

  // Insertion pass. The element being placed is always the second argument.
  // With a[0] the smallest the walk ends at position 0 at the latest; it is
  // also bounded there, so that an inconsistent comparison (two range
  // openings on one page each come first) cannot walk off the array.
  for (size_t p = 1; p < n; ++p) {
    size_t h = p;  // position the element will take
    while (h > 0 && compare(a[h - 1], a[p]) > 0) --h;
    if (h != p) {
      T placed = std::move(a[p]);
      for (size_t k = p; k > h; --k) a[k] = std::move(a[k - 1]);
      a[h] = std::move(placed);
    }
  }
}

}  // namespace idxsort
