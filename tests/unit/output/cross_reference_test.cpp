// Which encapsulators are cross-references and which write a plain page.
#include "output/cross_reference.h"

#include <gtest/gtest.h>

#include <string>

namespace idxsort {
namespace {

TEST(CrossReference, FormsAndLookAlikes) {
  const struct {
    std::string encap;
    bool cross_reference;
  } cases[] = {
      // The four names, bare.
      {"see{quicksort}", true},
      {"seealso{quicksort}", true},
      {"seeonly{x}", true},
      {"indexsee{x}", true},
      {"see{}", true},
      // Blanks between the name and its brace, as the hypertext package
      // writes them.
      {"see {x}", true},
      {"see \t {x}", true},
      {"seealso\t{x}", true},
      // Inside the hypertext wrapper.
      {"hyperindexformat{\\see{Dodging}}", true},
      {"hyperindexformat{\\see {Dodging}}", true},
      {"hyperindexformat{\\seealso {Data, longitudinal}}", true},
      {"hyperindexformat{\\indexsee{x}}", true},
      // Nested braces, balanced.
      {"see{\\emph{quick}sort}", true},
      {"see{{a}{b}}", true},
      {"hyperindexformat{\\see{\\texttt{qsort}, {x}}}", true},
      // The argument does not close at the end, or closes too early.
      {"see{a}{b}", false},
      {"see{a}b", false},
      {"see{a}}", false},
      {"see{a", false},
      {"see{a{b}", false},
      {"hyperindexformat{\\see{x}}}", false},
      {"hyperindexformat{\\see{x}", false},
      {"hyperindexformat{\\see{x}{y}}", false},
      // No argument, or no brace after the name and its blanks.
      {"see", false},
      {"see x{y}", false},
      {"hyperindexformat{\\see}", false},
      {"hyperindexformat{\\see }", false},
      {"hyperindexformat{\\textbf}", false},
      // Names as written: case matters, no other name, no prefix of one.
      {"See{x}", false},
      {"SEE{x}", false},
      {"se{x}", false},
      {"seea{x}", false},
      {"seealsoo{x}", false},
      {"xsee{x}", false},
      {"\\see{x}", false},
      {" see{x}", false},
      // The wrapper as written: no blank before its brace or its backslash,
      // and not without the backslash.
      {"hyperindexformat {\\see{x}}", false},
      {"hyperindexformat{ \\see{x}}", false},
      {"hyperindexformat{see{x}}", false},
      {"Hyperindexformat{\\see{x}}", false},
      // Plain and emphasising encapsulators.
      {"", false},
      {"hyperpage", false},
      {"textbf", false},
      {"}", false},
      {"{}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_cross_reference(c.encap), c.cross_reference) << c.encap;
  }
}

// A backslash does not protect a brace: in see{a\} the group closes at the
// last character, see{a\}} closes one too early, and in see{\{} the second
// brace opens a group that never closes.
TEST(CrossReference, BackslashBeforeABraceIsNotSpecial) {
  EXPECT_TRUE(is_cross_reference("see{a\\}"));
  EXPECT_FALSE(is_cross_reference("see{a\\}}"));
  EXPECT_FALSE(is_cross_reference("see{\\{}"));
  EXPECT_TRUE(is_cross_reference("see{\\{}}"));
}

TEST(CrossReference, PlainEncapsulators) {
  EXPECT_TRUE(is_plain_encap(""));
  EXPECT_TRUE(is_plain_encap("hyperpage"));
  for (const char* other : {"textbf", "hyperpage ", "Hyperpage", "hyperindexformat{\\textbf}", "see{x}", "("}) {
    EXPECT_FALSE(is_plain_encap(other)) << other;
  }
}

}  // namespace
}  // namespace idxsort
