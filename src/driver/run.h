// One run on a command line already read: the files, the style file, the
// index files, the sort, the formatted index, and the files put in place.
#pragma once

#include "driver/command_line.h"

namespace idxsort {

// Runs the job of `cl` and returns its exit status, 0. A fatal error ends
// the run by throwing FatalError (std::bad_alloc when memory runs out);
// files written so far are then left as they were before the run.
int run_index(const CommandLine& cl);

}  // namespace idxsort
