// The order of the formatted index: entries by key level by level (sort
// text, then display text), then by page; exact duplicates get marked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/diagnostics.h"
#include "base/thread_limits.h"
#include "input/entry_store.h"
#include "input/shown_keys.h"
#include "language/language_order.h"
#include "order/byte_order.h"
#include "style/settings.h"

namespace idxsort {

// Two entries with equal keys, by page; marks `b` as a duplicate of `a`
// when both are exactly equal and `a` is not itself marked.
// REQUIRES: both entries have at least one page field.
int compare_pages(IndexEntry& a, IndexEntry& b, char range_open, char range_close);

// The keys of two entries, level by level (sort text, then display text),
// without pages: in the byte order, or by `language`.
int compare_levels(KeyBlock a, KeyBlock b, bool letter_ordering);
int compare_levels(KeyBlock a, KeyBlock b, const LanguageOrder& language, bool letter_ordering);
// The same with the sort texts read as markup: two sort texts compare as
// their shown texts (classed as such), and only when those are equal in
// order as themselves, by the same order; display texts as before.
int compare_levels(KeyBlock a, KeyBlock b, const ShownKeys& shown, bool letter_ordering);
int compare_levels(KeyBlock a, KeyBlock b, const LanguageOrder& language, const ShownKeys& shown, bool letter_ordering);

class RankedEntry;

// compare_entries with its count and progress dots.
class EntryOrdering {
 public:
  // With `language`, key texts are ordered by language. The work before
  // the sort is shared out among threads as `threads` allows.
  EntryOrdering(const StyleSettings& style, bool letter_ordering, Diagnostics& diag,
                const LanguageOrder* language = nullptr, const ThreadLimits& threads = ThreadLimits())
      : style_(style), letter_ordering_(letter_ordering), diag_(diag), language_(language), threads_(threads) {}

  // Negative when a comes first, 0 when equal in order, positive otherwise.
  int operator()(IndexEntry* a, IndexEntry* b);
  // The same comparison on entries whose keys have been ranked; defined
  // in sort/ranked_entry.h (inline: it is the sort's innermost step).
  inline int operator()(const RankedEntry& a, RankedEntry& b);

  int64_t comparison_count() const { return comparison_count_; }
  // Starts counting afresh; the progress counter must start afresh too
  // (Diagnostics::reset_progress).
  void reset() {
    comparison_count_ = 0;
    next_dot_ = 1;
  }
  // A copy for one thread of a sort shared among threads: it counts its
  // own comparisons and writes no progress dot, so that threads share no
  // counter; join() takes its count back, with the dots that fall in it.
  EntryOrdering for_thread() const {
    EntryOrdering part(*this);
    part.comparison_count_ = 0;
    part.next_dot_ = INT64_MAX;
    return part;
  }
  void join(const EntryOrdering& part) { add_count(part.comparison_count_); }
  // The comparison of ranked entries, not counted: a sort that counts its
  // comparisons itself hands them over with add_count. Nothing else is
  // written while the entries are sorted, so dots written a little later
  // make the same bytes.
  inline int uncounted(const RankedEntry& a, RankedEntry& b);
  // Counts `n` comparisons at once; the dots that fall among them are
  // written in one go.
  void add_count(int64_t n) {
    comparison_count_ += n;
    if (comparison_count_ < next_dot_) return;
    int64_t dots = 0;
    for (; next_dot_ <= comparison_count_; next_dot_ += kComparisonsPerDot) ++dots;
    diag_.progress_dots(dots);
  }
  bool letter_ordering() const { return letter_ordering_; }
  // Whether the style reads sort texts as markup; the sort then hands the
  // ordering their shown texts.
  bool reads_markup() const { return style_.sort_markup.on; }
  // The shown texts of the sort texts; until they are set (or without
  // markup reading), sort texts are compared as they stand.
  void set_shown_keys(const ShownKeys* shown) { shown_ = shown; }
  const ShownKeys* shown_keys() const { return shown_; }
  // The order by language in use, or null for the byte order.
  const LanguageOrder* language() const { return language_; }
  const ThreadLimits& threads() const { return threads_; }

 private:
  const StyleSettings& style_;
  bool letter_ordering_;
  Diagnostics& diag_;
  const LanguageOrder* language_;
  ThreadLimits threads_;
  const ShownKeys* shown_ = nullptr;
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
