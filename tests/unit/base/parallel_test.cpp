#include "base/parallel.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "limited_child.h"

namespace idxsort {
namespace {

// Calls f() for four tasks that run side by side, the calling thread's
// among them: each waits until all four have begun. Returns how many began.
template <class F>
int on_four_threads_at_once(F&& f) {
  std::atomic<int> begun{0};
  run_tasks(4, [&](size_t) {
    begun.fetch_add(1);
    while (begun.load() < 4) std::this_thread::yield();
    f();
  });
  return begun.load();
}

TEST(RunTasks, EveryTaskRunsOnceAndResultsComeInOrder) {
  for (size_t n : {0u, 1u, 2u, 3u, 7u, 64u}) {
    std::vector<std::atomic<int>> runs(n);
    run_tasks(n, [&](size_t i) { runs[i].fetch_add(1); });
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << n;
    std::vector<size_t> squares = map_tasks<size_t>(n, [](size_t i) { return i * i; });
    ASSERT_EQ(squares.size(), n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(squares[i], i * i);
  }
}

TEST(RunTasks, TasksRunSideBySide) {
  // They can only end when they run on four threads at once.
  EXPECT_EQ(on_four_threads_at_once([] {}), 4);
}

TEST(RunTasks, AFailureIsThrownOnTheCallingThread) {
  struct Row {
    size_t tasks;
    std::set<size_t> failing;
    size_t thrown;  // the task whose exception comes back
  };
  for (const Row& row : {Row{1, {0}, 0}, Row{2, {1}, 1}, Row{5, {3}, 3}, Row{6, {2, 4}, 2}, Row{4, {0, 1, 2, 3}, 0}}) {
    std::thread::id caller = std::this_thread::get_id();
    try {
      run_tasks(row.tasks, [&](size_t i) {
        if (row.failing.count(i)) throw std::runtime_error(std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown for " << row.tasks << " tasks";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), std::to_string(row.thrown));
      EXPECT_EQ(std::this_thread::get_id(), caller);
    }
  }
  EXPECT_THROW(run_tasks(3,
                         [](size_t i) {
                           if (i == 2) throw std::bad_alloc();
                         }),
               std::bad_alloc);
}

// In a child process that may start no thread at all, every task still runs
// (on the calling thread) and the child ends normally. The superuser is not
// bound by the limit on processes, so a child of the superuser becomes
// nobody first.
TEST(RunTasks, ThreadsThatCannotStartAreNoFailure) {
  int status = testing::status_in_limited_child(0, [] {
    std::atomic<int> runs{0};
    run_tasks(8, [&](size_t) { runs.fetch_add(1); });
    return runs.load() == 8;
  });
  if (status == testing::kCannotDropPrivileges)
    GTEST_SKIP() << "the superuser may not become nobody here, and is not bound by the limit on processes";
  EXPECT_EQ(status, 0);
}

// The threads of one call serve the next: the second call of four side by
// side runs on the kernel threads of the first (a thread started anew would
// have a number of its own).
TEST(RunTasks, HelpersAreKeptForTheNextCall) {
  auto helpers_of_a_call = [] {
    std::mutex mutex;
    std::set<pid_t> helpers;
    const pid_t caller = gettid();
    on_four_threads_at_once([&] {
      std::lock_guard<std::mutex> lock(mutex);
      if (gettid() != caller) helpers.insert(gettid());
    });
    return helpers;
  };
  std::set<pid_t> first = helpers_of_a_call();
  ASSERT_EQ(first.size(), 3u);
  std::set<pid_t> second = helpers_of_a_call();
  EXPECT_EQ(second, first);
}

// A helper takes no signal sent to the process, which goes to the calling
// thread instead (it may hold one back for a while), but does take those of
// a fault it makes.
TEST(RunTasks, HelpersTakeOnlyTheSignalsOfTheirOwnFaults) {
  std::atomic<int> helpers{0};
  std::atomic<bool> wrong{false};
  const std::thread::id caller = std::this_thread::get_id();
  on_four_threads_at_once([&] {
    if (std::this_thread::get_id() == caller) return;
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1})
      if (sigismember(&mask, sig) != 1) wrong = true;
    for (int sig : {SIGBUS, SIGSEGV})
      if (sigismember(&mask, sig) != 0) wrong = true;
    helpers.fetch_add(1);
  });
  EXPECT_EQ(helpers.load(), 3);
  EXPECT_FALSE(wrong.load());
  // The calling thread's own mask is as it was.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_EQ(sigismember(&mask, SIGINT), 0);
}

// A child process has none of its parent's threads: it starts its own, and
// a call there ends (the child would wait forever for helpers it does not
// have).
TEST(RunTasks, AChildProcessStartsHelpersOfItsOwn) {
  run_tasks(4, [](size_t) {});  // helpers kept in this process
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(20);
    _exit(on_four_threads_at_once([] {}) == 4 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// When the calling thread's share of the work throws, the call still waits
// for the helpers to end theirs before the exception goes on: they use the
// call's state, which lives on the caller's stack.
TEST(RunTasks, AFailureOnTheCallingThreadWaitsForItsHelpers) {
  struct Context {
    std::thread::id caller;
    std::atomic<int> ended{0};
  } context{std::this_thread::get_id()};
  auto work = [](void* c) {
    auto* state = static_cast<Context*>(c);
    if (std::this_thread::get_id() == state->caller) throw std::runtime_error("caller");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    state->ended.fetch_add(1);
  };
  EXPECT_THROW(run_on_threads(3, work, &context), std::runtime_error);
  EXPECT_EQ(context.ended.load(), 3);
}

// The dones come in order, each after its task, whatever the threads;
// with one thread the calling thread runs task and done by turns.
TEST(ThreadedRunTasksInOrder, EachDoneFollowsItsTaskInOrder) {
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    for (size_t n : {0u, 1u, 2u, 5u, 40u}) {
      SCOPED_TRACE(std::to_string(n) + " tasks on " + std::to_string(threads) + " threads");
      std::vector<std::atomic<int>> runs(n);
      std::vector<size_t> done;
      std::mutex mutex;
      std::vector<std::string> steps;  // what the calling thread did, in order
      const std::thread::id caller = std::this_thread::get_id();
      run_tasks_in_order(
          n, threads,
          [&](size_t i) {
            // Later tasks take less time, so that they tend to end first.
            std::this_thread::sleep_for(std::chrono::microseconds(20 * (n - i)));
            runs[i].fetch_add(1);
            if (std::this_thread::get_id() == caller) {
              std::lock_guard<std::mutex> lock(mutex);
              steps.push_back("task " + std::to_string(i));
            }
          },
          [&](size_t i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(runs[i].load(), 1) << "done " << i << " before its task";
            done.push_back(i);
            steps.push_back("done " + std::to_string(i));
          });
      std::vector<size_t> in_order(n);
      for (size_t i = 0; i < n; ++i) in_order[i] = i;
      EXPECT_EQ(done, in_order);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
      if (threads == 1) {
        std::vector<std::string> by_turns;
        for (size_t i = 0; i < n; ++i) {
          by_turns.push_back("task " + std::to_string(i));
          by_turns.push_back("done " + std::to_string(i));
        }
        EXPECT_EQ(steps, by_turns);
      }
    }
  }
}

// The calling thread takes the results of early tasks while later ones
// still run: done(0) comes before the last task ends, when another thread
// runs that task. (The calling thread may run it itself, while it waits
// for task 0; then there is nothing to see.)
TEST(ThreadedRunTasksInOrder, DonesOverlapLaterTasks) {
  const std::thread::id caller = std::this_thread::get_id();
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::atomic<bool> first_done{false};
    std::atomic<bool> last_saw_it{false};
    std::atomic<bool> last_on_caller{false};
    run_tasks_in_order(
        2, 2,
        [&](size_t i) {
          if (i != 1) return;
          if (std::this_thread::get_id() == caller) {
            last_on_caller = true;
            return;
          }
          // Waits (a while at most) until done(0) has run.
          for (int k = 0; k < 20000 && !first_done.load(); ++k)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          last_saw_it = first_done.load();
        },
        [&](size_t i) {
          if (i == 0) first_done = true;
        });
    if (!last_on_caller) {
      EXPECT_TRUE(last_saw_it.load());
    }
  }
}

// While the calling thread waits for a task that another thread runs, it
// runs the tasks after it that no thread has begun: task 1 here waits until
// task 2 has ended, and the other thread is busy with task 0 or task 1.
TEST(ThreadedRunTasksInOrder, TheCallingThreadRunsLaterTasksWhileItWaits) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::atomic<bool> last_ended{false};
    std::atomic<bool> second_saw_it{false};
    run_tasks_in_order(
        3, 2,
        [&](size_t i) {
          if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
          if (i == 2) last_ended = true;
          if (i != 1) return;
          for (int k = 0; k < 10000 && !last_ended.load(); ++k)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
          second_saw_it = last_ended.load();
        },
        [](size_t) {});
    ASSERT_TRUE(second_saw_it.load()) << "attempt " << attempt;
  }
}

// A failed task is thrown again on the calling thread in place of its done;
// the dones before it have run, none after it. A done that throws ends it
// the same way.
TEST(ThreadedRunTasksInOrder, AFailureEndsItOnTheCallingThread) {
  struct Row {
    size_t tasks;
    unsigned threads;
    size_t failing;
    bool in_done;  // done(failing) throws, not the task
  };
  for (const Row& row : {Row{1, 1, 0, false}, Row{6, 1, 3, false}, Row{6, 3, 3, false}, Row{6, 4, 5, false},
                         Row{6, 3, 2, true}, Row{30, 8, 0, true}, Row{30, 8, 17, false}}) {
    SCOPED_TRACE("task " + std::to_string(row.failing) + " of " + std::to_string(row.tasks) + " on " +
                 std::to_string(row.threads) + " threads" + (row.in_done ? ", in its done" : ""));
    std::vector<size_t> done;
    try {
      run_tasks_in_order(
          row.tasks, row.threads,
          [&](size_t i) {
            if (!row.in_done && i == row.failing) throw std::runtime_error(std::to_string(i));
          },
          [&](size_t i) {
            if (row.in_done && i == row.failing) throw std::runtime_error(std::to_string(i));
            done.push_back(i);
          });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), std::to_string(row.failing));
    }
    EXPECT_EQ(done.size(), row.failing);
    for (size_t i = 0; i < done.size(); ++i) EXPECT_EQ(done[i], i);
  }
}

