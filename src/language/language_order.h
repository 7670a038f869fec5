// Ordering by language: the class of a key text, the comparison of two
// texts, their letter groups and headings, after the collation and the
// alphabetic index of one locale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "order/key_class.h"

namespace idxsort {

class OrderKeyWriter;

// The group of a level-0 key text ordered by language: its class and, for
// a letter text, its letter group (-1 for the others).
struct KeyGroup {
  KeyClass key_class = KeyClass::kEmpty;
  int32_t bucket = -1;
};

class LanguageOrder {
 public:
  // The collator and the letter groups of the locale `id` (an ICU locale
  // identifier or a BCP 47 tag); the root locale for the empty text, C and
  // POSIX, and for an identifier the collator or the index cannot be made
  // for. A locale without data of its own falls back to its language, else
  // to root.
  explicit LanguageOrder(std::string_view id);
  ~LanguageOrder();
  LanguageOrder(const LanguageOrder&) = delete;
  LanguageOrder& operator=(const LanguageOrder&) = delete;

  // The name of the locale in use ("" for root).
  const std::string& locale_name() const { return locale_name_; }
  // The locale the collator's data comes from, as ICU names its valid
  // locale ("sv" for sv_SE), or "root".
  std::string valid_locale() const;

  // Two key texts, classed by language_class_of: empty first, then
  // symbols, numbers, letters; numbers by value, symbols by collate, letters
  // by bucket and then by collate (with `letter_ordering`, by the collation
  // of the texts without blanks first): -1, 0 or 1.
  int compare_keys(std::string_view x, std::string_view y, bool letter_ordering) const;
  // The collation of two texts at full strength, then their bytes: -1, 0
  // or 1.
  int collate(std::string_view x, std::string_view y) const;
  // (Both may be called from threads side by side: comparing only reads
  // the collator, as ICU's letter index, made to be shared by threads,
  // compares with one collator too.)

  // The letter group of a letter text, numbered in the order of the groups.
  int32_t bucket_of(std::string_view text) const;
  // The heading of a letter group: its label, or the label in lower case
  // when `lower`, as UTF-8.
  const std::string& bucket_label(int32_t bucket, bool lower) const;
  int32_t bucket_count() const { return static_cast<int32_t>(labels_.size()); }

 private:
  friend class OrderKeyWriter;
  struct Icu;
  class CollationKeys;
  std::unique_ptr<Icu> icu_;
  std::string locale_name_;
  std::vector<std::string> labels_;
  std::vector<std::string> lower_labels_;
};

// Writes order keys of key texts for a LanguageOrder, with a collator of
// its own: writers of one order may work in threads side by side (the
// letter groups of the order are safe to share).
class OrderKeyWriter {
 public:
  explicit OrderKeyWriter(const LanguageOrder& order);
  ~OrderKeyWriter();
  OrderKeyWriter(const OrderKeyWriter&) = delete;
  OrderKeyWriter& operator=(const OrderKeyWriter&) = delete;

  // Appends the order key of a key text to `out`: comparing the
  // concatenated order keys of the texts of two keys as unsigned bytes (a
  // string before those it begins) gives the sign of comparing the keys
  // text by text with compare_keys. No order key of a text begins another.
  void append(std::string& out, std::string_view text, bool letter_ordering);
  // A shorter order key that leaves out what tells apart texts equal in
  // letters, accents and case: the text's bytes, and the identical level of
  // its collation (with `letter_ordering`, that of the text without blanks
  // stays). Texts that differ only there (the same characters in other
  // forms, ignorable characters, ill-formed bytes read alike) get equal
  // keys, and collate orders them as append's keys would. Where two such
  // keys differ, comparing them gives the sign of compare_keys. No such key
  // begins another.
  void append_first_levels(std::string& out, std::string_view text, bool letter_ordering);
  // The group of the text whose order key `order_key` is (as append wrote
  // it), read from the key: the same as its class and bucket_of.
  static KeyGroup group_of_key(std::string_view order_key);

 private:
  // Writes the key of append, or of append_first_levels, up to the bytes
  // of the text; whether they follow in append's key.
  bool write(std::string& out, std::string_view text, bool letter_ordering, bool every_level);

  const LanguageOrder& order_;
  std::unique_ptr<LanguageOrder::CollationKeys> collation_;
};

}  // namespace idxsort
