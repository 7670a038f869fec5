// The order of the formatted index: entries by key level by level (sort
// text, then display text), then by page; exact duplicates get marked.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/diagnostics.h"
#include "input/entry.h"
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

// compare_entries with its count and progress dots.
class EntryOrdering {
 public:
  EntryOrdering(const StyleSettings& style, bool letter_ordering, Diagnostics& diag)
      : style_(style), letter_ordering_(letter_ordering), diag_(diag) {}

  // Negative when a comes first, 0 when equal in order, positive otherwise.
  int operator()(IndexEntry* a, IndexEntry* b);

  int64_t comparison_count() const { return comparison_count_; }
  void reset() { comparison_count_ = 0; }

 private:
  const StyleSettings& style_;
  bool letter_ordering_;
  Diagnostics& diag_;
  int64_t comparison_count_ = 0;
};

}  // namespace idxsort
