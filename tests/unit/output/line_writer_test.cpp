// Line wrapping: where item lines break, how continuation lines are
// measured, and the text that ends every page list.
#include <string>
#include <vector>

#include "output_harness.h"

namespace idxsort {
namespace {

// The delimiter after a page is not part of the test for whether that page fits. On the first line
// the fourteenth page ends at 16 + 13 * 4 + 2 = 70 and a fifteenth would end at 74. On the second
// line the fourteenth ends at 18 + 13 * 4 + 2 = 72.
TEST_F(OutputTest, FourteenTwoDigitPagesPerLine) {
  // "\n  \\item alpha, " is 16 characters; every page adds 4 with its
  // delimiter. Continuation lines start at 16 + 2 tab characters.
  std::vector<EntrySpec> entries;
  // Steps of 2 keep the pages from merging into a range.
  for (int page = 10; page <= 68; page += 2) entries.push_back({"alpha", std::to_string(page)});
  WriteResult r = write(entries);
  EXPECT_EQ(r.ind, framed("\n  \\item alpha, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, \n"
                          "\t\t38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, \n"
                          "\t\t66, 68"));
  EXPECT_EQ(r.lines, 7);
  EXPECT_EQ(r.transcript, "Generating output file paper.ind....done (7 lines written, 0 warnings).\n");
}

struct WrapCase {
  const char* name;
  int line_max;
  // Width assumed for the indentation; it is added to the length of indent_space to give the
  // starting measure of a continuation line.
  int indent_length;
  const char* indent_space;
  const char* delim_t;
  std::vector<EntrySpec> entries;
  std::string body;
  int64_t lines;
};

class WrapTest : public OutputTest {
 protected:
  // Writes each case's entries with its line settings and checks the
  // whole index and its line count.
  template <size_t N>
  void run_wrap_cases(const WrapCase (&cases)[N]) {
    for (const WrapCase& c : cases) {
      SCOPED_TRACE(c.name);
      // All four settings are assigned for every case, because the style object is shared by the
      // whole loop and would otherwise keep the values of the case before.
      style.line_max = c.line_max;
      style.indent_length = c.indent_length;
      style.indent_space = c.indent_space;
      style.delim_t = c.delim_t;
      WriteResult r = write(c.entries);
      EXPECT_EQ(r.ind, framed(c.body));
      EXPECT_EQ(r.lines, c.lines);
    }
  }
};

// Page 10 after the 12 characters measures 14, so a limit of 14 holds it and 13 does not. A piece
// too long for any line is still written after one break. With indentation 3 + 2 = 5, "1, 3" ends
// at 9 and fits; with 4 + 2 = 6 it would end at 10, so each page gets its own line.
TEST_F(WrapTest, LinesBreakOnlyWhenTheMeasureExceedsLineMax) {
  // "\n  \\item a, " is 12 characters.
  const WrapCase cases[] = {
      {"measure equal to line_max fits", 14, 16, "\t\t", "", {{"a", "10"}}, "\n  \\item a, 10", 5},
      {"one more breaks before the only page", 13, 16, "\t\t", "", {{"a", "10"}}, "\n  \\item a, \n\t\t10", 6},
      {"last piece fits exactly", 18, 16, "\t\t", "", {{"a", "10"}, {"a", "12"}}, "\n  \\item a, 10, 12", 5},
      {"last piece does not fit", 17, 16, "\t\t", "", {{"a", "10"}, {"a", "12"}}, "\n  \\item a, 10, \n\t\t12", 6},
      {"key longer than the line",
       10,
       16,
       "\t\t",
       "",
       {{"alpha", "1"}, {"alpha", "3"}},
       "\n  \\item alpha, \n\t\t1, \n\t\t3",
       7},
      {"continuation counts the indentation text",
       9,
       3,
       "  ",
       "",
       {{"k", "1"}, {"k", "3"}, {"k", "5"}, {"k", "7"}},
       "\n  \\item k, \n  1, 3, \n  5, 7",
       7},
      {"continuation counts the indentation width",
       9,
       4,
       "  ",
       "",
       {{"k", "1"}, {"k", "3"}, {"k", "5"}, {"k", "7"}},
       "\n  \\item k, \n  1, \n  3, \n  5, \n  7",
       9},
      {"a new item starts at column 0",
       14,
       16,
       "\t\t",
       "",
       {{"a", "10"}, {"a", "20"}, {"a@b", "10"}},
       "\n  \\item a, 10, \n\t\t20\n  \\item b, 10",
       7},
  };
  run_wrap_cases(cases);
}

// The closing text comes once per list, before any group skip. It is left out of both measures:
// with a limit of 14, "10." stays on its line although the full stop is the fifteenth character,
// and a newline in the text does not raise the line count.
TEST_F(WrapTest, ClosingTextFollowsEveryPageList) {
  const WrapCase cases[] = {
      {"single page", 72, 16, "\t\t", ".", {{"apple", "3"}}, "\n  \\item apple, 3.", 5},
      {"only after the last piece",
       72,
       16,
       "\t\t",
       ".",
       {{"apple", "3"}, {"apple", "5"}},
       "\n  \\item apple, 3, 5.",
       5},
      {"outside the measure", 14, 16, "\t\t", ".", {{"a", "10"}}, "\n  \\item a, 10.", 5},
      {"after a broken line", 13, 16, "\t\t", ".", {{"a", "10"}}, "\n  \\item a, \n\t\t10.", 6},
      {"its newlines are not counted", 72, 16, "\t\t", "\n", {{"apple", "3"}}, "\n  \\item apple, 3\n", 5},
      {"every item",
       72,
       16,
       "\t\t",
       ".",
       {{"apple", "3"}, {"banana", "4"}},
       "\n  \\item apple, 3.\n\n  \\indexspace\n\n  \\item banana, 4.",
       9},
      {"not after the keys of deeper levels",
       72,
       16,
       "\t\t",
       ".",
       {{"x!a", "1"}},
       "\n  \\item x\n    \\subitem a, 1.",
       6},
  };
  run_wrap_cases(cases);
}

}  // namespace
}  // namespace idxsort
