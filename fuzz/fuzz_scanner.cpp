// Fuzz target: the bytes as one raw index file, scanned with the default
// settings into an entry store. The first byte chooses the options: an odd
// one turns blank compression (-c) on, and its next three bits a block size
// of 1 to 8 bytes for a second scan of the same bytes from a stream, which
// must give the same entries and transcript as the scan from memory (the
// scanner reads ahead within a block and must not care where blocks end).
// Its last four bits choose how two more scans go in parts side by side, on
// 2 to 5 threads and in parts of 1 to 29 bytes: one from memory, one from a
// stream in those blocks and windows of a few; both must give what the
// scan on one thread gave, key numbers included.
// Besides, the counts of the scan and every accepted entry are checked.
#include <algorithm>
#include <array>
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

ThreadLimits one_thread() {
  ThreadLimits limits;
  limits.threads = 1;
  return limits;
}

std::unique_ptr<Scan> scan(ByteReader& in, const StyleSettings& style, bool compress_blanks,
                           const ThreadLimits& limits = one_thread()) {
  auto result = std::make_unique<Scan>();
  std::ostringstream transcript;
  Diagnostics diag(std::cerr);
  diag.set_verbose(false);
  diag.set_transcript(&transcript);
  result->name = result->entries.add_file_name("fuzz.idx");
  InputContext ctx{style, compress_blanks, diag, result->entries, limits};
  result->counts = scan_index_file(result->name, in, ctx);
  result->transcript = transcript.str();
  return result;
}

// The entries with their key numbers, and the key blocks.
std::string describe_keys(EntryStore& entries) {
  std::string out;
  entries.for_each_entry([&](const IndexEntry& e) { out += std::to_string(e.key_number()) + ' '; });
  return out + std::to_string(entries.key_blocks());
}

void same_scans(Scan& got, Scan& want) {
  FUZZ_CHECK(got.counts.read == want.counts.read && got.counts.rejected == want.counts.rejected);
  FUZZ_CHECK(describe_entries(got.entries) == describe_entries(want.entries));
  FUZZ_CHECK(describe_keys(got.entries) == describe_keys(want.entries));
  FUZZ_CHECK(got.transcript == want.transcript);
}

void scan_once(std::string_view file, bool compress_blanks, size_t block_size, ThreadLimits parted) {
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
  same_scans(*t, *s);

  // In parts side by side: from memory, then from the stream in windows of
  // a few blocks (lines crossing their ends).
  ByteReader parted_memory_in(file);
  std::unique_ptr<Scan> p = scan(parted_memory_in, style, compress_blanks, parted);
  same_scans(*p, *s);
  FUZZ_CHECK(file.size() < 2 * parted.read_chunk + 3 || file.find('\n') == std::string_view::npos ||
             p->counts.parts > 0);
  MemoryFile windowed_copy(file);
  ByteReader windowed_in(windowed_copy.get(), block_size);
  parted.read_window = block_size * (2 + parted.read_chunk % 5);
  std::unique_ptr<Scan> w = scan(windowed_in, style, compress_blanks, parted);
  same_scans(*w, *s);
}

}  // namespace
}  // namespace idxsort::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t options = size > 0 ? data[0] : 0;
  bool compress_blanks = (options & 1) != 0;
  size_t block_size = 1 + ((options >> 1) & 7);
  idxsort::ThreadLimits parted;
  parted.threads = 2 + ((options >> 4) & 3);
  parted.read_chunk = std::array<size_t, 4>{1, 3, 8, 29}[(options >> 6) & 3];
  idxsort::fuzz::scan_once(idxsort::fuzz::as_text(data, size), compress_blanks, block_size, parted);
  return 0;
}
