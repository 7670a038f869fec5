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
#include <memory>
#include <utility>

namespace idxsort {

namespace sort_detail {

// A partition is split further only when it has at least this many
// elements; smaller ones are left for the insertion pass.
constexpr size_t kSplitThreshold = 4;
// The pivot is the median of first, middle and last element only in
// partitions of at least this many elements; otherwise the middle one.
constexpr size_t kMedianThreshold = 6;

// One sort of an array: the comparison, the guard it counts into, and the
// buffer of the merge sort, made when the guard first fires in this sort.
template <class T, class Compare>
class Sorter {
 public:
  Sorter(T* a, size_t n, Compare& compare, SortGuard& guard) : a_(a), n_(n), compare_(compare), guard_(guard) {}

  int compare(T& x, T& y) {
    ++guard_.comparisons;
    return compare_(x, y);
  }

  // Sorts the partitions of a[first..end) down to partitions of fewer than
  // kSplitThreshold elements. The smaller part of each split is handled by
  // recursion and the larger by the loop, so the depth stays logarithmic.
  // Once the guard's budget is spent, the partition at hand is merge-sorted
  // instead, and so is each one the loops above it go on with.
  // REQUIRES: end - first >= kSplitThreshold.
  void partition_pass(size_t first, size_t end) {
    assert(end >= first + kSplitThreshold);
    T* a = a_;
    size_t c = end - first;
    do {
      if (guard_.comparisons > guard_.budget) {
        if (!buffer_) {
          // No left half is longer than n / 2. Memory exhausted here is
          // the run's usual fatal error.
          buffer_ = std::make_unique<T[]>(n_ / 2);
        }
        guard_.fired = true;
        merge_sort(first, end);
        return;
      }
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

      // Partition around the pivot a[mid]; the pivot itself moves whenever
      // an element has to cross it, and `mid` follows it.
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
        if (lo >= kSplitThreshold) partition_pass(first, mid);
        first = mid + 1;
        c = hi;
      } else {
        if (hi >= kSplitThreshold) partition_pass(mid + 1, end);
        end = mid;
        c = lo;
      }
    } while (c >= kSplitThreshold);
  }

  // The sentinel search and the insertion pass over the whole array.
  void finish() {
    T* a = a_;
    // The partitions leave the smallest element in the leftmost one, which
    // has fewer than kSplitThreshold elements or has been merge-sorted:
    // the sentinel is searched there.
    size_t limit = n_ >= kSplitThreshold ? kSplitThreshold : n_;
    size_t m = 0;
    for (size_t k = 1; k < limit; ++k) {
      if (compare(a[m], a[k]) > 0) m = k;
    }
    if (m != 0) std::swap(a[0], a[m]);

    // Insertion pass. The element being placed is always the second
    // argument. With a[0] the smallest the walk ends at position 0 at the
    // latest; it is also bounded there, so that an inconsistent comparison
    // (two range openings on one page each come first) cannot walk off the
    // array.
    for (size_t p = 1; p < n_; ++p) {
      size_t h = p;  // position the element will take
      while (h > 0 && compare(a[h - 1], a[p]) > 0) --h;
      if (h != p) {
        T placed = std::move(a[p]);
        for (size_t k = p; k > h; --k) a[k] = std::move(a[k - 1]);
        a[h] = std::move(placed);
      }
    }
  }

 private:
  // Top-down merge sort of a[first..end): split at the middle (rounded
  // down), the left half sorted before the right, then merged with the
  // head of the left half as first argument; the right head is taken only
  // when it compares as smaller, so equal elements keep their order.
  void merge_sort(size_t first, size_t end) {
    if (end - first <= 1) return;
    size_t half = first + (end - first) / 2;
    merge_sort(first, half);
    merge_sort(half, end);

    T* a = a_;
    T* left = buffer_.get();
    size_t left_size = half - first;
    for (size_t k = 0; k < left_size; ++k) left[k] = std::move(a[first + k]);
    size_t i = 0;
    size_t j = half;
    size_t out = first;
    while (i < left_size && j < end) {
      if (compare(left[i], a[j]) > 0) {
        a[out++] = std::move(a[j++]);
      } else {
        a[out++] = std::move(left[i++]);
      }
    }
    // What is left of the right half is already in place.
    while (i < left_size) a[out++] = std::move(left[i++]);
  }

  T* a_;
  size_t n_;
  Compare& compare_;
  SortGuard& guard_;
  std::unique_ptr<T[]> buffer_;
};

}  // namespace sort_detail

template <class T, class Compare>
void sort_array(T* a, size_t n, Compare& compare, SortGuard& guard) {
  if (n <= 1) return;
  sort_detail::Sorter<T, Compare> sorter(a, n, compare, guard);
  if (n >= sort_detail::kSplitThreshold) sorter.partition_pass(0, n);
  sorter.finish();
}

}  // namespace idxsort
