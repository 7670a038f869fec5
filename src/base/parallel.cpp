#include "base/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace idxsort {

unsigned usable_cores() {
#ifdef CPU_COUNT
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

// One call of run_on_threads: its work, and the number of helpers that
// have not ended it yet. It lives on the calling thread's stack until that
// number is 0.
struct Job {
  Job(void (*w)(void*), void* c) : work(w), context(c) {}
  void (*work)(void*);
  void* context;
  std::mutex mutex;
  std::condition_variable ended;
  size_t running = 0;
};

// A thread kept once its work is done, waiting for the next.
struct Helper {
  std::mutex mutex;
  std::condition_variable given;
  Job* job = nullptr;
  Helper* next_idle = nullptr;
};

// Helpers take no signal sent to the process (an interruption): it goes to
// the thread that began the run, which holds such signals back while it
// commits its outputs; an idle helper would otherwise run the handler in
// the middle of the commit. Only the signals of a fault a helper makes
// itself (a bus error in a mapped file) reach it, as they must. A thread
// blocks the others while it starts a helper, which starts with its mask.
class HeldSignals {
 public:
  HeldSignals() {
    sigset_t set;
    sigfillset(&set);
    for (int sig : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) sigdelset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, &before_);
  }
  ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t before_;
};

// The helpers of the process. A run calls run_on_threads for every window
// of a file it reads and for each stage after: starting a thread each time
// costs more than waking one, and each new thread makes its stack and its
// memory pool anew. So a helper, once started, serves every later call;
// helpers are started only when none is idle, and never stopped (they wait
// until the process ends).
class Helpers {
 public:
  Helpers() { pthread_atfork(&Helpers::before_fork, &Helpers::after_fork_in_parent, &Helpers::after_fork_in_child); }

  // Made at the first call that asks for a helper (std::bad_alloc without
  // the memory for it, and made at a later call then).
  static Helpers& instance() {
    // Never destroyed: helpers may still be waiting when the process ends.
    static Helpers* helpers = new Helpers;
    return *helpers;
  }

  // An idle helper, or a new one; null when the system allows no more
  // threads now, or there is no memory for one.
  Helper* take() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (Helper* h = idle_) {
        idle_ = h->next_idle;
        return h;
      }
    }
    std::unique_ptr<Helper> h;
    HeldSignals held;
    try {
      h = std::make_unique<Helper>();
      std::thread(&Helpers::serve, this, h.get()).detach();
    } catch (const std::system_error&) {
      return nullptr;
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    return h.release();
  }

 private:
  void serve(Helper* h) {
    for (;;) {
      Job* job;
      {
        std::unique_lock<std::mutex> lock(h->mutex);
        h->given.wait(lock, [h] { return h->job != nullptr; });
        job = h->job;
        h->job = nullptr;
      }
      job->work(job->context);
      // Idle again before the job is told: the caller's next call can take
      // this helper rather than start another. Nothing here touches the
      // job once it is told, since its caller may then return.
      {
        std::lock_guard<std::mutex> lock(mutex_);
        h->next_idle = idle_;
        idle_ = h;
      }
      std::lock_guard<std::mutex> lock(job->mutex);
      if (--job->running == 0) job->ended.notify_one();
    }
  }

  // A child process has only the thread that forked: the helpers of the
  // parent are not there, and the child starts its own. The list is held
  // while the process forks, so that the child finds it whole.
  static void before_fork() { instance().mutex_.lock(); }
  static void after_fork_in_parent() { instance().mutex_.unlock(); }
  static void after_fork_in_child() {
    Helpers& helpers = instance();
    helpers.idle_ = nullptr;  // their records stay behind, unused
    helpers.mutex_.unlock();
  }

  std::mutex mutex_;
  Helper* idle_ = nullptr;
};

}  // namespace

void run_on_threads(size_t extra, void (*work)(void*), void* context) {
  Job job(work, context);
  // The caller waits for its helpers however work() ends here.
  struct WaitForHelpers {
    Job& job;
    ~WaitForHelpers() {
      std::unique_lock<std::mutex> lock(job.mutex);
      job.ended.wait(lock, [this] { return job.running == 0; });
    }
  } wait{job};
  for (size_t t = 0; t < extra; ++t) {
    Helper* h = nullptr;
    try {
      h = Helpers::instance().take();
    } catch (const std::bad_alloc&) {  // no memory to keep track of helpers
    }
    if (h == nullptr) break;  // its share of the work is done by the others
    {
      std::lock_guard<std::mutex> lock(job.mutex);
      ++job.running;
    }
    {
      std::lock_guard<std::mutex> lock(h->mutex);
      h->job = &job;
    }
    h->given.notify_one();
  }
  work(context);
}

}  // namespace idxsort
