// Page number analysis: a page argument such as 12, xiv, B-12 or 2-3-17
// encoded as fields that order as plain numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/entry_store.h"
#include "style/settings.h"

namespace idxsort {

struct PageNumber {
  int32_t fields[kMaxPageFields] = {};  // base of the field's kind + value
  int count = 0;
  int type = -9999;  // kind of the first field
};

// Encodes `text` with the compositor and kind bases of `style`. On failure
// returns false with `error` set to the index error text to report.
bool parse_page_number(std::string_view text, const StyleSettings& style, PageNumber& out, std::string& error);

}  // namespace idxsort
