// The sort routine itself, as a template so that it can be driven by any
// comparison (the entry ordering in the run, counting comparisons in tests).
// Included by quicksort.h; include that header instead.
//
// Every comparison below is part of the routine's contract: the number of
// them is reported to the user, and the order in which two exact duplicate
// entries meet decides which of them is marked. The sequence must not be
// changed, not even by a comparison that "cannot matter".
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/parallel.h"
#include "base/thread_limits.h"

namespace idxsort {

namespace sort_detail {

// A partition is split further only when it has at least this many
// elements; smaller ones are left for the insertion pass.
constexpr size_t kSplitThreshold = 4;
// The pivot is the median of first, middle and last element only in
// partitions of at least this many elements; otherwise the middle one.
constexpr size_t kMedianThreshold = 6;

// A part of the array that a split handed to a task of its own:
// a[first..end), and the comparisons made before it as far as the thread
// that split it off knows them. In the sequential order more may come
// before it (the other parts of splits above it sorted first), so this is
// only a lower bound of the count its checks would see there.
struct Part {
  size_t first;
  size_t end;
  int64_t made_before;
};

// The parts of one sort shared among threads that wait for a thread, and
// what the tasks know together: the comparisons made by all of them, and
// whether the attempt has been given up.
//
// Sorted side by side, two parts of a split make the same comparisons as in
// sequence, and every comparison touches elements of one part only, so the
// duplicate marks come out the same too. Only the guard can tell the
// difference: a check in a part must see the count in the sequential order,
// which a part on another thread does not know. So once the array has been
// split, no check may fire: while all comparisons made so far, by every
// task, stay within the budget, no check in the sequential order could have
// fired either (each sees fewer comparisons than are made in all); as soon
// as they pass it, the attempt is given up and the array sorted again in
// sequence from its state before the sort. Real indexes never come near
// the budget.
class PartQueue {
 public:
  PartQueue(size_t smallest_part, int64_t budget) : smallest_part_(smallest_part), budget_(budget) {}

  // The smallest part of a split that goes to a task of its own.
  size_t smallest_part() const { return smallest_part_; }

  // Whether the array has been split among tasks. Set on the calling
  // thread before any other thread starts, and never changed after.
  bool split() const { return split_; }
  // The first split: the comparisons made by then, all on the calling
  // thread.
  void begin_split(int64_t made) {
    split_ = true;
    total_.store(made, std::memory_order_relaxed);
  }

  void push(const Part& part) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(part);
      ++parts_;
    }
    ready_.notify_one();
  }
  // Takes the part to sort next; false when none is left and none is
  // being sorted (none can come). A part taken must be given back to
  // done().
  bool pop(Part& part) {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !waiting_.empty() || running_ == 0; });
    if (waiting_.empty()) return false;
    part = waiting_.back();
    waiting_.pop_back();
    ++running_;
    return true;
  }
  void done() {
    bool last;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = --running_ == 0 && waiting_.empty();
    }
    if (last) ready_.notify_all();
  }
  // The parts handed to tasks so far.
  size_t parts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return parts_;
  }

  // Counts comparisons made by a task; gives up once all those made pass
  // the budget.
  void add_comparisons(int64_t made) {
    if (total_.fetch_add(made, std::memory_order_relaxed) + made > budget_) give_up();
  }
  // All comparisons made; exact once every task has ended.
  int64_t total() const { return total_.load(std::memory_order_relaxed); }

  void give_up() { given_up_.store(true, std::memory_order_relaxed); }
  bool given_up() const { return given_up_.load(std::memory_order_relaxed); }

  // Keeps the first failure of a task (memory running out), and gives up.
  void fail(std::exception_ptr failure) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!failure_) failure_ = std::move(failure);
    }
    give_up();
  }
  // Once every thread has ended.
  const std::exception_ptr& failure() const { return failure_; }

 private:
  const size_t smallest_part_;
  const int64_t budget_;
  bool split_ = false;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::vector<Part> waiting_;
  size_t running_ = 0;
  size_t parts_ = 0;
  std::exception_ptr failure_;
  std::atomic<int64_t> total_{0};
  std::atomic<bool> given_up_{false};
};

// A task reports its comparisons to the others at the check of a turn, once
// it has made this many since it last did.
constexpr int64_t kReportEvery = int64_t{1} << 16;

