// A part of an index file scanned on its own, on any thread: the entries it
// made, the index errors it found with their lines, and its counts, kept to
// be replayed later, in the order of the file, into the run's transcript and
// store as a scan of the whole file would have written them there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/byte_reader.h"
#include "base/page_buffer.h"
#include "input/entry_batch.h"
#include "input/scanner.h"
#include "style/settings.h"

namespace idxsort {

struct ScannedPart {
  // An index error, on a line counted from the start of the part, after
  // `accepted_before` entries of the part were accepted.
  struct Message {
    int64_t line;
    size_t accepted_before;
    std::string text;
  };

  // The accepted entries, their source lines counted from the start of the
  // part.
  EntryBatch entries;
  std::vector<Message> messages;
  ScanCounts counts;
  int64_t lines = 0;    // the line ends met
  bool at_end = false;  // the input ended in it
};

// Scans `text`, whole lines that follow a line end of a file (or begin the
// file after its byte-order mark), keeping the entries in `buffer`. Touches
// nothing shared: parts of one file may be scanned side by side.
ScannedPart scan_part(std::string_view text, const StyleSettings& style, bool compress_blanks,
                      PageBuffer buffer = PageBuffer());

// Scans the next line of `in`, from where it stands (after a line end) to
// its end or the end of the input: a line that goes on past the bytes read
// ahead is read on as far as it goes.
ScannedPart scan_next_line(ByteReader& in, const StyleSettings& style, bool compress_blanks);

}  // namespace idxsort
