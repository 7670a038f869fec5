// The program around a run: the standard descriptors and signals it starts
// with, --help and --version, and the exit status of every ending.
#pragma once

namespace idxsort {

// Runs the whole job for the given command line and returns the exit
// status: 0 at a normal end, 1 after a fatal error, 2 at the end of a
// strict run that reported faults.
int run_idxsort(int argc, char** argv);

}  // namespace idxsort
