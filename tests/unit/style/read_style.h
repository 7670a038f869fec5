// Runs the style file reader on an in-memory file and keeps what it wrote.
#pragma once

#include <sstream>
#include <string>
#include <string_view>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "style/settings.h"
#include "style/style_reader.h"

namespace idxsort::testing {

struct StyleRun {
  StyleSettings style;
  std::string transcript;
  std::string err;  // what went to standard error
};

// Reads `text` as the style file "t.ist" into `start`.
inline StyleRun read_style(std::string_view text, StyleSettings start = {}, bool verbose = true) {
  StyleRun run{std::move(start), "", ""};
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_verbose(verbose);
  diag.set_transcript(&transcript);
  ByteReader in(text);
  read_style_file("t.ist", in, run.style, diag);
  run.transcript = transcript.str();
  run.err = err.str();
  return run;
}

// The opening of every transcript of "t.ist".
inline const std::string kScanning = "Scanning style file t.ist";

// A style error header for "t.ist" at `line`, followed by `text`.
inline std::string style_error(int line, std::string_view text) {
  return "** Input style error (file = t.ist, line = " + std::to_string(line) + "):\n   -- " + std::string(text);
}

// The summary line.
inline std::string done(int redefined, int ignored) {
  return "done (" + std::to_string(redefined) + " attributes redefined, " + std::to_string(ignored) + " ignored).\n";
}

}  // namespace idxsort::testing
