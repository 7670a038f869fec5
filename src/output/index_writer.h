// The output driver: preamble, start page, groups with headings, items by
// level with their page lists, postamble, and the "done" summary.
#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "base/thread_limits.h"
#include "input/entry_store.h"
#include "input/shown_keys.h"
#include "language/language_order.h"
#include "style/settings.h"

namespace idxsort {

struct OutputContext {
  const StyleSettings& style;
  bool implicit_ranges;
  Diagnostics& diag;
  std::ostream& out;
  std::string_view output_name;
  // The page number of the start-page command, or null for none.
  const std::string* start_page = nullptr;
  // The store of the entries, which knows the files they came from (for
  // warnings) and holds their keys. REQUIRES: not null.
  const EntryStore* entries;
  // The order by language the entries were sorted in, which also decides
  // their groups and headings; null for the byte order.
  const LanguageOrder* language = nullptr;
  // The shown texts of the sort texts when they were read as markup: the
  // class, group and heading of a level-0 key are then those of its shown
  // text. Null: those of the sort text itself.
  const ShownKeys* shown = nullptr;
  // Ordered by language, the group of each key by key number, as the sort
  // worked it out (SortedEntries::key_groups). REQUIRES: one for every key
  // of `entries` when `language` is set.
  std::span<const KeyGroup> key_groups = {};
  // When the index is large enough to be cut into chunks written side by
  // side, and on how many threads. What is written never depends on it.
  ThreadLimits threads = ThreadLimits();
};

// Writes the formatted index of the sorted entries (at least one).
// Returns the number of lines written, as reported in the summary.
int64_t write_index(std::span<IndexEntry* const> sorted, const OutputContext& ctx);

}  // namespace idxsort
