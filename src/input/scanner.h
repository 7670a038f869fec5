// The raw index file scanner: keyword, two arguments, one entry per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "input/entry_store.h"
#include "style/settings.h"

namespace idxsort {

// What the reading stages need from the run.
struct InputContext {
  const StyleSettings& style;
  bool compress_blanks;
  Diagnostics& diag;
  EntryStore& entries;
};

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

// Analyses the two arguments of a complete line ending at `line`; links the
// entry and returns true, or reports the index error and returns false.
// The caller counts the rejection; make_entry counts nothing.
bool make_entry(std::string_view first_argument, std::string_view second_argument, const std::string* input_name,
                int64_t line, InputContext& ctx);

}  // namespace idxsort
