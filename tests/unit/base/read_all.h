// Reads all that a byte reader gives, as the scanner of lines does.
#pragma once

#include <string>

#include "base/byte_reader.h"

namespace idxsort::testing {

// Reads everything; returns the bytes before the end and how often the
// error handler ran.
inline std::string read_all(ByteReader& in, int& errors) {
  errors = 0;
  in.set_error_handler([&] { ++errors; });
  std::string bytes;
  for (int c; (c = in.get()) != ByteReader::kEof;) bytes.push_back(static_cast<char>(c));
  return bytes;
}

}  // namespace idxsort::testing
