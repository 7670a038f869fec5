// How much work makes a stage share it out among threads, and among how
// many. The run holds one ThreadLimits beside its other state and hands it
// to the stages; it is never a style setting or an option. Tests and fuzz
// targets lower the thresholds, so that the threaded paths run on small
// inputs. Nothing a run writes depends on them.
#pragma once

#include <cstddef>

#include "base/parallel.h"

namespace idxsort {

struct ThreadLimits {
  // The threads the run may use, the calling thread among them: the cores
  // the run is bound to, or fewer when the environment says so. With 1,
  // no stage starts a thread.
  unsigned threads = usable_cores();

  // The distinct keys ordered by language that make one more thread for
  // their order keys: one thread for each this many keys, as many as the
  // stage may use.
  size_t keys_per_thread = 16384;
  // Writing the index: the sorted entries are cut into chunks of about
  // this many, each formatted on a thread of its own, when there are at
  // least `least_entries_to_write_in_parallel` of them.
  size_t entries_per_write_chunk = 4096;
  size_t least_entries_to_write_in_parallel = 65536;
  // The most threads a stage starts, its own included; never more than
  // `threads` (see stage_threads).
  unsigned most_threads = 16;
  // The fewest entries the sort shares among threads; fewer are sorted on
  // the calling thread alone, and no thread is started for them.
  size_t sort_entries_for_threads = 32768;
  // The smallest part of a split of the sort's quicksort that is sorted as
  // a task of its own, beside the other part; smaller parts are sorted by
  // the thread that split them.
  size_t sort_part_for_task = 4096;

  // The fewest distinct keys (or texts) whose ranking, or another walk
  // over them, is shared among threads; fewer are ranked (or walked) on
  // the calling thread alone.
  size_t least_keys_to_rank_in_parallel = 16384;

  // Reading an index file: it is read up to this many bytes at a time (a
  // window; the first few smaller), and the whole lines of a window are
  // cut into parts of about read_chunk bytes (the first few smaller),
  // scanned side by side. A file whose first window holds less than two
  // parts is scanned on the calling thread. The window and what its parts
  // hold are most of the memory that reading takes beyond the entries.
  size_t read_window = size_t{4} << 20;
  size_t read_chunk = size_t{256} << 10;
  // The most threads reading uses, the calling one included. The calling
  // thread stores what the others scan, which takes it about a third of
  // the time it takes to scan: a few others keep up with it, and more
  // would only wait, or take cores from the rest of the machine.
  unsigned read_threads = 6;

  // The threads one stage may use, its own included: at least 1.
  unsigned stage_threads() const {
    unsigned n = threads < most_threads ? threads : most_threads;
    return n > 0 ? n : 1;
  }
};

}  // namespace idxsort
