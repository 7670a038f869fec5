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
  // The parts scanned side by side (none when the file was scanned on the
  // calling thread alone); nothing else depends on it.
  int64_t parts = 0;
  int64_t accepted() const { return read - rejected; }
  ScanCounts& operator+=(const ScanCounts& other) {
    read += other.read;
    rejected += other.rejected;
    parts += other.parts;
    return *this;
  }
};

// Reads one raw index file from `in` to its end: announces "Scanning input
// file %s...", reports every malformed line as an index error naming
// `input_name` and its line, appends accepted entries to ctx.entries and
// ends the progress line with its "done" summary.
//
// A large file is read in windows of ctx.threads.read_window bytes, and the
// whole lines of each window are scanned in parts on several threads; what
// the parts found is then written and stored in the order of the file. The
// transcript, the counts and the entries are the same, byte for byte, as
// those of a scan on one thread.
ScanCounts scan_index_file(const std::string* input_name, ByteReader& in, InputContext& ctx);

}  // namespace idxsort
