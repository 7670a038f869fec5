// Fuzz target: the bytes as a style file, read over the default settings.
// Afterwards the settings must still be consistent (newline counts, the
// measure, the special characters, string lengths, the page kind bases),
// and the transcript must end with the reader's summary, whose count of
// ignored attributes equals the number of style errors reported. A second
// reading of the same bytes from a stream, in blocks of 1 to 8 bytes chosen
// by the first byte, must give the same settings and transcript.
#include <charconv>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "fuzz_checks.h"
#include "style/settings.h"
#include "style/style_reader.h"

namespace idxsort::fuzz {
namespace {

// A style name longer than any text of the file that a message can quote
// (at most 143 characters), so that no attribute can fake an error header.
const std::string kStyleName = "fuzz-" + std::string(200, 'x') + ".ist";

// Reads the decimal number at the front of `text` into `value` and drops
// it; false when `text` does not begin with one.
bool take_number(std::string_view& text, int64_t& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return false;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return true;
}

bool take(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The number of style error headers in the transcript. A header need not
// open a line: the two number messages end without a line end.
int64_t count_style_errors(std::string_view transcript) {
  const std::string header = "** Input style error (file = " + kStyleName + ", line = ";
  int64_t count = 0;
  for (size_t at = transcript.find(header); at != std::string_view::npos; at = transcript.find(header, at + 1)) ++count;
  return count;
}

struct Reading {
  StyleSettings style;
  std::string transcript;
};

Reading read(ByteReader& in) {
  Reading result;
  std::ostringstream transcript;
  Diagnostics diag(std::cerr);
  diag.set_verbose(false);
  diag.set_transcript(&transcript);
  read_style_file(kStyleName, in, result.style, diag);
  result.transcript = transcript.str();
  return result;
}

void read_once(std::string_view file, size_t block_size) {
  ByteReader memory_in(file);
  Reading r = read(memory_in);

  check_style_invariants(r.style);

  // "done (R attributes redefined, I ignored).\n" closes the transcript.
  const std::string& text = r.transcript;
  FUZZ_CHECK(text.starts_with("Scanning style file " + kStyleName));
  size_t at = text.rfind("done (");
  FUZZ_CHECK(at != std::string::npos);
  std::string_view summary = std::string_view(text).substr(at + 6);
  int64_t redefined = 0;
  int64_t ignored = 0;
  FUZZ_CHECK(take_number(summary, redefined));
  FUZZ_CHECK(take(summary, " attributes redefined, "));
  FUZZ_CHECK(take_number(summary, ignored));
  FUZZ_CHECK(summary == " ignored).\n");
  FUZZ_CHECK(ignored >= 0);
  FUZZ_CHECK(ignored == count_style_errors(std::string_view(text).substr(0, at)));

  MemoryFile file_copy(file);
  ByteReader stream_in(file_copy.get(), block_size);
  Reading t = read(stream_in);
  FUZZ_CHECK(describe_style(t.style) == describe_style(r.style));
  FUZZ_CHECK(t.transcript == r.transcript);
}

}  // namespace
}  // namespace idxsort::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t block_size = 1 + (size > 0 ? data[0] % 8 : 0);
  idxsort::fuzz::read_once(idxsort::fuzz::as_text(data, size), block_size);
  return 0;
}
