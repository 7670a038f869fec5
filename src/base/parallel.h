// Running a few independent tasks side by side.
//
// run_tasks(n, task) calls task(i) once for every i in 0..n-1, on up to n
// threads, the calling thread among them, and returns when all are done.
// A thread that cannot be started (too many threads, no room for a stack)
// is no failure: its tasks run on the threads that did start, or on the
// calling thread alone. An exception thrown by a task (memory running out)
// is carried back and thrown again on the calling thread, that of the
// lowest task index when several fail; tasks not yet begun are then
// skipped. Which thread runs which task never changes a result, as long as
// each task writes only its own results.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <vector>

namespace idxsort {

// Calls work(context) on up to `extra` threads besides the calling thread,
// which runs it too, and joins them; the threads that start are those the
// system allows. An exception from work() on the calling thread is thrown
// again once every thread has ended; work() catches its own elsewhere.
void run_on_threads(size_t extra, void (*work)(void*), void* context);

template <class Task>
void run_tasks(size_t n, Task&& task) {
  if (n == 0) return;
  if (n == 1) {
    task(size_t{0});
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> failures(n);
  auto work = [&] {
    for (;;) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n || stop.load(std::memory_order_relaxed)) return;
      try {
        task(i);
      } catch (...) {
        failures[i] = std::current_exception();
        stop.store(true, std::memory_order_relaxed);
      }
    }
  };
  run_on_threads(
      n - 1, [](void* w) { (*static_cast<decltype(work)*>(w))(); }, &work);
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

// The results of task(i) for i in 0..n-1, in that order, made as run_tasks
// makes them.
template <class Result, class Task>
std::vector<Result> map_tasks(size_t n, Task&& task) {
  std::vector<Result> results(n);
  run_tasks(n, [&](size_t i) { results[i] = task(i); });
  return results;
}

}  // namespace idxsort
