#include "driver/temporaries.h"

#include <fcntl.h>
#include <stdlib.h>  // NOLINT(modernize-deprecated-headers): mkostemp is not in <cstdlib>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace idxsort {

namespace {

// A run writes at most two files (the index and the transcript); a few
// spare slots cost nothing.
constexpr int kSlots = 8;
std::atomic<char*> slots[kSlots];

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void on_interruption(int sig) {
  int saved = errno;
  for (auto& slot : slots)
    if (char* path = slot.load()) unlink(path);
  std::signal(sig, SIG_DFL);
  errno = saved;
  raise(sig);
}

// SIGPIPE raised by a write to a closed pipe returns at once, so that the
// write fails and is reported as any failed write; a SIGPIPE sent by
// another process interrupts the run like the other signals.
// (The system marks the first as sent by the writing process itself.)
void on_broken_pipe(int sig, siginfo_t* info, void*) {
  bool sent = info && (info->si_code == SI_USER || info->si_code == SI_QUEUE) && info->si_pid != getpid();
  if (sent) on_interruption(sig);
}

sigset_t interrupting_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

void install_interruption_handlers() {
  for (int sig : kSignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    if (sig == SIGPIPE) {
      action.sa_sigaction = on_broken_pipe;
      action.sa_flags = SA_SIGINFO;
    } else {
      action.sa_handler = on_interruption;
    }
    // The handler ends the program: no other interruption may run it twice.
    sigemptyset(&action.sa_mask);
    for (int other : kSignals) sigaddset(&action.sa_mask, other);
    sigaction(sig, &action, nullptr);
  }
}

int register_temporary(const std::string& path) {
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i].load()) continue;
    char* copy = new char[path.size() + 1];
    std::memcpy(copy, path.c_str(), path.size() + 1);
    slots[i].store(copy);
    return i;
  }
  return -1;
}

int create_temporary(std::string& path, int& slot) {
  SignalHold hold;
  slot = -1;
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  try {
    slot = register_temporary(path);
  } catch (...) {  // no memory left for the registration
    unlink(path.c_str());
    ::close(fd);
    throw;
  }
  return fd;
}

void forget_temporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  // The slot is emptied before the text is freed: a handler that runs in
  // between sees either the whole path or none.
  char* path = slots[slot].exchange(nullptr);
  delete[] path;
}

SignalHold::SignalHold() {
  sigset_t set = interrupting_signals();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

SignalHold::~SignalHold() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace idxsort
