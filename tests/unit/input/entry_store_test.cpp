#include <gtest/gtest.h>

#include <string>

#include "indexed_store.h"
#include "input/entry_store.h"

namespace idxsort {
namespace {

IndexEntry& add(EntryStore& store, std::string_view s0, std::string_view a0, std::string_view s1,
                std::string_view encap, std::string_view page, int32_t field) {
  const std::string_view texts[kEntryTexts] = {s0, a0, s1, "", "", "", encap, page};
  const int32_t fields[] = {field, field + 1};
  return store.append(texts, fields, 2, nullptr, 1);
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
// another: both keep every text, and equal keys still share a group.
TEST(EntryStore, KeysShortAndLongKeepTheirTexts) {
  for (size_t total : {0, 1, 254, 255, 256, 300, 2000}) {
    SCOPED_TRACE("key texts of " + std::to_string(total) + " bytes");
    const std::string s0(total / 2, 'a'), a0(total / 4, 'B'), s2(total - total / 2 - total / 4, 'c');
    EntryStore store;
    const std::string_view texts[kEntryTexts] = {s0, a0, "", "", s2, "", "", "1"};
    const int32_t fields[] = {1};
    const IndexEntry& e = store.append(texts, fields, 2, nullptr, 1);
    const IndexEntry& f = store.append(texts, fields, 2, nullptr, 2);
    for (int i = 0; i < kKeyTexts; ++i) EXPECT_EQ(e.text(i), texts[i]) << "text " << i;
    EXPECT_TRUE(e.same_key(f));
    EXPECT_EQ(store.key_groups(), 1u);
  }
}

TEST(EntryStore, IdenticalKeysShareOneGroup) {
  EntryStore store;
  const IndexEntry& a = add(store, "a", "", "b", "", "1", 1);
  const IndexEntry& b = add(store, "a", "", "b", "emph", "2", 2);  // other encapsulator and page
  const IndexEntry& c = add(store, "ab", "", "", "", "1", 1);      // same bytes, other levels
  const IndexEntry& d = add(store, "a", "b", "", "", "1", 1);      // same bytes, display text
  const IndexEntry& e = add(store, "A", "", "b", "", "1", 1);      // other case
  EXPECT_EQ(a.key_group(), b.key_group());
  EXPECT_TRUE(a.same_key(b));
  EXPECT_NE(a.key_group(), c.key_group());
  EXPECT_NE(a.key_group(), d.key_group());
  EXPECT_NE(c.key_group(), d.key_group());
  EXPECT_NE(a.key_group(), e.key_group());
  EXPECT_EQ(store.key_groups(), 4u);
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
  EXPECT_EQ(store.key_groups(), distinct + 1);
}

TEST(EntryStore, ManyKeysKeepTheirGroupsAsTheTableGrows) {
  IndexedStore store;
  for (int round = 0; round < 3; ++round) {
    for (int k = 0; k < 20000; ++k) {
      const IndexEntry& e = add(store, "key" + std::to_string(k), "", "", "", "1", 1);
      ASSERT_EQ(e.key_group(), static_cast<uint32_t>(k));
      ASSERT_EQ(e.sort_key(0), "key" + std::to_string(k));
    }
  }
  EXPECT_EQ(store.size(), 60000u);
  EXPECT_EQ(store.key_groups(), 20000u);
  // Entries never move: the first one is still where it was.
  EXPECT_EQ(store[0].sort_key(0), "key0");
  EXPECT_EQ(store[59999].sort_key(0), "key19999");
}

}  // namespace
}  // namespace idxsort
