#include "input/entry_store.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "append_entry.h"
#include "indexed_store.h"
#include "input/entry_batch.h"
#include "style/settings.h"

namespace idxsort {
namespace {

IndexEntry& add(EntryStore& store, std::string_view s0, std::string_view a0, std::string_view s1,
                std::string_view encap, std::string_view page, int32_t field) {
  const std::string_view texts[kEntryTexts] = {s0, a0, s1, "", "", "", encap, page};
  const int32_t fields[] = {field, field + 1};
  return testing::append_entry(store, texts, fields, 2, nullptr, 1);
}

TEST(EntryStore, KeepsEveryTextAndField) {
  EntryStore store;
  IndexEntry& e = add(store, "sort", "Display", "sub", "textbf", "12-3", 10012);
  EXPECT_EQ(e.sort_key(0), "sort");
  EXPECT_EQ(e.actual_key(0), "Display");
  EXPECT_EQ(e.sort_key(1), "sub");
  EXPECT_EQ(e.actual_key(1), "");
  EXPECT_EQ(e.sort_key(2), "");
  EXPECT_EQ(e.page_encap(), "textbf");
  EXPECT_EQ(e.page_text(), "12-3");
  ASSERT_EQ(e.page_fields().size(), 2u);
  EXPECT_EQ(e.page_fields()[0], 10012);
  EXPECT_EQ(e.page_fields()[1], 10013);
}

// Key texts of up to 255 bytes in all are stored one way, longer ones
// another: both keep every text, and equal keys still share a key block.
TEST(EntryStore, KeysShortAndLongKeepTheirTexts) {
  for (size_t total : {0, 1, 254, 255, 256, 300, 2000}) {
    SCOPED_TRACE("key texts of " + std::to_string(total) + " bytes");
    const std::string s0(total / 2, 'a'), a0(total / 4, 'B'), s2(total - total / 2 - total / 4, 'c');
    EntryStore store;
    const std::string_view texts[kEntryTexts] = {s0, a0, "", "", s2, "", "", "1"};
    const int32_t fields[] = {1};
    const IndexEntry& e = testing::append_entry(store, texts, fields, 2, nullptr, 1);
    const IndexEntry& f = testing::append_entry(store, texts, fields, 2, nullptr, 2);
    for (int i = 0; i < kKeyTexts; ++i) EXPECT_EQ(e.text(i), texts[i]) << "text " << i;
    EXPECT_TRUE(e.same_key(f));
    EXPECT_EQ(store.key_blocks(), 1u);
  }
}

TEST(EntryStore, IdenticalKeysShareOneBlock) {
  EntryStore store;
  const IndexEntry& a = add(store, "a", "", "b", "", "1", 1);
  const IndexEntry& b = add(store, "a", "", "b", "emph", "2", 2);  // other encapsulator and page
  const IndexEntry& c = add(store, "ab", "", "", "", "1", 1);      // same bytes, other levels
  const IndexEntry& d = add(store, "a", "b", "", "", "1", 1);      // same bytes, display text
  const IndexEntry& e = add(store, "A", "", "b", "", "1", 1);      // other case
  EXPECT_EQ(a.key_number(), b.key_number());
  EXPECT_TRUE(a.same_key(b));
  EXPECT_NE(a.key_number(), c.key_number());
  EXPECT_NE(a.key_number(), d.key_number());
  EXPECT_NE(c.key_number(), d.key_number());
  EXPECT_NE(a.key_number(), e.key_number());
  EXPECT_EQ(store.key_blocks(), 4u);
  EXPECT_EQ(b.page_encap(), "emph");
  EXPECT_EQ(b.page_text(), "2");
}

// Once a large share of the keys is distinct, new entries get key blocks
// of their own; their texts are kept all the same.
TEST(EntryStore, StopsSharingKeysOnceNearlyAllAreDistinct) {
  EntryStore store;
  const IndexEntry& first = add(store, "key0", "", "", "", "1", 1);
  EXPECT_TRUE(add(store, "key0", "", "", "", "2", 2).same_key(first));
  const size_t distinct = EntryStore::kAlwaysSharedKeys + 1;
  for (size_t k = 1; k < distinct; ++k) add(store, "key" + std::to_string(k), "", "", "", "1", 1);
  const IndexEntry& late = add(store, "key0", "", "", "", "3", 3);
  EXPECT_FALSE(late.same_key(first));
  EXPECT_EQ(late.sort_key(0), "key0");
  EXPECT_EQ(late.page_text(), "3");
  EXPECT_EQ(store.key_blocks(), distinct + 1);
}

TEST(EntryStore, ManyKeysKeepTheirNumbersAsTheTableGrows) {
  IndexedStore store;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 20000; ++k) {
      const IndexEntry& e = add(store, "key" + std::to_string(k), "", "", "", "1", 1);
      ASSERT_EQ(e.key_number(), static_cast<uint32_t>(k));
      ASSERT_EQ(e.sort_key(0), "key" + std::to_string(k));
    }
  }
  EXPECT_EQ(store.size(), 60000u);
  EXPECT_EQ(store.key_blocks(), 20000u);
  // Entries never move: the first one is still where it was.
  EXPECT_EQ(store[0].sort_key(0), "key0");
  EXPECT_EQ(store[59999].sort_key(0), "key19999");
}

