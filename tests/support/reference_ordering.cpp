#include "reference_ordering.h"

#include "sort/ordering.h"

namespace idxsort::testing {

int ReferenceOrdering::compare_keys_of(const IndexEntry& a, const IndexEntry& b) const {
  auto compare = [&](std::string_view x, std::string_view y) {
    return language_ ? language_->compare_keys(x, y, letter_ordering_) : compare_keys(x, y, letter_ordering_);
  };
  for (int level = 0; level < 3; ++level) {
    if (int r = compare(a.sort_key(level), b.sort_key(level))) return r;
    if (int r = compare(a.actual_key(level), b.actual_key(level))) return r;
  }
  return 0;
}

int ReferenceOrdering::operator()(IndexEntry* a, IndexEntry* b) {
  ++count_;
  if (int r = compare_keys_of(*a, *b)) return r;
  return compare_pages(*a, *b, style_.range_open, style_.range_close);
}

}  // namespace idxsort::testing
