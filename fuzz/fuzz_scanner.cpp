// Fuzz target: the bytes as one raw index file, scanned with the default
// settings into an entry store. An odd first byte turns blank compression
// (option -c) on. Besides the sanitizers, the counts of the scan and every
// accepted entry are checked.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "driver/byte_reader.h"
#include "driver/diagnostics.h"
#include "driver/message_format.h"
#include "fuzz_checks.h"
#include "input/entry.h"
#include "input/scanner.h"
#include "style/settings.h"

namespace idxsort::fuzz {
namespace {

void scan_once(std::string_view file, bool compress_blanks) {
  const StyleSettings style;
  std::ostringstream transcript;
  Diagnostics diag(std::cerr);
  diag.set_verbose(false);
  diag.set_transcript(&transcript);
  EntryStore entries;
  const std::string* name = entries.add_file_name("fuzz.idx");
  InputContext ctx{style, compress_blanks, diag, entries};
  ByteReader in(file);

  ScanCounts counts = scan_index_file(name, in, ctx);

  // Every begun entry is accepted or rejected, and at most one entry begins
  // on a line.
  int64_t lines = std::count(file.begin(), file.end(), '\n') + 1;
  FUZZ_CHECK(counts.rejected >= 0 && counts.rejected <= counts.read);
  FUZZ_CHECK(counts.read <= lines);
  FUZZ_CHECK(counts.accepted() == static_cast<int64_t>(entries.size()));

  int64_t previous_line = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& e = entries[i];
    check_entry_invariants(e, style);
    FUZZ_CHECK(e.source_file == name);
    FUZZ_CHECK(e.source_line > previous_line && e.source_line <= lines);
    previous_line = e.source_line;
  }

  // The transcript ends with the summary of this file.
  std::string summary =
      format_message("done (%d %s, %d %s).\n", {counts.accepted(), "entries accepted", counts.rejected, "rejected"});
  std::string text = transcript.str();
  FUZZ_CHECK(text.starts_with("Scanning input file fuzz.idx..."));
  FUZZ_CHECK(text.ends_with(summary));
}

}  // namespace
}  // namespace idxsort::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bool compress_blanks = size > 0 && (data[0] & 1) != 0;
  idxsort::fuzz::scan_once(idxsort::fuzz::as_text(data, size), compress_blanks);
  return 0;
}
