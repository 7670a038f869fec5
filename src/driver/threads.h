// The number of threads a run uses.
#pragma once

namespace idxsort {

// The environment variable that caps the threads of a run.
inline constexpr const char* kThreadsVariable = "IDXSORT_THREADS";

// The threads of a run on `cores` cores (at least 1), given `setting`, the
// value of IDXSORT_THREADS or null when it is not set: at most that many,
// never more than the cores. A value that is not a whole number of at least
// 1, written in decimal digits alone, is ignored.
unsigned run_threads(unsigned cores, const char* setting);

}  // namespace idxsort
