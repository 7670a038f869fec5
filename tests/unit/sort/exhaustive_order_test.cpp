// Every pair of short texts over a small alphabet, in the byte order: the
// program's comparison of two key texts and of two keys, the order keys
// and the ranks of keys must agree with the reference on each pair, with
// and without letter ordering (-l). (With -l the keys are ranked by the
// comparison itself and have no order keys.) Then every pair of short
// texts of markup, read as markup, in the byte order and by language:
// the comparison of keys, their order keys and ranks against the
// reference, which compares the plain reader's shown texts first.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "append_entry.h"
#include "entry_array.h"
#include "input/shown_keys.h"
#include "language/language_order.h"
#include "order/byte_order.h"
#include "reference_ordering.h"
#include "reference_shown_text.h"
#include "sort/key_ranks.h"
#include "sort/language_order_keys.h"
#include "sort/order_key.h"
#include "sort/ordering.h"

namespace idxsort {
namespace {

int sign(int64_t r) { return (r > 0) - (r < 0); }

// Every text of up to three characters over a, A, b, 0, 1, !, a blank, a
// tab and é (two bytes in UTF-8), the empty text first.
std::vector<std::string> short_texts() {
  static const char* const kAlphabet[] = {"a", "A", "b", "0", "1", "!", " ", "\t", "\xc3\xa9"};
  std::vector<std::string> texts = {""};
  size_t from = 0;
  for (int length = 1; length <= 3; ++length) {
    size_t to = texts.size();
    for (size_t i = from; i < to; ++i) {
      for (const char* c : kAlphabet) texts.push_back(texts[i] + c);
    }
    from = to;
  }
  return texts;
}

// The order key of `key` as bytes, read from its heads.
// REQUIRES: the order key ends within the first head.
std::string order_key_of(KeyBlock key) {
  OrderHead head = order_head(key);
  std::string bytes;
  for (int b = 0; b < static_cast<int>(kHeadBytes); ++b) bytes += static_cast<char>(head_byte(head, b));
  size_t size = 1;
  while (!order_key_fits(key, size)) ++size;
  return bytes.substr(0, size);
}

std::string show(const std::string& text) {
  std::string out = "\"";
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return out + "\"";
}

// Storage for rank_entries, aligned for any type.
struct Storage {
  explicit Storage(size_t bytes) : words(new std::max_align_t[bytes / sizeof(std::max_align_t) + 1]) {}
  std::unique_ptr<std::max_align_t[]> words;
};

// The key rank of each of `entries` (those of `store`, in input order)
// when keys are ranked with blanks skipped.
std::vector<uint32_t> ranks_skipping_blanks(EntryStore& store, const std::vector<IndexEntry*>& entries,
                                            const ShownKeys* shown) {
  Storage storage(ranking_storage_size(store));
  RankedEntry* ranked = rank_entries_skipping_blanks(store, shown, storage.words.get());
  std::vector<uint32_t> rank(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(ranked[i].entry(), entries[i]);
    rank[i] = static_cast<uint32_t>(ranked[i].order >> 32);
  }
  return rank;
}

TEST(ExhaustiveOrder, EveryPairOfShortTextsAgreesWithTheReference) {
  const std::vector<std::string> texts = short_texts();
  ASSERT_EQ(texts.size(), 1u + 9 + 81 + 729);
  const size_t n = texts.size();

  // One entry for each text, its only key text the level-0 sort text.
  EntryStore store;
  for (size_t i = 0; i < n; ++i) {
    const std::string_view entry_texts[kEntryTexts] = {texts[i], "", "", "", "", "", "", "1"};
    const int32_t fields[] = {10001};
    testing::append_entry(store, entry_texts, fields, kArabic, nullptr, static_cast<int64_t>(i + 1));
  }
  std::vector<IndexEntry*> entries = testing::entry_array(store);
  Storage storage(ranking_storage_size(store));
  RankedEntry* ranked = rank_entries(store, storage.words.get());
  std::vector<uint32_t> rank(n);
  std::vector<std::string> order_key(n);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(ranked[i].entry(), entries[i]);
    rank[i] = static_cast<uint32_t>(ranked[i].order >> 32);
    order_key[i] = order_key_of(entries[i]->keys());
  }
  std::vector<uint32_t> rank_skipping_blanks = ranks_skipping_blanks(store, entries, nullptr);

