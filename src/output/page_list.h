// Page list assembly: the pages of the consecutive entries of one item
// become single pages, pairs and ranges, each possibly wrapped in its
// encapsulator, and are handed piece by piece to the line writer.
//
// Implicit runs join repeated and consecutive pages with the same
// encapsulator; explicit ranges are opened and closed by entries whose
// encapsulator begins with the range characters. Inconsistencies are
// reported as output warnings and counted.
//
// Two rules of the style change which of an item's entries take part in
// that walk. With `see_last`, cross-references stay out of it and are
// written after the pages, each text once. With `page_once`, a plain page
// is left out when an emphasised entry of the item is on the same page.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
        entries_(entries),
        see_last_(style.see_last.on),
        page_once_(style.page_once.on) {}

  // Whether begin_item_pages reads the whole item; when false, the item's
  // first entry alone may be passed.
  bool needs_item_span() const { return see_last_ || page_once_; }

  // Starts the page list of a new item. `item` holds the item's entries in
  // sorted order, the marked duplicates among them included, beginning
  // with the entry that starts the item; the entries are handed to
  // add_page in that order. An open explicit range is left as it is.
  void begin_item_pages(std::span<IndexEntry* const> item);
  // Adds the page of an entry whose key equals the previous entry's key.
  void add_page(const IndexEntry& entry);
  // Closes the item's page list: reports a range still open, then writes
  // the pending run and the cross-references kept apart; the last piece is
  // the item's final one.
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

  // Whether `entry` takes part in the page walk. An entry left out is
  // remembered, so that its range operators are not checked either.
  bool takes_part(const IndexEntry& entry);
  // Whether a range character begins `entry`'s encapsulator.
  bool is_range_marker(const IndexEntry& entry) const;
  // Whether another entry of the item on `entry`'s page (which is item_[at])
  // has an encapsulator that is neither plain nor a cross-reference.
  bool page_has_emphasis(size_t at);
  // Whether `entry` is such an emphasised entry.
  bool is_emphasis(const IndexEntry& entry) const;
  // Writes the item's cross-references, each encapsulator text once, in
  // sorted order; the last is the item's final piece.
  void write_cross_references();
  // Leaves null in xrefs_ every cross-reference whose text an earlier one
  // already has.
  void drop_repeated_cross_references();
  // Writes `entry`'s page wrapped in the encapsulator `encap`.
  void write_encapsulated(const IndexEntry& entry, std::string_view encap, bool final);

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

  bool see_last_;
  bool page_once_;
  // The current item's entries, and how far add_page has come in them.
  std::span<IndexEntry* const> item_;
  size_t cursor_ = 0;
  // The last entry left out of the walk.
  const IndexEntry* left_out_ = nullptr;
  // Whether the item has cross-references kept for its end.
  bool has_cross_references_ = false;
  // The entries item_[page_begin_, page_end_) are on one page, the last
  // looked at; page_emphasis_ tells whether one of them is emphasised.
  size_t page_begin_ = 0;
  size_t page_end_ = 0;
  bool page_emphasis_ = false;
  // Storage for write_cross_references, kept from item to item.
  std::vector<const IndexEntry*> xrefs_;
  std::vector<uint32_t> by_text_;
};

}  // namespace idxsort
