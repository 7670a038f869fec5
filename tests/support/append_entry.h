// An entry appended to a store as the scanner appends it, complete at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "input/entry_store.h"

namespace idxsort::testing {

// As EntryStore::append_batched, with the entry's key looked up before it
// is returned.
inline IndexEntry& append_entry(EntryStore& store, const EntryTexts& texts, std::span<const int32_t> fields,
                                int page_kind, const std::string* source_file, int64_t source_line) {
  IndexEntry& e = store.append_batched(texts, fields, page_kind, source_file, source_line);
  store.finish_pending_keys();
  return e;
}

}  // namespace idxsort::testing
