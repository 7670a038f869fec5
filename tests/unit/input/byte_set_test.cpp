/*
 * Checks that ByteSet::find gives the index of the first member byte, counted from the start of
 * the text even when the search begins later, or the text's length when none occurs.
 */
#include "input/byte_set.h"

#include <gtest/gtest.h>

#include <string>

namespace idxsort {
namespace {

TEST(ByteSet, FindsTheFirstMemberAtEveryPosition) {
  const ByteSet set{'{', '}', '\n', '\xe9'};
  for (size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 100}) {
    std::string text(length, 'a');
    EXPECT_EQ(set.find(text), length) << "no member in " << length;
    for (size_t at = 0; at < length; ++at) {
      for (char member : {'{', '}', '\n', '\xe9'}) {
        std::string t = text;
        t[at] = member;
        if (at + 1 < length) t[length - 1] = '}';  // a later member does not count
        ASSERT_EQ(set.find(t), at) << length << " " << at;
        ASSERT_EQ(set.find(t, at), at);
        if (at + 1 < length - 1) {
          // Only 'a' bytes lie between, so resuming past the first hit must reach the planted
          // brace.
          ASSERT_EQ(set.find(t, at + 1), length - 1);
        }
      }
    }
  }
}

TEST(ByteSet, LargeSetsAreSearchedWhole) {
  // Only 'b', the last of twelve members, occurs in the text; losing it would give 81, not 40.
  ByteSet set{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b'};
  const std::string text = std::string(40, 'x') + "b" + std::string(40, 'x');
  EXPECT_EQ(set.find(text), 40u);
  EXPECT_TRUE(set.contains('b'));
}

TEST(ByteSet, NulIsAMemberOnlyWhenAdded) {
  // The explicit length keeps the bytes after the NUL.
  const std::string text("ab\0cd", 5);
  EXPECT_EQ(ByteSet({'x'}).find(text), 5u);
  EXPECT_EQ(ByteSet({'x', '\0'}).find(text), 2u);
  EXPECT_EQ(ByteSet({}).find(text), 5u);
}

}  // namespace
}  // namespace idxsort
