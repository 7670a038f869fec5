#include "sort/ordering.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/key_fields.h"

namespace idxsort {

namespace {

// Plain byte-by-byte order, bytes unsigned, a text that ends first being
// smaller: -1, 0 or 1.
int compare_bytes(std::string_view x, std::string_view y) {
  size_t common = x.size() < y.size() ? x.size() : y.size();
  for (size_t k = 0; k < common; ++k) {
    unsigned char cx = static_cast<unsigned char>(x[k]);
    unsigned char cy = static_cast<unsigned char>(y[k]);
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  if (x.size() == y.size()) return 0;
  return x.size() < y.size() ? -1 : 1;
}

bool begins_with_digit(std::string_view text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The byte at `k`, or the terminating 0 of a text that has ended there.
char byte_at(std::string_view text, size_t k) { return k < text.size() ? text[k] : '\0'; }

char fold_case(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int signed_byte(char c) { return static_cast<int8_t>(static_cast<unsigned char>(c)); }

bool begins_with(std::string_view text, char c) { return !text.empty() && text[0] == c; }

// Symbols, then numbers, then letters.
int class_rank(KeyClass c) {
  switch (c) {
    case KeyClass::kSymbol:
      return 0;
    case KeyClass::kNumber:
      return 1;
    case KeyClass::kLetter:
      break;
  }
  return 2;
}

}  // namespace

int compare_keys(std::string_view x, std::string_view y, bool letter_ordering) {
  // An empty text comes first: an entry before its sub-entries, a level
  // without display text before one with.
  if (x.empty()) return y.empty() ? 0 : -1;
  if (y.empty()) return 1;

  KeyClass cx = key_class_of(x);
  KeyClass cy = key_class_of(y);
  if (cx != cy) return class_rank(cx) < class_rank(cy) ? -1 : 1;
  switch (cx) {
    case KeyClass::kNumber:
      return compare_numbers(x, y);
    case KeyClass::kSymbol:
      return compare_symbols(x, y);
    case KeyClass::kLetter:
      break;
  }
  return compare_letters(x, y, letter_ordering);
}

int compare_symbols(std::string_view x, std::string_view y) {
  // Symbols such as 3com that begin with a digit come after the others.
  bool dx = begins_with_digit(x);
  bool dy = begins_with_digit(y);
  if (dx != dy) return dx ? 1 : -1;
  return compare_bytes(x, y);
}

int compare_letters(std::string_view x, std::string_view y, bool letter_ordering) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    // Equal but for case (and blanks): the plain byte order decides, so
    // that Apple comes before apple.
    if (i >= x.size() && j >= y.size()) return compare_bytes(x, y);
    if (i >= x.size()) return -1;
    if (j >= y.size()) return 1;
    if (letter_ordering) {
      // One blank in each text per step.
      if (is_blank(x[i])) ++i;
      if (is_blank(y[j])) ++j;
      if (i >= x.size() && j >= y.size()) continue;
    }
    // A text that ended on its skipped blank takes part with its final 0.
    char cx = fold_case(byte_at(x, i));
    char cy = fold_case(byte_at(y, j));
    // Bytes as signed values here: 128 to 255 come before every ASCII byte.
    if (cx != cy) return signed_byte(cx) - signed_byte(cy);
    ++i;
    ++j;
  }
}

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

namespace {

// compare_keys on two key texts whose ranks are known.
int compare_ranked(std::string_view x, uint8_t rx, std::string_view y, uint8_t ry, bool letter_ordering) {
  if (rx != ry) return rx < ry ? -1 : 1;
  // Identical texts are equal in every class (and both empty ones too).
  if (rx == kEmptyText || x == y) return 0;
  switch (rx) {
    case kNumberText:
      return compare_numbers(x, y);
    case kSymbolText:
      return compare_symbols(x, y);
    default:
      return compare_letters(x, y, letter_ordering);
  }
}

}  // namespace

int compare_key_texts(KeyBlock a, KeyBlock b, bool letter_ordering) {
  // Level by level, the sort text and then the display text.
  for (int i = 0; i < kKeyTexts; ++i) {
    int r = compare_ranked(a.text(i), static_cast<uint8_t>(a.text_rank(i)), b.text(i),
                           static_cast<uint8_t>(b.text_rank(i)), letter_ordering);
    if (r != 0) return r;
  }
  return 0;
}

int EntryOrdering::operator()(IndexEntry* a, IndexEntry* b) {
  count();
  // Entries with identical key texts share one key block.
  if (!a->same_key(*b)) {
    int r = language_ ? language_->compare_key_texts(a->keys(), b->keys(), letter_ordering_)
                      : compare_key_texts(a->keys(), b->keys(), letter_ordering_);
    if (r != 0) return r;
  }
  return compare_pages(*a, *b, style_.range_open, style_.range_close);
}

}  // namespace idxsort
