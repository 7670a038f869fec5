// Builds index entries for the sort tests: key levels as (sort, display)
// pairs, encoded page fields and an encapsulator.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "append_entry.h"
#include "input/entry_store.h"
#include "input/key_fields.h"
#include "sort/ordering.h"
#include "style/settings.h"

namespace idxsort::testing {

struct Level {
  std::string_view sort;
  std::string_view actual = "";
};

inline IndexEntry& add_entry(EntryStore& store, const std::vector<Level>& levels, const std::vector<int32_t>& fields,
                             std::string_view encap = "", int64_t line = 1) {
  std::string_view texts[kEntryTexts] = {};
  for (size_t level = 0; level < levels.size() && level < 3; ++level) {
    texts[kSort0 + 2 * level] = levels[level].sort;
    texts[kActual0 + 2 * level] = levels[level].actual;
  }
  texts[kEncap] = encap;
  texts[kPageText] = "p";
  return append_entry(store, texts, fields, kArabic, nullptr, line);
}

}  // namespace idxsort::testing
