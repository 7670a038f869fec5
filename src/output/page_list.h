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

#include "input/entry_store.h"
#include "output/line_writer.h"
#include "output/output_events.h"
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
  // Warnings go to `events`, naming the entry's file from `entries`.
  PageList(const StyleSettings& style, bool implicit_ranges, LineWriter& line, OutputEvents& events,
           const EntryStore* entries)
      : style_(style),
        implicit_ranges_(implicit_ranges),
        line_(line),
        events_(events),
        entries_(entries),
        see_last_(style.see_last.on),
        page_once_(style.page_once.on) {}

  // Starts the page list of a new item. `from_here` holds the sorted
  // entries from the one that starts the item to the end (marked
  // duplicates included); the item is its leading entries with equal keys,
  // and they are handed to add_page in that order. Only the entries of the
  // item are looked at, and only a few ahead of the one being added. An
  // open explicit range is left as it is.
  void begin_item_pages(std::span<IndexEntry* const> from_here);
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

  // What an entry of the item is to the two rules.
  enum class Role : uint8_t {
    kRangeMarker,     // opens or closes a range, whatever follows
    kPlain,           // no encapsulator, or hyperpage
    kCrossReference,  // see, seealso, ... (see output/cross_reference.h)
    kEmphasis,        // any other encapsulator
  };
  Role role_of(const IndexEntry& entry) const;

  // Whether `entry` takes part in the page walk. An entry left out is
  // remembered, so that its range operators are not checked either.
  bool takes_part(const IndexEntry& entry);
  // Whether an entry of the item after the plain `entry` is on its page
  // and emphasised.
  bool emphasis_ahead(const IndexEntry& entry);
  // Writes the item's cross-references (xrefs_), each encapsulator text
  // once, in sorted order; the last is the item's final piece.
  void write_cross_references();
  // Drops from xrefs_ every cross-reference whose text an earlier one
  // already has.
  void drop_repeated_cross_references();
  // Writes `entry`'s page wrapped in the encapsulator `encap`.
  void write_encapsulated(const IndexEntry& entry, std::string_view encap, bool final);

  const StyleSettings& style_;
  bool implicit_ranges_;
  LineWriter& line_;
  OutputEvents& events_;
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
  // The sorted entries from the current item's first one on, and the
  // position in them of the last entry looked for.
  std::span<IndexEntry* const> rest_;
  size_t cursor_ = 0;
  // The last emphasised entry of the item that was added, or null.
  const IndexEntry* last_emphasis_ = nullptr;
  // The entries before rest_[ahead_end_] were looked at from an earlier
  // plain entry of their page: ahead_emphasis_ tells whether one of them is
  // emphasised.
  size_t ahead_end_ = 0;
  bool ahead_emphasis_ = false;
  // The last entry left out of the walk.
  const IndexEntry* left_out_ = nullptr;
  // The item's cross-references kept for its end, in sorted order, and a
  // list of their positions for finding repeated texts. Their storage is
  // kept from item to item.
  struct KeptReference {
    const IndexEntry* entry;  // null once an earlier one has the same text
    std::string_view text;    // its encapsulator
    uint64_t fingerprint;     // of the text, compared first
  };
  std::vector<KeptReference> xrefs_;
  std::vector<uint32_t> by_text_;
};

}  // namespace idxsort
