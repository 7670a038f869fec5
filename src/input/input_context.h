// What the reading stages need from the run.
#pragma once

#include "base/diagnostics.h"
#include "base/thread_limits.h"
#include "input/entry_store.h"
#include "style/settings.h"

namespace idxsort {

struct InputContext {
  const StyleSettings& style;
  bool compress_blanks;
  Diagnostics& diag;
  EntryStore& entries;
  // How reading shares out its work among threads.
  ThreadLimits threads = {};
};

}  // namespace idxsort
