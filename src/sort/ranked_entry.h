// The record the sort moves when the keys of a run have been ranked, and
// its comparison: most comparisons read one number and never reach the
// entries.
#pragma once

#include <cassert>
#include <cstdint>

#include "input/entry_store.h"
#include "sort/ordering.h"

namespace idxsort {

// An entry as the sort moves it when the keys have been ranked: the rank
// of its key among the distinct keys and its first page field sit beside
// the reference as one number, so that most comparisons need not reach
// the entry. (Encoded page fields are never negative.) The reference
// carries two flags in its low bits (entries are 8-byte aligned): a plain
// page (one field, no encapsulator), and the duplicate mark, kept equal to
// the entry's own; two plain pages of equal order are exact duplicates.
static_assert(alignof(IndexEntry) >= 8, "RankedEntry keeps flags in the low bits of entry addresses");
class RankedEntry {
 public:
  RankedEntry() = default;
  // REQUIRES: the ranks order as the keys do, equal keys have equal ranks;
  // `e` is 8-byte aligned.
  RankedEntry(uint32_t key_rank, IndexEntry* e)
      : order((uint64_t{key_rank} << 32) | static_cast<uint32_t>(e->page_fields()[0])),
        tagged_(reinterpret_cast<uintptr_t>(e) |
                (e->page_fields().size() == 1 && e->page_encap().empty() ? kPlain : 0) |
                (e->is_duplicate() ? kMarked : 0)) {
    assert(e->page_fields()[0] >= 0);
    assert((reinterpret_cast<uintptr_t>(e) & kFlags) == 0);
  }
  IndexEntry* entry() const { return reinterpret_cast<IndexEntry*>(tagged_ & ~kFlags); }
  // Whether the entry is marked as a duplicate, as far as the sort knows.
  bool marked() const { return (tagged_ & kMarked) != 0; }

  uint64_t order = 0;  // the key rank, then the first page field

 private:
  friend class EntryOrdering;
  static constexpr uintptr_t kPlain = 1;
  static constexpr uintptr_t kMarked = 2;
  static constexpr uintptr_t kFlags = 7;
  uintptr_t tagged_ = 0;
};

// The sign of the result is that of the comparison of the two entries.
inline int EntryOrdering::operator()(const RankedEntry& a, RankedEntry& b) {
  count();
  return uncounted(a, b);
}

inline int EntryOrdering::uncounted(const RankedEntry& a, RankedEntry& b) {
  // The key ranks, then the first page fields, with which compare_pages
  // starts, usually decide.
  if (a.order != b.order) return a.order < b.order ? -1 : 1;
  if (a.tagged_ & b.tagged_ & RankedEntry::kPlain) {
    // Exact duplicates, marked as compare_pages would mark them.
    if (!(a.tagged_ & RankedEntry::kMarked) && !(b.tagged_ & RankedEntry::kMarked)) {
      b.tagged_ |= RankedEntry::kMarked;
      b.entry()->mark_duplicate();
    }
    return 0;
  }
  int r = compare_pages(*a.entry(), *b.entry(), style_.range_open, style_.range_close);
  if (b.entry()->is_duplicate()) b.tagged_ |= RankedEntry::kMarked;
  return r;
}

}  // namespace idxsort
