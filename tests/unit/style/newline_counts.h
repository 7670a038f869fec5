// The invariant of the style settings' newline counts: each equals the
// newlines of its string (setpage_lines those of prefix and suffix), and
// the two unnamed cells of the item table stay empty.
#pragma once

#include <gtest/gtest.h>

#include "style/settings.h"

namespace idxsort {

inline void expect_newline_counts_match(const StyleSettings& s) {
  EXPECT_EQ(s.preamble_lines, count_newlines(s.preamble));
  EXPECT_EQ(s.postamble_lines, count_newlines(s.postamble));
  EXPECT_EQ(s.group_skip_lines, count_newlines(s.group_skip));
  EXPECT_EQ(s.lethead_prefix_lines, count_newlines(s.lethead_prefix));
  EXPECT_EQ(s.lethead_suffix_lines, count_newlines(s.lethead_suffix));
  EXPECT_EQ(s.setpage_lines, count_newlines(s.setpage_prefix) + count_newlines(s.setpage_suffix));
  for (int row = 0; row < 3; ++row) {
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(s.item_lines[row][level], count_newlines(s.item[row][level])) << row << level;
    }
  }
  EXPECT_EQ(s.item[1][0], "");
  EXPECT_EQ(s.item[2][0], "");
}

}  // namespace idxsort
