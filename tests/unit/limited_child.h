// Runs a check in a child process whose limit on processes leaves it few
// threads or none, for the tests of the paths that must go on without them.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace idxsort::testing {

// The child's status when the superuser could not become nobody.
constexpr int kCannotDropPrivileges = 77;

// Forks; the child, as nobody when run by the superuser (who is not bound
// by the limit), may start at most `processes` processes or threads, runs
// `check` and exits 0 when it returns true, 1 otherwise. Returns that
// status, kCannotDropPrivileges, or -1 (with a test failure) when the child
// did not exit.
template <class Check>
int status_in_limited_child(rlim_t processes, Check&& check) {
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(kCannotDropPrivileges);
    struct rlimit limit = {processes, processes};
    setrlimit(RLIMIT_NPROC, &limit);
    _exit(check() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) {
    ADD_FAILURE() << "ended by signal " << WTERMSIG(status);
    return -1;
  }
  return WEXITSTATUS(status);
}

}  // namespace idxsort::testing
