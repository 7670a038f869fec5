// How much work makes a stage share it out among threads, and among how
// many. The run holds one ThreadLimits beside its other state and hands it
// to the stages; it is never a style setting or an option. Tests and fuzz
// targets lower the thresholds, so that the threaded paths run on small
// inputs. Nothing a run writes depends on them.
#pragma once

#include <cstddef>

namespace idxsort {

struct ThreadLimits {
  // The distinct keys ordered by language that make one more thread for
  // their order keys: one thread for each this many keys.
  size_t keys_per_thread = 16384;
  // Writing the index: the sorted entries are cut into chunks of about
  // this many, each formatted on a thread of its own, when there are at
  // least `least_entries_to_write_in_parallel` of them.
  size_t entries_per_write_chunk = 4096;
  size_t least_entries_to_write_in_parallel = 65536;
  // The most threads a stage starts, its own included; never more than the
  // cores the run may use.
  unsigned most_threads = 4;
  // The fewest entries the sort shares among threads; fewer are sorted on
  // the calling thread alone, and no thread is started for them.
  size_t sort_entries_for_threads = 32768;
  // The smallest part of a split of the sort's quicksort that is sorted as
  // a task of its own, beside the other part; smaller parts are sorted by
  // the thread that split them.
  size_t sort_part_for_task = 4096;
};

}  // namespace idxsort
