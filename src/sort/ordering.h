// The order of the formatted index: entries by key level by level (sort
// text, then display text), then by page; exact duplicates get marked.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "input/entry_store.h"
#include "language/language_order.h"
#include "style/settings.h"

namespace idxsort {

// Key texts by class (symbols, numbers, letters), then within the class.
int compare_keys(std::string_view x, std::string_view y, bool letter_ordering);
// Two symbol texts: digits-first texts after the others, then bytes.
int compare_symbols(std::string_view x, std::string_view y);
// Two letter texts: case-folded, optionally skipping blanks, then bytes.
int compare_letters(std::string_view x, std::string_view y, bool letter_ordering);
// Two entries with equal keys, by page; marks `b` as a duplicate of `a`
// when both are exactly equal and `a` is not itself marked.
int compare_pages(IndexEntry& a, IndexEntry& b, char range_open, char range_close);

// The keys of two entries, level by level (sort text, then display text),
// without pages.
int compare_key_texts(KeyBlock a, KeyBlock b, bool letter_ordering);

// The keys of an entry as a byte string, its order key: the order of two
// such strings (as unsigned bytes, a string before those it begins) is
// that of compare_key_texts without blank skipping, and they are equal
// exactly when the keys compare equal. No order key begins another.
// A head is 16 bytes of it from byte `skip` on, zero-padded, as two
// big-endian numbers. Where the heads of two keys from byte 0 differ, they
// differ within both order keys and so decide as the keys do; where they
// are equal, the next heads or compare_key_texts must decide. `skip` is at
// most 64.
struct OrderHead {
  uint64_t high = 0;
  uint64_t low = 0;
  friend auto operator<=>(const OrderHead&, const OrderHead&) = default;
};
OrderHead order_head(KeyBlock key, size_t skip = 0);
// Whether the order key of `key` holds at most `size` bytes (at most 80).
// Keys whose heads agree up to where one of their order keys ends are
// equal.
bool order_key_fits(KeyBlock key, size_t size);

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
  RankedEntry(uint32_t key_rank, IndexEntry* e)
      : order((uint64_t{key_rank} << 32) | static_cast<uint32_t>(e->page_fields()[0])),
        tagged_(reinterpret_cast<uintptr_t>(e) |
                (e->page_fields().size() == 1 && e->page_encap().empty() ? kPlain : 0) |
                (e->page_type == kDuplicateMark ? kMarked : 0)) {}
  IndexEntry* entry() const { return reinterpret_cast<IndexEntry*>(tagged_ & ~kFlags); }

  uint64_t order = 0;  // the key rank, then the first page field

 private:
  friend class EntryOrdering;
  static constexpr uintptr_t kPlain = 1;
  static constexpr uintptr_t kMarked = 2;
  static constexpr uintptr_t kFlags = 7;
  uintptr_t tagged_ = 0;
};

// compare_entries with its count and progress dots.
class EntryOrdering {
 public:
  // With `language`, key texts are ordered by language.
  EntryOrdering(const StyleSettings& style, bool letter_ordering, Diagnostics& diag,
                const LanguageOrder* language = nullptr)
      : style_(style), letter_ordering_(letter_ordering), diag_(diag), language_(language) {}

  // Negative when a comes first, 0 when equal in order, positive otherwise.
  int operator()(IndexEntry* a, IndexEntry* b);
  // The same comparison, with the keys compared by their ranks: the sign
  // of the result is that of the comparison of the two entries. Inline: it
  // is the sort's innermost step.
  int operator()(const RankedEntry& a, RankedEntry& b) {
    count();
    // The key ranks, then the first page fields, with which compare_pages
    // starts, usually decide.
    if (a.order != b.order) return a.order < b.order ? -1 : 1;
    if (a.tagged_ & b.tagged_ & RankedEntry::kPlain) {
      // Exact duplicates, marked as compare_pages would mark them.
      if (!(a.tagged_ & RankedEntry::kMarked) && !(b.tagged_ & RankedEntry::kMarked)) {
        b.tagged_ |= RankedEntry::kMarked;
        b.entry()->page_type = kDuplicateMark;
      }
      return 0;
    }
    int r = compare_pages(*a.entry(), *b.entry(), style_.range_open, style_.range_close);
    if (b.entry()->page_type == kDuplicateMark) b.tagged_ |= RankedEntry::kMarked;
    return r;
  }

  int64_t comparison_count() const { return comparison_count_; }
  // Starts counting afresh; the progress counter must start afresh too
  // (Diagnostics::reset_progress).
  void reset() {
    comparison_count_ = 0;
    next_dot_ = 1;
  }
  bool letter_ordering() const { return letter_ordering_; }
  // The order by language in use, or null for the byte order.
  const LanguageOrder* language() const { return language_; }

 private:
  const StyleSettings& style_;
  bool letter_ordering_;
  Diagnostics& diag_;
  const LanguageOrder* language_;
  // Dots of the sort's progress line: at the 1st, 1501st, 3001st ...
  // comparison.
  static constexpr int64_t kComparisonsPerDot = 1500;

  // Counts a comparison. Nothing else is written while the entries are
  // sorted, so the progress line needs touching only where a dot falls
  // (its first dot also sets pending_newline, which stays set).
  void count() {
    if (++comparison_count_ == next_dot_) {
      diag_.progress_dot();
      next_dot_ += kComparisonsPerDot;
    }
  }

  int64_t comparison_count_ = 0;
  int64_t next_dot_ = 1;
};

}  // namespace idxsort
