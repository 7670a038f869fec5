// Every pair of short texts over a small alphabet, in the byte order: the
// program's comparison of two key texts and of two keys, the order keys
// and the ranks of keys must agree with the reference on each pair, with
// and without letter ordering (-l). (With -l the run sorts by the plain
// comparison and makes no order keys or ranks.)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "append_entry.h"
#include "entry_array.h"
#include "order/byte_order.h"
#include "reference_ordering.h"
#include "sort/key_ranks.h"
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
        if (letter_ordering) continue;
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

}  // namespace
}  // namespace idxsort
