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
  // their order keys: one thread for each this many keys.
  size_t keys_per_thread = 16384;
  // The most threads a stage starts, its own included; never more than the
  // cores the run may use.
  unsigned most_threads = 4;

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
};

}  // namespace idxsort
