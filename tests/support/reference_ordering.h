// A reference of the byte order of entries, written from the rules alone
// in the plainest way and sharing no code with the program: the class of a
// key text, numbers by value, symbols and letters byte by byte (letters
// folded, with -l without blanks), the key texts level by level, then the
// pages with the duplicate mark. Sort texts read as markup compare by the
// plain reader's shown texts first (reference_shown_text.h), then as they
// stand. The sort's fast paths, its order keys and its ranks are checked
// against it.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "input/entry_store.h"
#include "style/settings.h"

namespace idxsort::testing {

// Two key texts in the byte order: negative when x comes first, 0 when
// they are equal in order, positive when y comes first.
int reference_compare_keys(std::string_view x, std::string_view y, bool letter_ordering);

// Two sort texts read as markup: their shown texts by `compare_keys`, and
// when those are equal in order, the texts themselves.
int reference_compare_read_as_markup(std::string_view x, std::string_view y,
                                     const std::function<int(std::string_view, std::string_view)>& compare_keys);

// Two entries with equal keys, by their pages; marks b as the duplicate of
// a when they are exact duplicates and a is not marked itself.
int reference_compare_pages(IndexEntry& a, IndexEntry& b, char range_open, char range_close);

class ReferenceOrdering {
 public:
  // Key texts compared by reference_compare_keys; with `read_markup`,
  // sort texts by reference_compare_read_as_markup of it.
  ReferenceOrdering(const StyleSettings& style, bool letter_ordering, bool read_markup = false);
  // Key texts compared by `compare_keys`, for an order that has no
  // reference of its own here (by language: its plain comparison of two
  // texts); the levels, the pages and markup as above.
  ReferenceOrdering(const StyleSettings& style, std::function<int(std::string_view, std::string_view)> compare_keys,
                    bool read_markup = false);

  // Negative when a comes first, 0 when equal in order, positive otherwise;
  // marks b as a duplicate as the run's ordering does. Counted.
  int operator()(IndexEntry* a, IndexEntry* b);
  // The keys alone: each level's sort text, then its display text.
  int compare_keys_of(const IndexEntry& a, const IndexEntry& b) const;
  int64_t count() const { return count_; }

 private:
  char range_open_;
  char range_close_;
  std::function<int(std::string_view, std::string_view)> compare_keys_;
  bool read_markup_;
  int64_t count_ = 0;
};

}  // namespace idxsort::testing