  for (bool letter_ordering : {false, true}) {
    for (size_t i = 0; i < n; ++i) {
      const std::string& x = texts[i];
      KeyBlock kx = entries[i]->keys();
      for (size_t j = 0; j < n; ++j) {
        const std::string& y = texts[j];
        int want = sign(testing::reference_compare_keys(x, y, letter_ordering));
        int texts_compared = sign(compare_keys(x, y, letter_ordering));
        int keys_compared = sign(compare_levels(kx, entries[j]->keys(), letter_ordering));
        if (texts_compared != want || keys_compared != want) {
          FAIL() << show(x) << " vs " << show(y) << (letter_ordering ? " with -l" : "") << ": reference " << want
                 << ", compare_keys " << texts_compared << ", compare_levels " << keys_compared;
        }
        if (letter_ordering) {
          int by_rank = sign(int64_t{rank_skipping_blanks[i]} - int64_t{rank_skipping_blanks[j]});
          if (by_rank != want)
            FAIL() << show(x) << " vs " << show(y) << " with -l: reference " << want << ", ranks " << by_rank;
          continue;
        }
        int by_rank = sign(int64_t{rank[i]} - int64_t{rank[j]});
        int by_order_key = sign(order_key[i].compare(order_key[j]));
        if (by_rank != want || by_order_key != want) {
          FAIL() << show(x) << " vs " << show(y) << ": reference " << want << ", ranks " << by_rank << ", order keys "
                 << by_order_key;
        }
      }
    }
  }
}

// Every text of up to three characters over the bytes that markup reading
// acts on most (a backslash, braces, a math switch, the quote of an accent),
// two letters and a blank, the empty text first.
std::vector<std::string> short_markup_texts() {
  static const char kAlphabet[] = {'\\', '{', '}', '$', '"', 'a', 'B', ' '};
  std::vector<std::string> texts = {""};
  size_t from = 0;
  for (int length = 1; length <= 3; ++length) {
    size_t to = texts.size();
    for (size_t i = from; i < to; ++i) {
      for (char c : kAlphabet) texts.push_back(texts[i] + c);
    }
    from = to;
  }
  return texts;
}

// A store with one entry for each text, its only key text the level-0 sort
// text, reading over.
void store_level_0_texts(EntryStore& store, const std::vector<std::string>& texts) {
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string_view entry_texts[kEntryTexts] = {texts[i], "", "", "", "", "", "", "1"};
    const int32_t fields[] = {10001};
    testing::append_entry(store, entry_texts, fields, kArabic, nullptr, static_cast<int64_t>(i + 1));
  }
  store.end_reading();
}

// The whole order key of `key` read as markup, head after head.
// REQUIRES: the order key ends within the deepest head.
std::string shown_order_key_of(KeyBlock key, const ShownKeys& shown) {
  std::string bytes;
  for (size_t skip = 0; skip <= kHeadDepth; skip += kHeadBytes) {
    OrderHead head = order_head(key, shown, skip);
    for (int b = 0; b < static_cast<int>(kHeadBytes); ++b) bytes += static_cast<char>(head_byte(head, b));
  }
  size_t size = 1;
  while (!order_key_fits(key, shown, size)) ++size;
  return bytes.substr(0, size);
}

// Each entry's level-0 text shows as the plain reader says.
void expect_shown_texts(const std::vector<std::string>& texts, const std::vector<IndexEntry*>& entries,
                        const ShownKeys& shown) {
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string want = texts[i].empty() ? "" : testing::reference_shown_text(texts[i]);
    ASSERT_EQ(show(std::string(shown.shown(entries[i]->keys(), 0))), show(want)) << show(texts[i]);
  }
}

