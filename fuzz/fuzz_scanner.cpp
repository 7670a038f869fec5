// Fuzz target: the bytes as one raw index file, scanned with the default
// settings into an entry store. The first byte chooses the options: an odd
// one turns blank compression (-c) on, and its next three bits a block size
// of 1 to 8 bytes for a second scan of the same bytes from a stream, which
// must give the same entries and transcript as the scan from memory (the
// scanner reads ahead within a block and must not care where blocks end).
// Besides the sanitizers, the counts of the scan and every accepted entry
// are checked.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "base/message_format.h"
#include "fuzz_checks.h"
#include "input/entry_store.h"
#include "input/scanner.h"
#include "style/settings.h"

namespace idxsort::fuzz {
namespace {

struct Scan {
  EntryStore entries;
  const std::string* name = nullptr;
  ScanCounts counts;
  std::string transcript;
};

std::unique_ptr<Scan> scan(ByteReader& in, const StyleSettings& style, bool compress_blanks) {
  auto result = std::make_unique<Scan>();
  std::ostringstream transcript;
  Diagnostics diag(std::cerr);
  diag.set_verbose(false);
  diag.set_transcript(&transcript);
  result->name = result->entries.add_file_name("fuzz.idx");
  InputContext ctx{style, compress_blanks, diag, result->entries};
  result->counts = scan_index_file(result->name, in, ctx);
  result->transcript = transcript.str();
  return result;
}

void scan_once(std::string_view file, bool compress_blanks, size_t block_size) {
  const StyleSettings style;
  ByteReader memory_in(file);
  std::unique_ptr<Scan> s = scan(memory_in, style, compress_blanks);

  // Every begun entry is accepted or rejected, and at most one entry begins
  // on a line.
  int64_t lines = std::count(file.begin(), file.end(), '\n') + 1;
  FUZZ_CHECK(s->counts.rejected >= 0 && s->counts.rejected <= s->counts.read);
  FUZZ_CHECK(s->counts.read <= lines);
  FUZZ_CHECK(s->counts.accepted() == static_cast<int64_t>(s->entries.size()));

  int64_t previous_line = 0;
  for (const IndexEntry* entry : in_input_order(s->entries)) {
    const IndexEntry& e = *entry;
    check_entry_invariants(e, style);
    FUZZ_CHECK(s->entries.source_file(e) == s->name);
    FUZZ_CHECK(e.source_line > previous_line && e.source_line <= lines);
    previous_line = e.source_line;
    if (compress_blanks && file.find(style.quote) == std::string_view::npos) check_compressed_blanks(e);
  }

  // The transcript ends with the summary of this file.
  std::string summary = format_message("done (%d %s, %d %s).\n",
                                       {s->counts.accepted(), "entries accepted", s->counts.rejected, "rejected"});
  FUZZ_CHECK(s->transcript.starts_with("Scanning input file fuzz.idx..."));
  FUZZ_CHECK(s->transcript.ends_with(summary));

  // The same bytes from a stream, in small blocks.
  MemoryFile file_copy(file);
  ByteReader stream_in(file_copy.get(), block_size);
  std::unique_ptr<Scan> t = scan(stream_in, style, compress_blanks);
  FUZZ_CHECK(t->counts.read == s->counts.read && t->counts.rejected == s->counts.rejected);
  FUZZ_CHECK(describe_entries(t->entries) == describe_entries(s->entries));
  FUZZ_CHECK(t->transcript == s->transcript);
}

}  // namespace
}  // namespace idxsort::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t options = size > 0 ? data[0] : 0;
  bool compress_blanks = (options & 1) != 0;
  size_t block_size = 1 + ((options >> 1) & 7);
  idxsort::fuzz::scan_once(idxsort::fuzz::as_text(data, size), compress_blanks, block_size);
  return 0;
}
