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

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace idxsort {

// The cores the process may run on: those it is bound to where the system
// says, else those the machine has; at least 1.
unsigned usable_cores();

// Calls work(context) on up to `extra` threads besides the calling thread,
// which runs it too, and returns once each has ended it; the threads are
// those the system allows. They are kept, idle, for later calls (a child
// process starts its own). An exception from work() on the calling thread
// is thrown again once every thread has ended it; work() catches its own
// elsewhere.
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

// The same on at most `threads` threads, the calling one among them: each
// takes the next task not yet begun until none is left.
template <class Task>
void run_tasks_on(size_t n, unsigned threads, Task&& task) {
  if (threads <= 1 || n <= 1) {
    for (size_t i = 0; i < n; ++i) task(i);
    return;
  }
  std::atomic<size_t> next{0};
  run_tasks(std::min<size_t>(threads, n), [&](size_t) {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < n;) task(i);
  });
}

// Calls work(begin, end) for a few parts of 0..n-1 each, side by side on
// at most `threads` threads, as run_tasks_on runs them.
template <class Work>
void run_in_parts(size_t n, unsigned threads, Work&& work) {
  size_t parts = std::min<size_t>(n, size_t{4} * std::max(1u, threads));
  run_tasks_on(parts, threads, [&](size_t part) { work(n * part / parts, n * (part + 1) / parts); });
}

// The results of task(i) for i in 0..n-1, in that order, made as run_tasks
// makes them.
template <class Result, class Task>
std::vector<Result> map_tasks(size_t n, Task&& task) {
  std::vector<Result> results(n);
  run_tasks(n, [&](size_t i) { results[i] = task(i); });
  return results;
}

namespace parallel_detail {

template <class Task, class Done, class Beside>
void run_tasks_in_order(size_t n, unsigned threads, Task&& task, Done&& done, Beside&& beside, bool with_beside) {
  if (n == 0 && !with_beside) return;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::vector<std::exception_ptr> failures(n);
  // 0 while task(i) has not ended; 1 once it has, or was skipped.
  std::unique_ptr<std::atomic<int>[]> ended(new std::atomic<int>[n]);
  for (size_t i = 0; i < n; ++i) ended[i].store(0, std::memory_order_relaxed);
  // The task beside the others: taken by the first thread that asks, its
  // end waited for only once every done has been called.
  std::atomic<bool> beside_taken{!with_beside};
  std::atomic<int> beside_ended{with_beside ? 0 : 1};
  std::exception_ptr beside_failure;
  auto run_beside = [&] {
    if (beside_taken.exchange(true, std::memory_order_acq_rel)) return;
    if (!stop.load(std::memory_order_relaxed)) {
      try {
        beside();
      } catch (...) {
        beside_failure = std::current_exception();
      }
    }
    beside_ended.store(1, std::memory_order_release);
    beside_ended.notify_one();
  };
  auto run = [&](size_t i) {
    if (!stop.load(std::memory_order_relaxed)) {
      try {
        task(i);
      } catch (...) {
        failures[i] = std::current_exception();
        stop.store(true, std::memory_order_relaxed);
      }
    }
    ended[i].store(1, std::memory_order_release);
    ended[i].notify_one();
  };
  auto consume = [&] {
    try {
      for (size_t i = 0; i < n; ++i) {
        while (ended[i].load(std::memory_order_acquire) == 0) {
          size_t claimed = next.load(std::memory_order_relaxed);
          if (claimed < n) {
            // Rather than wait, the next task to begin runs here: task i
            // itself, or a later one that the other threads are all too
            // busy to begin.
            if (next.compare_exchange_weak(claimed, claimed + 1, std::memory_order_relaxed)) run(claimed);
          } else {
            ended[i].wait(0, std::memory_order_acquire);
          }
        }
        if (failures[i]) std::rethrow_exception(failures[i]);
        done(i);
      }
      run_beside();
      while (beside_ended.load(std::memory_order_acquire) == 0) beside_ended.wait(0, std::memory_order_acquire);
      if (beside_failure) std::rethrow_exception(beside_failure);
    } catch (...) {
      stop.store(true, std::memory_order_relaxed);
      throw;
    }
  };
  const std::thread::id caller = std::this_thread::get_id();
  auto work = [&] {
    if (std::this_thread::get_id() == caller) {
      consume();
      return;
    }
    run_beside();
    for (;;) {
      size_t i = next.fetch_add(1, std::memory_order_relaxed);
      if (i >= n) return;
      run(i);
    }
  };
  size_t extra = threads > 1 ? std::min<size_t>(threads - 1, n + (with_beside ? 1 : 0)) : 0;
  run_on_threads(
      extra, [](void* w) { (*static_cast<decltype(work)*>(w))(); }, &work);
}

}  // namespace parallel_detail

// Calls task(i) for every i in 0..n-1 on up to `threads` - 1 threads of
// their own, and on the calling thread done(i) for every i in order, each
// as soon as task(i) has ended: the results of the tasks are taken in order
// while later tasks still run. While the calling thread waits for task(i),
// it runs the next task that no thread has begun, if any (task(i) itself
// when none began it), so that on few cores it shares the tasks too; a task
// must therefore never wait for a done. With one thread (or none started),
// task(0), done(0), task(1), done(1) ... on the calling thread. An exception from task(i) is thrown again on the
// calling thread in place of done(i), after every started thread has ended; tasks not yet begun are then skipped. One
// from done(i) ends it all the same way. Each task writes only its own results; done(i) may read those of task(i).
template <class Task, class Done>
void run_tasks_in_order(size_t n, unsigned threads, Task&& task, Done&& done) {
  parallel_detail::run_tasks_in_order(
      n, threads, task, done, [] {}, false);
}

// The same, and beside() once, beside the tasks: on the first thread that
// starts besides the calling one, else on the calling thread after done(n -
// 1). No done waits for it; it has ended when run_tasks_in_order returns.
// An exception from it is thrown again after done(n - 1), where the calling
// thread would have met it had it called beside() there itself.
template <class Task, class Done, class Beside>
void run_tasks_in_order(size_t n, unsigned threads, Task&& task, Done&& done, Beside&& beside) {
  parallel_detail::run_tasks_in_order(n, threads, task, done, beside, true);
}

}  // namespace idxsort
