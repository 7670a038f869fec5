// One run on a command line already read: the files, the style file, the
// index files, the sort, the formatted index, and the files put in place.
#pragma once

#include "driver/command_line.h"

namespace idxsort {

// Runs the job of `cl` and returns its exit status: 0, or 2 under --strict
// when an index line was rejected, a style attribute ignored or an output
// warning written. A fatal error ends the run by throwing FatalError
// (std::bad_alloc when memory runs out); the files it would write are then
// left as they were before the run.
int run_index(const CommandLine& cl);

}  // namespace idxsort