// One sort of an array: the comparison, the guard it counts into, and the
// buffer of the merge sort, made when the guard first fires in this sort.
// With `parts`, the sort of a part of an array shared among threads: a
// split whose smaller part has at least parts->smallest_part() elements
// hands that part to a task of its own (the first split hands out both and
// ends this sort), and after the first split the guard gives the attempt
// up instead of firing.
template <class T, class Compare>
class Sorter {
 public:
  Sorter(T* a, size_t n, Compare& compare, SortGuard& guard, PartQueue* parts = nullptr)
      : a_(a), n_(n), compare_(compare), guard_(guard), parts_(parts), reported_(guard.comparisons) {}

  int compare(T& x, T& y) {
    ++guard_.comparisons;
    return compare_(x, y);
  }

  // A comparison that hands over its count later: with a comparison that
  // can be asked uncounted, the partition loop counts in a local of its
  // own, which stays in a register, instead of in two counters in memory
  // at every step; `handed_over` brings the guard and the comparison up
  // to date before anything reads them.
  static constexpr bool kCountsLocally = requires(Compare & c, T& x, T& y, int64_t n) {
    c.uncounted(x, y);
    c.add_count(n);
  };
  int compare_counted_in(int64_t& made, T& x, T& y) {
    if constexpr (kCountsLocally) {
      ++made;
      return compare_.uncounted(x, y);
    } else {
      return compare(x, y);
    }
  }
  static constexpr size_t kHandOverEvery = size_t{1} << 16;
  void handed_over(int64_t& made) {
    if constexpr (kCountsLocally) {
      guard_.comparisons += made;
      compare_.add_count(made);
      made = 0;
    }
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
    int64_t made = 0;  // comparisons not yet handed over
    auto compare = [&](T& x, T& y) { return compare_counted_in(made, x, y); };
    do {
      if (guard_.comparisons > guard_.budget) {
        if (parts_ && parts_->split()) {
          // The count in the sequential order is not known here; it is
          // at least this much, so the budget is spent.
          parts_->give_up();
          return;
        }
        if (!buffer_) {
          // No left half is longer than n / 2. Memory exhausted here is
          // the run's usual fatal error.
          buffer_ = std::make_unique<T[]>(n_ / 2);
        }
        guard_.fired = true;
        merge_sort(first, end);
        return;
      }
      if (parts_ && parts_->split() && stop()) return;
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
      handed_over(made);
      if (lo <= hi) {
        if (parts_ && lo >= parts_->smallest_part()) {
          if (!hand_out({first, mid, guard_.comparisons}, {mid + 1, end, guard_.comparisons})) return;
        } else if (lo >= kSplitThreshold) {
          partition_pass(first, mid);
        }
        first = mid + 1;
        c = hi;
      } else {
        if (parts_ && hi >= parts_->smallest_part()) {
          if (!hand_out({mid + 1, end, guard_.comparisons}, {first, mid, guard_.comparisons})) return;
        } else if (hi >= kSplitThreshold) {
          partition_pass(mid + 1, end);
        }
        end = mid;
        c = lo;
      }
    } while (c >= kSplitThreshold);
  }

