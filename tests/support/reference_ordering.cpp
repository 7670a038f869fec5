/*
 * Orders two entries in stages, each reached only when the one before ties: key texts level by
 * level, then page fields, then encaps. The built-in key comparison puts each text in a class,
 * with empty texts first, then symbols, numbers and letters, and compares contents only within a
 * class. Comparing has effects: calls are counted, and the page stage can mark the second entry as
 * a duplicate.
 */
#include "reference_ordering.h"

#include <cstddef>
#include <span>
#include <utility>

#include "reference_shown_text.h"

namespace idxsort::testing {

namespace {

// The classes of key texts, as the rules name them.
enum Class { kSymbol, kNumber, kLetter };

bool digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view t) {
  for (char c : t) {
    if (!digit(c)) return false;
  }
  return true;
}

// Only digits throughout make a number: "3D" is a symbol, as '3' is 51 and lies within 33 to 64.
// Blanks, control bytes and bytes from 127 up count as letters. Callers deal with empty texts
// first.
Class class_of(std::string_view t) {
  if (all_digits(t)) return kNumber;
  int c = static_cast<unsigned char>(t[0]);
  if ((c >= 33 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126)) return kSymbol;
  return kLetter;
}

// Byte by byte, bytes unsigned; a text that ends first is smaller.
int unsigned_bytes(std::string_view x, std::string_view y) {
  for (size_t k = 0;; ++k) {
    if (k == x.size() && k == y.size()) return 0;
    if (k == x.size()) return -1;
    if (k == y.size()) return 1;
    int cx = static_cast<unsigned char>(x[k]);
    int cy = static_cast<unsigned char>(y[k]);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
}

// By value, of any length: without leading zeros the longer number is the
// larger one, and numbers of one length order as their digits.
int numbers(std::string_view x, std::string_view y) {
  while (!x.empty() && x[0] == '0') x.remove_prefix(1);
  while (!y.empty() && y[0] == '0') y.remove_prefix(1);
  // Leading zeros are gone: "007" against "10" is 1 digit against 2, so smaller; "0" and "00" are
  // both empty here.
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return unsigned_bytes(x, y);
}

// A text starting with a digit follows the other symbols whatever the bytes: "~a" precedes "3D",
// though '~' is 126 and '3' is 51.
int symbols(std::string_view x, std::string_view y) {
  bool dx = digit(x[0]);
  bool dy = digit(y[0]);
  if (dx && !dy) return 1;
  if (dy && !dx) return -1;
  return unsigned_bytes(x, y);
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// The signed result puts bytes from 128 up below the ASCII letters and below an ended text's 0:
// 0xC3 gives -61.
int folded(char c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return static_cast<signed char>(c);
}

// Step by step with a position in each text; past its end a text reads as
// its terminating 0.
int letters(std::string_view x, std::string_view y, bool letter_ordering) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    // Equal when folded, so raw bytes decide: "Apple" precedes "apple", 65 against 97.
    if (i >= x.size() && j >= y.size()) return unsigned_bytes(x, y);
    if (i >= x.size()) return -1;
    if (j >= y.size()) return 1;
    if (letter_ordering) {
      // At most one blank is passed over per step, so the second of two in a row is compared as a
      // character.
      if (blank(x[i])) ++i;
      if (blank(y[j])) ++j;
      if (i >= x.size() && j >= y.size()) continue;
    }
    int cx = i < x.size() ? folded(x[i]) : 0;
    int cy = j < y.size() ? folded(y[j]) : 0;
    if (cx != cy) return cx - cy;
    ++i;
    ++j;
  }
}

}  // namespace

int reference_compare_keys(std::string_view x, std::string_view y, bool letter_ordering) {
  if (x.empty() && y.empty()) return 0;
  if (x.empty()) return -1;
  if (y.empty()) return 1;
  Class cx = class_of(x);
  Class cy = class_of(y);
  if (cx == kNumber && cy == kNumber) return numbers(x, y);
  if (cx == kNumber) return cy == kSymbol ? 1 : -1;
  if (cy == kNumber) return cx == kSymbol ? -1 : 1;
  if (cx == kSymbol && cy == kSymbol) return symbols(x, y);
  if (cx == kSymbol) return -1;
  if (cy == kSymbol) return 1;
  return letters(x, y, letter_ordering);
}

int reference_compare_read_as_markup(std::string_view x, std::string_view y,
                                     const std::function<int(std::string_view, std::string_view)>& compare_keys) {
  if (int r = compare_keys(reference_shown_text(x), reference_shown_text(y))) return r;
  // Different markup can show the same text: "{a}" and "a" both show "a", and the raw texts then
  // decide.
  return compare_keys(x, y);
}

int reference_compare_pages(IndexEntry& a, IndexEntry& b, char range_open, char range_close) {
  std::span<const int32_t> fa = a.page_fields();
  std::span<const int32_t> fb = b.page_fields();
  size_t k = 0;
  int r = 0;
  // On leaving, k is the number of leading fields found equal. fa[k] is read before fa's length is
  // checked, so a needs a field whenever b has one.
  while (k < fb.size()) {
    r = fa[k] - fb[k];
    if (r != 0) break;
    ++k;
    if (k == fa.size()) break;
  }
  if (r != 0) return r;
  if (k == fa.size() && k == fb.size()) {
    std::string_view ea = a.page_encap();
    std::string_view eb = b.page_encap();
    if (ea == eb) {
      // Marking needs an unmarked a: once (a, b) has marked b, comparing (b, a) leaves a unmarked.
      if (!a.is_duplicate()) b.mark_duplicate();
      return 0;
    }
    // On equal page fields a range opening goes first and a closing last; other differing encaps
    // tie without a mark.
    if ((!ea.empty() && ea[0] == range_open) || (!eb.empty() && eb[0] == range_close)) return -1;
    if ((!ea.empty() && ea[0] == range_close) || (!eb.empty() && eb[0] == range_open)) return 1;
    return 0;
  }
  return k == fa.size() ? -1 : 1;
}

ReferenceOrdering::ReferenceOrdering(const StyleSettings& style, bool letter_ordering, bool read_markup)
    : ReferenceOrdering(
          style,
          [letter_ordering](std::string_view x, std::string_view y) {
            return reference_compare_keys(x, y, letter_ordering);
          },
          read_markup) {}

ReferenceOrdering::ReferenceOrdering(const StyleSettings& style,
                                     std::function<int(std::string_view, std::string_view)> compare_keys,
                                     bool read_markup)
    : range_open_(style.range_open),
      range_close_(style.range_close),
      compare_keys_(std::move(compare_keys)),
      read_markup_(read_markup) {}

int ReferenceOrdering::compare_keys_of(const IndexEntry& a, const IndexEntry& b) const {
  for (int level = 0; level < 3; ++level) {
    int r = read_markup_ ? reference_compare_read_as_markup(a.sort_key(level), b.sort_key(level), compare_keys_)
                         : compare_keys_(a.sort_key(level), b.sort_key(level));
    if (r != 0) return r;
    // Display texts are compared as they stand, even when sort texts are read as markup.
    r = compare_keys_(a.actual_key(level), b.actual_key(level));
    if (r != 0) return r;
  }
  return 0;
}

int ReferenceOrdering::operator()(IndexEntry* a, IndexEntry* b) {
  ++count_;
  if (int r = compare_keys_of(*a, *b)) return r;
  return reference_compare_pages(*a, *b, range_open_, range_close_);
}

}  // namespace idxsort::testing
