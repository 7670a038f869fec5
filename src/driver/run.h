// The run driver: the command line, then the reading phase (style file and
// index files), then the writing phase (sort and formatted index).
#pragma once

namespace idxsort {

// Runs the whole job for the given command line and returns the exit
// status: 0 at a normal end, 1 after a fatal error.
int run_idxsort(int argc, char** argv);

}  // namespace idxsort
