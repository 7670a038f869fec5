#include "sort/ordering.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace idxsort {

namespace {

bool begins_with(std::string_view text, char c) { return !text.empty() && text[0] == c; }

}  // namespace

int compare_pages(IndexEntry& a, IndexEntry& b, char range_open, char range_close) {
  std::span<const int32_t> fa = a.page_fields();
  std::span<const int32_t> fb = b.page_fields();
  size_t ca = fa.size();
  size_t cb = fb.size();
  assert(ca > 0 && cb > 0);
  int r = 0;
  size_t k = 0;
  while (k < cb && k < ca) {
    r = fa[k] - fb[k];
    if (r != 0) break;
    ++k;
  }
  if (r != 0) return r;

  if (ca == k && cb == k) {
    std::string_view ea = a.page_encap();
    std::string_view eb = b.page_encap();
    if (ea == eb) {
      // Exact duplicates: the output writes only the unmarked one. A marked
      // first argument leaves the second alone, so that one copy of the
      // page always stays.
      if (!a.is_duplicate()) b.mark_duplicate();
      return 0;
    }
    // On the same page the range opening comes first and the closing last.
    if (begins_with(ea, range_open) || begins_with(eb, range_close)) return -1;
    if (begins_with(ea, range_close) || begins_with(eb, range_open)) return 1;
    return 0;
  }
  // One page number is a prefix of the other: the shorter comes first.
  return ca == k ? -1 : 1;
}

int compare_levels(KeyBlock a, KeyBlock b, bool letter_ordering) {
  // Level by level, the sort text and then the display text.
  for (int i = 0; i < kKeyTexts; ++i) {
    int r = compare_keys(a.text(i), a.text_class(i), b.text(i), b.text_class(i), letter_ordering);
    if (r != 0) return r;
  }
  return 0;
}

int compare_levels(KeyBlock a, KeyBlock b, const LanguageOrder& language, bool letter_ordering) {
  for (int i = 0; i < kKeyTexts; ++i) {
    if (int r = language.compare_keys(a.text(i), b.text(i), letter_ordering)) return r;
  }
  return 0;
}

int compare_levels(KeyBlock a, KeyBlock b, const ShownKeys& shown, bool letter_ordering) {
  for (int i = 0; i < kKeyTexts; ++i) {
    if (i % 2 == 0) {
      std::string_view sa = shown.shown(a, i / 2);
      std::string_view sb = shown.shown(b, i / 2);
      if (int r = compare_keys(sa, key_class_of(sa), sb, key_class_of(sb), letter_ordering)) return r;
    }
    if (int r = compare_keys(a.text(i), a.text_class(i), b.text(i), b.text_class(i), letter_ordering)) return r;
  }
  return 0;
}

int compare_levels(KeyBlock a, KeyBlock b, const LanguageOrder& language, const ShownKeys& shown,
                   bool letter_ordering) {
  for (int i = 0; i < kKeyTexts; ++i) {
    if (i % 2 == 0) {
      if (int r = language.compare_keys(shown.shown(a, i / 2), shown.shown(b, i / 2), letter_ordering)) return r;
    }
    if (int r = language.compare_keys(a.text(i), b.text(i), letter_ordering)) return r;
  }
  return 0;
}

int EntryOrdering::operator()(IndexEntry* a, IndexEntry* b) {
  assert(shown_ != nullptr || !style_.sort_markup.on);
  count();
  // Entries with identical key texts share one key block.
  if (!a->same_key(*b)) {
    int r;
    if (shown_ != nullptr) {
      r = language_ ? compare_levels(a->keys(), b->keys(), *language_, *shown_, letter_ordering_)
                    : compare_levels(a->keys(), b->keys(), *shown_, letter_ordering_);
    } else {
      r = language_ ? compare_levels(a->keys(), b->keys(), *language_, letter_ordering_)
                    : compare_levels(a->keys(), b->keys(), letter_ordering_);
    }
    if (r != 0) return r;
  }
  return compare_pages(*a, *b, style_.range_open, style_.range_close);
}

}  // namespace idxsort
