// The style file reader: specifier names and their attributes overwrite the
// style settings; faulty attributes are reported as style errors.
#pragma once

#include <string_view>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "style/settings.h"

namespace idxsort {

// Reads the whole style file from `in` into `style`, announcing "Scanning
// style file %s", one dot per accepted attribute, and the "done" summary.
void read_style_file(std::string_view style_name, ByteReader& in, StyleSettings& style, Diagnostics& diag);

}  // namespace idxsort
