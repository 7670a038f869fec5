#include "base/parallel.h"

#include <sched.h>

#include <algorithm>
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

void run_on_threads(size_t extra, void (*work)(void*), void* context) {
  std::vector<std::thread> threads;
  try {
    threads.reserve(extra);
  } catch (const std::bad_alloc&) {
    extra = 0;  // no room to keep track of threads: the calling thread alone
  }
  for (size_t t = 0; t < extra; ++t) {
    try {
      threads.emplace_back(work, context);
    } catch (const std::system_error&) {
      break;  // the system allows no more threads now
    } catch (const std::bad_alloc&) {
      break;  // nor is there memory for a thread's state
    }
  }
  try {
    work(context);
  } catch (...) {
    for (std::thread& thread : threads) thread.join();
    throw;
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace idxsort