// The task beside the others runs once, whatever the threads, and no done
// waits for it: here it waits until the last done has run, which would
// never come if the dones waited for it. On one thread it runs after the
// last done.
TEST(ThreadedRunTasksInOrder, TheTaskBesideRunsOnceAndNoDoneWaitsForIt) {
  for (unsigned threads : {1u, 2u, 3u, 8u}) {
    for (size_t n : {0u, 1u, 2u, 5u, 40u}) {
      SCOPED_TRACE(std::to_string(n) + " tasks on " + std::to_string(threads) + " threads");
      std::atomic<int> beside_runs{0};
      std::atomic<size_t> dones{0};
      std::atomic<bool> beside_saw_every_done{false};
      run_tasks_in_order(
          n, threads, [](size_t) {},
          [&](size_t) {
            dones.fetch_add(1);
            dones.notify_all();
          },
          [&] {
            beside_runs.fetch_add(1);
            for (size_t seen = dones.load(); seen < n; seen = dones.load()) dones.wait(seen);
            beside_saw_every_done = true;
          });
      EXPECT_EQ(beside_runs.load(), 1);
      EXPECT_EQ(dones.load(), n);
      EXPECT_TRUE(beside_saw_every_done.load());
    }
  }
}

// A failure of the task beside is thrown again on the calling thread once
// every done has run; a failed task comes first, in place of its done.
TEST(ThreadedRunTasksInOrder, AFailureBesideComesAfterTheDones) {
  for (unsigned threads : {1u, 2u, 8u}) {
    for (bool task_fails : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + " threads" + (task_fails ? ", task 3 failing too" : ""));
      std::vector<size_t> done;
      try {
        run_tasks_in_order(
            6, threads,
            [&](size_t i) {
              if (task_fails && i == 3) throw std::runtime_error("task");
            },
            [&](size_t i) { done.push_back(i); }, [] { throw std::runtime_error("beside"); });
        ADD_FAILURE() << "nothing thrown";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), task_fails ? "task" : "beside");
      }
      EXPECT_EQ(done.size(), task_fails ? 3u : 6u);
    }
  }
}

// With no thread to be had, the calling thread runs every task itself.
TEST(ThreadedRunTasksInOrder, ThreadsThatCannotStartAreNoFailure) {
  int status = testing::status_in_limited_child(0, [] {
    int runs = 0;
    size_t next_done = 0;
    bool in_order = true;
    run_tasks_in_order(
        8, 8, [&](size_t) { ++runs; }, [&](size_t i) { in_order = in_order && i == next_done++; });
    return runs == 8 && next_done == 8 && in_order;
  });
  if (status == testing::kCannotDropPrivileges)
    GTEST_SKIP() << "the superuser may not become nobody here, and is not bound by the limit on processes";
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace idxsort