  // Reports the comparisons this sort has made and not yet reported.
  void report() {
    parts_->add_comparisons(guard_.comparisons - reported_);
    reported_ = guard_.comparisons;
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
    int64_t made = 0;  // comparisons not yet handed over
    for (size_t p = 1; p < n_; ++p) {
      size_t h = p;  // position the element will take
      while (h > 0 && compare_counted_in(made, a[h - 1], a[p]) > 0) --h;
      if (h != p) {
        T placed = std::move(a[p]);
        for (size_t k = p; k > h; --k) a[k] = std::move(a[k - 1]);
        a[h] = std::move(placed);
      }
      // Now and then, so that the progress dots keep coming.
      if (p % kHandOverEvery == 0) handed_over(made);
    }
    handed_over(made);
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

  // A split worth a task: `smaller` goes to one. At the first split
  // `larger` does too and this sort ends (false); otherwise this sort goes
  // on with `larger` (true).
  bool hand_out(const Part& smaller, const Part& larger) {
    if (!parts_->split()) {
      parts_->begin_split(guard_.comparisons);
      reported_ = guard_.comparisons;
      parts_->push(smaller);
      parts_->push(larger);
      return false;
    }
    parts_->push(smaller);
    return true;
  }

  // Whether to stop here: the attempt has been given up, or the
  // comparisons of all tasks have passed the budget.
  bool stop() {
    if (parts_->given_up()) return true;
    if (guard_.comparisons - reported_ < kReportEvery) return false;
    report();
    return parts_->given_up();
  }

  T* a_;
  size_t n_;
  Compare& compare_;
  SortGuard& guard_;
  PartQueue* parts_;
  int64_t reported_;  // the count at the last report to `parts_`
  std::unique_ptr<T[]> buffer_;
};

// The partition passes of a sort of a[0..n) on up to `threads` threads,
// each counting with a copy of `compare` made by compare.for_thread().
// Returns true when they made exactly the comparisons, in each part in the
// same order, as the partition pass in sequence: then `compare` has been
// given their count (compare.join) and so has `guard`. Returns false when
// the attempt has been given up (the guard's budget was passed): the array
// and the marks are then in no useful state, and nothing was counted.
template <class T, class Compare>
bool partition_on_threads(T* a, size_t n, Compare& compare, SortGuard& guard, unsigned threads, size_t smallest_part) {
  PartQueue parts(smallest_part, guard.budget);
  // Until the first split the sort runs on the calling thread, in
  // sequence; a split may never come (a quadratic input splits off few
  // elements at a time), and then no thread is started.
  Compare first_compare = compare.for_thread();
  SortGuard first_guard = guard;
  Sorter<T, Compare>(a, n, first_compare, first_guard, &parts).partition_pass(0, n);
  if (!parts.split()) {
    compare.join(first_compare);
    guard = first_guard;
    return true;
  }

  std::vector<Compare> counted;
  counted.reserve(threads);
  std::mutex counted_mutex;
  auto work = [&] {
    try {
      Compare thread_compare = compare.for_thread();
      Part part;
      while (parts.pop(part)) {
        try {
          SortGuard part_guard{part.made_before, guard.budget, false};
          Sorter<T, Compare> sorter(a, n, thread_compare, part_guard, &parts);
          sorter.partition_pass(part.first, part.end);
          sorter.report();
        } catch (...) {
          parts.fail(std::current_exception());
        }
        parts.done();
      }
      std::lock_guard<std::mutex> lock(counted_mutex);
      counted.push_back(std::move(thread_compare));
    } catch (...) {
      parts.fail(std::current_exception());
    }
  };
  run_on_threads(
      threads - 1, [](void* w) { (*static_cast<decltype(work)*>(w))(); }, &work);
  if (parts.failure()) std::rethrow_exception(parts.failure());
  if (parts.given_up() || parts.total() > guard.budget) return false;

  compare.join(first_compare);
  for (const Compare& c : counted) compare.join(c);
  guard.comparisons = parts.total();
  guard.parts_on_threads = parts.parts();
  return true;
}

}  // namespace sort_detail

template <class T, class Compare>
void sort_array(T* a, size_t n, Compare& compare, SortGuard& guard) {
  if (n <= 1) return;
  sort_detail::Sorter<T, Compare> sorter(a, n, compare, guard);
  if (n >= sort_detail::kSplitThreshold) sorter.partition_pass(0, n);
  sorter.finish();
}

namespace sort_detail {
inline size_t smallest_part(const ThreadLimits& limits) { return std::max(limits.sort_part_for_task, kSplitThreshold); }
}  // namespace sort_detail

inline bool sort_shares_threads(size_t n, const ThreadLimits& limits) {
  // The first split must leave two parts worth a task.
  return limits.stage_threads() >= 2 && n >= limits.sort_entries_for_threads &&
         n > 2 * sort_detail::smallest_part(limits);
}

template <class T, class Compare, class Restart>
void sort_array(T* a, size_t n, Compare& compare, SortGuard& guard, const ThreadLimits& limits, Restart&& restart) {
  if (!sort_shares_threads(n, limits)) {
    sort_array(a, n, compare, guard);
    return;
  }
  size_t smallest_part = sort_detail::smallest_part(limits);
  // No more threads than parts there can be.
  unsigned threads = static_cast<unsigned>(std::min<size_t>(limits.stage_threads(), n / smallest_part));
  SortGuard before = guard;
  if (!sort_detail::partition_on_threads(a, n, compare, guard, threads, smallest_part)) {
    restart();
    guard = before;
    guard.started_over = true;
    sort_array(a, n, compare, guard);
    return;
  }
  // The sentinel search and the insertion pass compare across the parts.
  sort_detail::Sorter<T, Compare>(a, n, compare, guard).finish();
}

}  // namespace idxsort