// Everything a store holds, in input order: each entry's texts, fields,
// page kind, file and line and key number, then the key blocks in order
// of number.
std::string contents(EntryStore& store) {
  std::string out;
  store.for_each_entry([&](const IndexEntry& e) {
    for (int i = 0; i < kEntryTexts; ++i) {
      out += std::to_string(e.text(i).size()) + ':';
      out += e.text(i);
    }
    for (int32_t f : e.page_fields()) out += ',' + std::to_string(f);
    const std::string* file = store.source_file(e);
    out += " kind " + std::to_string(e.page_kind()) + " file " + (file ? *file : "-") + " line " +
           std::to_string(e.source_line) + " key " + std::to_string(e.key_number()) + '\n';
  });
  store.for_each_key([&](KeyBlock key) {
    out += "key " + std::to_string(key.number()) + ' ';
    out += key.key_bytes();
    out += '\n';
  });
  return out;
}

// Keys looked up at once and keys looked up in batches give the same
// store, with the same sharing, also after sharing has stopped and when
// the batches are cut short at random.
TEST(EntryStore, BatchedAppendsBuildTheSameStore) {
  const size_t distinct = 2 * EntryStore::kAlwaysSharedKeys;
  EntryStore one_by_one, batched, mixed;
  const std::string* names[3][2];
  EntryStore* stores[] = {&one_by_one, &batched, &mixed};
  for (int s = 0; s < 3; ++s) {
    names[s][0] = stores[s]->add_file_name("a.idx");
    names[s][1] = stores[s]->add_file_name("b.idx");
  }
  std::mt19937 rng(11);
  std::vector<std::string> wide_key{std::string(200, 'w'), std::string(100, 'W')};
  for (size_t n = 0; n < distinct + 40000; ++n) {
    // Mostly new keys at first, repeats of early ones among them, and
    // repeats only at the end.
    size_t k = n < distinct ? (rng() % 16 == 0 ? rng() % (n + 1) : n) : rng() % 300;
    std::string s0 = "key" + std::to_string(k);
    std::string a0 = k % 7 == 0 ? "Key" : "";
    std::string s1 = k % 5 == 0 ? wide_key[k % 2] : "";
    const std::string_view texts[kEntryTexts] = {s0, a0, s1, "", "", "", k % 3 == 0 ? "textbf" : "", "12"};
    const int32_t fields[] = {static_cast<int32_t>(10000 + rng() % 50), 7};
    size_t field_count = 1 + rng() % 2;
    int kind = static_cast<int>(rng() % kPageKinds);
    int file = n * 2 < distinct ? 0 : 1;
    int64_t line = static_cast<int64_t>(n + 1);
    std::span<const int32_t> page(fields, field_count);
    testing::append_entry(one_by_one, texts, page, kind, names[0][file], line);
    batched.append_batched(texts, page, kind, names[1][file], line);
    if (rng() % 3 == 0) {
      testing::append_entry(mixed, texts, page, kind, names[2][file], line);
    } else {
      mixed.append_batched(texts, page, kind, names[2][file], line);
    }
  }
  batched.finish_pending_keys();
  mixed.finish_pending_keys();
  ASSERT_GT(one_by_one.key_blocks(), distinct);  // sharing stopped on the way
  EXPECT_EQ(batched.key_blocks(), one_by_one.key_blocks());
  EXPECT_EQ(mixed.key_blocks(), one_by_one.key_blocks());
  const std::string want = contents(one_by_one);
  EXPECT_TRUE(contents(batched) == want);
  EXPECT_TRUE(contents(mixed) == want);
}

// Entries appended a batch at a time make the same store as entries
// appended one by one, with the same sharing of keys: also where runs of
// entries of one key cross the batches and the queues of lookups, and
// after sharing has stopped in the middle of such a run.
TEST(EntryStore, BatchesBuildTheSameStore) {
  const size_t distinct = 2 * EntryStore::kAlwaysSharedKeys;
  EntryStore one_by_one, batched;
  const std::string* name_one = one_by_one.add_file_name("a.idx");
  const std::string* name_batched = batched.add_file_name("a.idx");
  std::mt19937 rng(5);
  EntryBatch batch;
  size_t in_batch = 0;
  size_t batch_size = 1;
  int64_t line = 0;
  int64_t batch_first_line = 0;
  std::unordered_set<size_t> keys;
  for (size_t k = 0; k < distinct + 3000; ++k) {
    // A run of entries of one key: a new key mostly, an early one now and
    // then, only early ones at the end. Most runs are single entries, so
    // that sharing stops; some are long, past a queue of lookups.
    size_t key = k < distinct ? (rng() % 32 == 0 ? rng() % (k + 1) : k) : rng() % 500;
    size_t run = rng() % 32 != 0 ? 1 : 2 + rng() % (k < distinct ? 6 : 70);
    keys.insert(key);
    std::string s0 = "key" + std::to_string(key);
    std::string s1 = key % 3 == 0 ? "sub" : "";
    for (size_t r = 0; r < run; ++r) {
      ++line;
      const std::string_view texts[kEntryTexts] = {s0, "", s1, "", "", "", r % 5 == 0 ? "textbf" : "", "9"};
      const int32_t fields[] = {static_cast<int32_t>(r)};
      testing::append_entry(one_by_one, texts, fields, kArabic, name_one, line);
      batch.add(texts, fields, kArabic, line - batch_first_line);
      if (++in_batch == batch_size) {
        batched.append_batch(batch, name_batched, batch_first_line);
        batch = EntryBatch();
        in_batch = 0;
        batch_size = 1 + rng() % 100;
        batch_first_line = line;
      }
    }
  }
  batched.append_batch(batch, name_batched, batch_first_line);
  batched.finish_pending_keys();
  ASSERT_GT(one_by_one.key_blocks(), keys.size());  // sharing stopped on the way
  EXPECT_EQ(batched.key_blocks(), one_by_one.key_blocks());
  EXPECT_TRUE(contents(batched) == contents(one_by_one));
}

}  // namespace
}  // namespace idxsort
