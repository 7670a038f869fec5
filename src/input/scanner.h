// The raw index file scanner: keyword, two arguments, one entry per line.
#pragma once

#include <cstdint>
#include <string>

#include "base/byte_reader.h"
#include "input/input_context.h"

namespace idxsort {

// Entries begun and rejected in one file (or a whole run).
struct ScanCounts {
  int64_t read = 0;
  int64_t rejected = 0;
  int64_t accepted() const { return read - rejected; }
};

// Reads one raw index file from `in` to its end: announces "Scanning input
// file %s...", reports every malformed line as an index error naming
// `input_name` and its line, appends accepted entries to ctx.entries and
// ends the progress line with its "done" summary.
ScanCounts scan_index_file(const std::string* input_name, ByteReader& in, InputContext& ctx);

}  // namespace idxsort
