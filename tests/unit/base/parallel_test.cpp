#include "base/parallel.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>

namespace idxsort {
namespace {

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
  // Each of four tasks waits until all four have begun: they can only end
  // when they run on four threads at once.
  std::atomic<int> begun{0};
  run_tasks(4, [&](size_t) {
    begun.fetch_add(1);
    while (begun.load() < 4) std::this_thread::yield();
  });
  EXPECT_EQ(begun.load(), 4);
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
  constexpr int kCannotDropPrivileges = 77;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDropPrivileges);
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_NPROC, &none);
    std::atomic<int> runs{0};
    run_tasks(8, [&](size_t) { runs.fetch_add(1); });
    _exit(runs.load() == 8 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == kCannotDropPrivileges)
    GTEST_SKIP() << "the superuser may not become nobody here, and is not bound by the limit on processes";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace idxsort
