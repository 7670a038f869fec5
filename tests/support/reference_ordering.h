// A plain reference of the order of entries, for checking the sort's fast
// paths against: every key text compared on its own, level by level, then
// the pages. It counts its comparisons as the run's ordering does. With a
// language, key texts are compared by that language's rules.
#pragma once

#include <cstdint>

#include "input/entry_store.h"
#include "language/language_order.h"
#include "style/settings.h"

namespace idxsort::testing {

class ReferenceOrdering {
 public:
  ReferenceOrdering(const StyleSettings& style, bool letter_ordering, const LanguageOrder* language = nullptr)
      : style_(style), letter_ordering_(letter_ordering), language_(language) {}

  // Negative when a comes first, 0 when equal in order, positive otherwise;
  // marks b as a duplicate as the run's ordering does.
  int operator()(IndexEntry* a, IndexEntry* b);
  // The keys alone.
  int compare_keys_of(const IndexEntry& a, const IndexEntry& b) const;
  int64_t count() const { return count_; }

 private:
  const StyleSettings& style_;
  bool letter_ordering_;
  const LanguageOrder* language_;
  int64_t count_ = 0;
};

}  // namespace idxsort::testing
