// Page list assembly: the pages of the consecutive entries of one item
// become single pages, pairs and ranges, each possibly wrapped in its
// encapsulator, and are handed piece by piece to the line writer.
//
// Implicit runs join repeated and consecutive pages with the same
// encapsulator; explicit ranges are opened and closed by entries whose
// encapsulator begins with the range characters. Inconsistencies are
// reported as output warnings and counted.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "input/entry_store.h"
#include "output/line_writer.h"
#include "style/settings.h"

namespace idxsort {

// The encapsulator applied to an entry's page: its page_encap without a
// leading range character (so a bare range character gives "").
std::string_view effective_encap(const IndexEntry& entry, const StyleSettings& style);

// Distance from page `a` to page `b`: the difference of their last fields
// when both have the same number of fields and the same compound prefix,
// otherwise -1 (not comparable).
int64_t page_distance(const IndexEntry& a, const IndexEntry& b);

class PageList {
 public:
  PageList(const StyleSettings& style, bool implicit_ranges, LineWriter& line, Diagnostics& diag,
           std::string_view output_name, const EntryStore* entries)
      : style_(style),
        implicit_ranges_(implicit_ranges),
        line_(line),
        diag_(diag),
        output_name_(output_name),
        entries_(entries) {}

  // Starts the page list of a new item with `entry`'s page. An open
  // explicit range is left as it is.
  void begin_item_pages(const IndexEntry& entry);
  // Adds the page of an entry whose key equals the previous entry's key.
  void add_page(const IndexEntry& entry);
  // Closes the item's page list: reports a range still open, then writes
  // the pending run as the item's final piece.
  void end_item_pages();
  // Opens or closes an explicit range by the first character of `entry`'s
  // encapsulator; runs after the entry's page was handled.
  void check_range_operators(const IndexEntry& entry);

  int64_t warnings() const { return warnings_; }

 private:
  // Writes the pending run as one piece: a page, a pair or a range.
  void flush_run(bool final);
  void warn(const IndexEntry& entry, std::string_view text);
  // Starts a pending run at `entry`.
  void start_run(const IndexEntry& entry);

  const StyleSettings& style_;
  bool implicit_ranges_;
  LineWriter& line_;
  Diagnostics& diag_;
  std::string_view output_name_;
  const EntryStore* entries_;

  const IndexEntry* run_first_ = nullptr;
  const IndexEntry* run_last_ = nullptr;
  std::string_view run_encap_;  // held by run_first_
  bool explicit_range_ = false;
  bool in_range_ = false;
  const IndexEntry* range_opener_ = nullptr;
  int64_t warnings_ = 0;
  std::string piece_;  // reused for every piece
};

}  // namespace idxsort