TEST(ExhaustiveOrder, EveryPairOfShortMarkupTextsAgreesWithTheReference) {
  const std::vector<std::string> texts = short_markup_texts();
  ASSERT_EQ(texts.size(), 1u + 8 + 64 + 512);
  const size_t n = texts.size();
  EntryStore store;
  store_level_0_texts(store, texts);
  std::vector<IndexEntry*> entries = testing::entry_array(store);
  ShownKeys shown(store);
  shown.read_all();
  expect_shown_texts(texts, entries, shown);

  Storage storage(ranking_storage_size(store));
  RankedEntry* ranked = rank_entries(store, shown, storage.words.get());
  std::vector<uint32_t> rank(n);
  std::vector<std::string> order_key(n);
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(ranked[i].entry(), entries[i]);
    rank[i] = static_cast<uint32_t>(ranked[i].order >> 32);
    order_key[i] = shown_order_key_of(entries[i]->keys(), shown);
  }
  std::vector<uint32_t> rank_skipping_blanks = ranks_skipping_blanks(store, entries, &shown);

  for (bool letter_ordering : {false, true}) {
    auto reference = [letter_ordering](std::string_view x, std::string_view y) {
      return testing::reference_compare_keys(x, y, letter_ordering);
    };
    for (size_t i = 0; i < n; ++i) {
      KeyBlock kx = entries[i]->keys();
      for (size_t j = 0; j < n; ++j) {
        int want = sign(testing::reference_compare_read_as_markup(texts[i], texts[j], reference));
        int keys_compared = sign(compare_levels(kx, entries[j]->keys(), shown, letter_ordering));
        if (keys_compared != want) {
          FAIL() << show(texts[i]) << " vs " << show(texts[j]) << (letter_ordering ? " with -l" : "") << ": reference "
                 << want << ", compare_levels " << keys_compared;
        }
        if (letter_ordering) {
          int by_rank = sign(int64_t{rank_skipping_blanks[i]} - int64_t{rank_skipping_blanks[j]});
          if (by_rank != want) {
            FAIL() << show(texts[i]) << " vs " << show(texts[j]) << " with -l: reference " << want << ", ranks "
                   << by_rank;
          }
          continue;
        }
        int by_rank = sign(int64_t{rank[i]} - int64_t{rank[j]});
        int by_order_key = sign(order_key[i].compare(order_key[j]));
        if (by_rank != want || by_order_key != want) {
          FAIL() << show(texts[i]) << " vs " << show(texts[j]) << ": reference " << want << ", ranks " << by_rank
                 << ", order keys " << by_order_key;
        }
      }
    }
  }
}

// By language, the run ranks keys by the order keys that language_order_keys
// makes, reading the shown texts on the way, with or without -l.
TEST(ExhaustiveOrder, EveryPairOfShortMarkupTextsAgreesWithTheReferenceByLanguage) {
  const std::vector<std::string> texts = short_markup_texts();
  const size_t n = texts.size();
  EntryStore store;
  store_level_0_texts(store, texts);
  std::vector<IndexEntry*> entries = testing::entry_array(store);
  for (const char* locale : {"", "de"}) {
    LanguageOrder language(locale);
    for (bool letter_ordering : {false, true}) {
      SCOPED_TRACE(std::string("locale \"") + locale + "\"" + (letter_ordering ? " with -l" : ""));
      // A thread for every few keys, so that the texts are shared out.
      ThreadLimits threads;
      threads.keys_per_thread = 64;
      ShownKeys shown(store);
      LanguageOrderKeys keys = language_order_keys(store, language, letter_ordering, threads, &shown);
      expect_shown_texts(texts, entries, shown);
      Storage storage(ranking_storage_size(store));
      RankedEntry* ranked = rank_entries(store, std::span<const TextRanks>(keys.keys), storage.words.get());
      std::vector<uint32_t> rank(n);
      for (size_t i = 0; i < n; ++i) rank[i] = static_cast<uint32_t>(ranked[i].order >> 32);

      auto reference = [&](std::string_view x, std::string_view y) {
        return language.compare_keys(x, y, letter_ordering);
      };
      for (size_t i = 0; i < n; ++i) {
        KeyBlock kx = entries[i]->keys();
        const TextRanks& key_x = keys.keys[kx.number()];
        for (size_t j = 0; j < n; ++j) {
          KeyBlock ky = entries[j]->keys();
          int want = sign(testing::reference_compare_read_as_markup(texts[i], texts[j], reference));
          int keys_compared = sign(compare_levels(kx, ky, language, shown, letter_ordering));
          const TextRanks& key_y = keys.keys[ky.number()];
          int by_order_key = (key_x > key_y) - (key_x < key_y);
          int by_rank = sign(int64_t{rank[i]} - int64_t{rank[j]});
          if (keys_compared != want || by_order_key != want || by_rank != want) {
            FAIL() << show(texts[i]) << " vs " << show(texts[j]) << ": reference " << want << ", compare_levels "
                   << keys_compared << ", order keys " << by_order_key << ", ranks " << by_rank;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace idxsort
