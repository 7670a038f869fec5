// Page lists: repeated pages, pairs and implicit ranges, encapsulators,
// explicit ranges, the range warnings and the page suffixes.
#include <string>
#include <vector>

#include "output_harness.h"

namespace idxsort {
namespace {

// The message texts end in a line feed because warning() adds nothing after the text it is given.
// They are compared byte for byte with the transcript, so a change of wording in the writer must
// be made here too.
const char kConflict[] = "Conflicting entries: multiple encaps for the same page under same key.\n";
const char kTypes[] = "Illegal range formation: starting & ending pages are of different types.\n";
const char kBreaks[] = "Illegal range formation: starting & ending pages cross chap/sec breaks.\n";
const char kUnmatchedOpen[] = "Unmatched range opening operator (.\n";
const char kUnmatchedClose[] = "Unmatched range closing operator ).\n";
const char kExtraOpen[] = "Extra range opening operator (.\n";

// The pages of one key "k"; the item starts on output line 3.
struct PagesCase {
  // Shown by SCOPED_TRACE when a check fails, since the cases of a test share one loop.
  const char* name;
  std::vector<EntrySpec> entries;
  // Turns off only the joining of unmarked neighbours: with false, 3, 4, 5 stay apart, while pages
  // marked "(" and ")" still become a range.
  bool implicit_ranges;
  std::string pages;     // what follows "\n  \\item k, "
  // The place of the progress dot matters. A warning raised by the first entry stands before the
  // dot ("\n", warning, "."), one raised later stands after it (".\n", warning). An unmatched
  // opening on the first entry is also of the second kind, because it is known only when the item
  // ends.
  std::string warnings;  // transcript between the opening text and the summary
  // Has to agree with the number of messages in `warnings`; the summary prints it and uses the
  // singular for 1.
  int64_t warning_count;
};

std::vector<EntrySpec> under_k(std::vector<std::pair<std::string, std::string>> pages) {
  std::vector<EntrySpec> entries;
  for (auto& [page, encap] : pages) entries.push_back({"k", page, encap});
  return entries;
}

// GoogleTest makes a new fixture object for each test, so style changes end with their test, but
// they do carry over between the cases of one loop.
class PageListTest : public OutputTest {
 protected:
  void check(const PagesCase& c) {
    SCOPED_TRACE(c.name);
    // Set on each call, since write() reads the fixture's member and would otherwise keep the
    // previous case's value.
    implicit_ranges = c.implicit_ranges;
    WriteResult r = write(c.entries);
    EXPECT_EQ(r.ind, framed("\n  \\item k, " + c.pages));
    EXPECT_EQ(r.lines, 5);
    EXPECT_EQ(r.transcript, "Generating output file paper.ind..." + c.warnings + summary(5, c.warning_count));
  }
};

// A run needs equal encapsulators and pages that follow each other. Two pages are joined by the
// page delimiter and three or more by the range delimiter, so 3, 4, 5 gives 3--5, but a textbf on
// 4 leaves three pieces. Compound pages join only under one prefix: 1-2 to 1-4 does, 1-2 and 2-3
// do not. A ")" on a repeated page 3 counts as the same empty encapsulator, so 3 is written once
// and only the closing is reported.
TEST_F(PageListTest, ImplicitRunsAndEncapsulators) {
  const PagesCase cases[] = {
      {"two consecutive pages make a pair", under_k({{"3", ""}, {"4", ""}}), true, "3, 4", ".", 0},
      {"three make a range", under_k({{"3", ""}, {"4", ""}, {"5", ""}}), true, "3--5", ".", 0},
      {"no implicit ranges", under_k({{"3", ""}, {"4", ""}, {"5", ""}}), false, "3, 4, 5", ".", 0},
      {"no implicit pair", under_k({{"3", ""}, {"4", ""}}), false, "3, 4", ".", 0},
      {"gaps keep pages apart", under_k({{"3", ""}, {"5", ""}, {"6", ""}, {"9", ""}}), true, "3, 5, 6, 9", ".", 0},
      {"repeated page with equal encapsulator", under_k({{"3", ""}, {"3", ")"}}), true, "3",
       ".\n" + OutputTest::warning(2, 3, kUnmatchedClose), 1},
      {"repeated page without implicit ranges", under_k({{"3", ""}, {"3", ")"}}), false, "3",
       ".\n" + OutputTest::warning(2, 3, kUnmatchedClose), 1},
      {"encapsulated range", under_k({{"3", "textbf"}, {"4", "textbf"}, {"5", "textbf"}}), true, "\\textbf{3--5}", ".",
       0},
      {"one encapsulated page in the middle", under_k({{"3", ""}, {"4", "textbf"}, {"5", ""}}), true,
       "3, \\textbf{4}, 5", ".", 0},
      {"same page with two encapsulators", under_k({{"3", ""}, {"3", "textbf"}}), true, "3, \\textbf{3}",
       ".\n" + OutputTest::warning(2, 3, kConflict), 1},
      {"unmatched closing keeps its encapsulator", under_k({{"3", ")textbf"}}), true, "\\textbf{3}",
       "\n" + OutputTest::warning(1, 3, kUnmatchedClose) + ".", 1},
      {"compound pages with one prefix", under_k({{"1-2", ""}, {"1-3", ""}, {"1-4", ""}}), true, "1-2--1-4", ".", 0},
      {"compound pages across prefixes", under_k({{"1-2", ""}, {"2-3", ""}}), true, "1-2, 2-3", ".", 0},
      {"kinds differ outside a range", under_k({{"ii", ""}, {"iii", ""}, {"3", ""}}), true, "ii, iii, 3", ".", 0},
  };
  for (const PagesCase& c : cases) check(c);
}

// An explicit range uses the range delimiter even for two pages, as in 3--4, and shrinks to a
// single page when opened and closed on the same one. Closing it does not end the run: 3( 6) 7
// gives 3--7. A page with another encapsulator inside is written at once, ahead of the range still
// being collected, hence \emph{5} before 3--8. A change of page type or chapter splits the output
// with one warning, and the later closing is still accepted as matching.
TEST_F(PageListTest, ExplicitRanges) {
  // Spelled exactly as the writer prints it, since the transcript is compared as a whole.
  const std::string inconsistent_close = "Range closing operator has an inconsitent encapsulator emph.\n";
  const std::string inconsistent_page = "Inconsistent page encapsulator emph within range.\n";
  const PagesCase cases[] = {
      {"bare open and close", under_k({{"3", "("}, {"8", ")"}}), true, "3--8", ".", 0},
      {"a page inside the range", under_k({{"3", "("}, {"5", ""}, {"8", ")"}}), true, "3--8", ".", 0},
      {"range of two pages without implicit ranges", under_k({{"3", "("}, {"4", ")"}}), false, "3--4", ".", 0},
      {"range wrapped in the opener's encapsulator", under_k({{"3", "(textbf"}, {"8", ")"}}), true, "\\textbf{3--8}",
       ".", 0},
      {"closing names the same encapsulator", under_k({{"3", "(textbf"}, {"8", ")textbf"}}), true, "\\textbf{3--8}",
       ".", 0},
      {"closing names another encapsulator", under_k({{"3", "(textbf"}, {"8", ")emph"}}), true, "\\textbf{3--8}",
       ".\n" + OutputTest::warning(2, 3, inconsistent_close), 1},
      {"other encapsulator inside the range", under_k({{"3", "("}, {"5", "emph"}, {"8", ")"}}), true, "\\emph{5}, 3--8",
       ".\n" + OutputTest::warning(2, 3, inconsistent_page), 1},
      {"opened and closed on one page", under_k({{"3", "("}, {"3", ")"}, {"7", ""}, {"8", ""}}), true, "3, 7, 8", ".",
       0},
      {"a closed range takes the next page", under_k({{"3", "("}, {"6", ")"}, {"7", ""}}), true, "3--7", ".", 0},
      {"range across page kinds", under_k({{"ii", "("}, {"3", ")"}}), true, "ii, 3",
       ".\n" + OutputTest::warning(2, 3, kTypes), 1},
      {"range across chapters", under_k({{"1-2", "("}, {"2-5", ")"}}), true, "1-2, 2-5",
       ".\n" + OutputTest::warning(2, 3, kBreaks), 1},
      {"range across chapters keeps joining after the break", under_k({{"1-2", "("}, {"2-5", ""}, {"2-9", ")"}}), true,
       "1-2, 2-5--2-9", ".\n" + OutputTest::warning(2, 3, kBreaks), 1},
      {"extra opening", under_k({{"3", "("}, {"5", "("}, {"8", ")"}}), true, "3--8",
       ".\n" + OutputTest::warning(2, 3, kExtraOpen), 1},
      {"extra opening with an encapsulator joins the range without a piece of its own",
       under_k({{"3", "("}, {"5", "(emph"}, {"8", ")"}}), true, "3--8", ".\n" + OutputTest::warning(2, 3, kExtraOpen),
       1},
      {"lone opening page", under_k({{"3", "("}}), true, "3", ".\n" + OutputTest::warning(1, 3, kUnmatchedOpen), 1},
      {"unclosed range at the end", under_k({{"3", "("}, {"4", ""}, {"9", ""}}), true, "3--9",
       ".\n" + OutputTest::warning(1, 3, kUnmatchedOpen), 1},
      {"two warnings from one entry", under_k({{"ii", "("}, {"3", "("}}), true, "ii, 3",
       ".\n" + OutputTest::warning(2, 3, kTypes) + OutputTest::warning(2, 3, kExtraOpen) + "\n" +
           OutputTest::warning(1, 3, kUnmatchedOpen),
       3},
  };
  for (const PagesCase& c : cases) check(c);
}

TEST_F(PageListTest, OpenRangeEndsWithItsItem) {
  // The range opened under k is reported when km starts and does not reach
  // into km: its emph page draws no warning.
  WriteResult r = write({{"k", "3", "("}, {"k", "4"}, {"km", "5"}, {"km", "6", "emph"}});
  // 3--4 has the range delimiter although it covers two pages, because the "(" on page 3 opened it
  // explicitly.
  EXPECT_EQ(r.ind, framed("\n  \\item k, 3--4\n  \\item km, 5, \\emph{6}"));
  EXPECT_EQ(r.lines, 6);
  EXPECT_EQ(r.transcript, "Generating output file paper.ind....\n" + warning(1, 3, kUnmatchedOpen) + summary(6, 1));
}

TEST_F(PageListTest, WarningNamesTheOutputLineAfterBreaks) {
  // Pages 10 and 12 fit the first line; the third piece breaks it, so the
  // conflict on page 14 is reported on output line 4.
  style.line_max = 20;
  WriteResult r = write(under_k({{"10", ""}, {"12", ""}, {"14", ""}, {"14", "textbf"}}));
  EXPECT_EQ(r.ind, framed("\n  \\item k, 10, 12, \n\t\t14, \n\t\t\\textbf{14}"));
  EXPECT_EQ(r.lines, 7);
  EXPECT_EQ(r.transcript, "Generating output file paper.ind....\n" + warning(4, 4, kConflict) + summary(7, 1));
}

TEST_F(PageListTest, WarningCountIsPluralExceptForOne) {
  // Warnings on the first entry come before its progress dot.
  WriteResult two = write(under_k({{"3", ")"}, {"4", ")"}}));
  // The summary is written out here instead of taken from summary(), so that the helper's own
  // wording and plural are checked against fixed text.
  EXPECT_EQ(two.transcript, "Generating output file paper.ind...\n" + warning(1, 3, kUnmatchedClose) + ".\n" +
                                warning(2, 3, kUnmatchedClose) + "done (5 lines written, 2 warnings).\n");
  // write() makes new Diagnostics on each call, so the count starts again and this run reports 1,
  // not 3.
  WriteResult one = write(under_k({{"3", ")"}}));
  EXPECT_EQ(one.transcript, "Generating output file paper.ind...\n" + warning(1, 3, kUnmatchedClose) +
                                ".done (5 lines written, 1 warning).\n");
}

// The style has to be set before write(), because the entries are split and their pages parsed
// with it as well as written with it. delim_n serves twice, inside a pair and between pieces: "3 /
// 4 / <bf:7>" is the pair 3, 4 followed by a separate piece. <bf:3 / 4> shows that a pair is one
// piece inside its encapsulator.
TEST_F(PageListTest, ChangedDelimitersAndRangeCharacters) {
  style.delim_n = " / ";
  style.delim_r = " to ";
  style.encap_prefix = "<";
  style.encap_infix = ":";
  style.encap_suffix = ">";
  // Once the range characters are changed, "(" is an ordinary encapsulator name, so page 3 with
  // "(" is written <(:3>. The messages print the characters in force, which is why the constants
  // above don't fit here.
  style.range_open = '[';
  style.range_close = ']';
  const PagesCase cases[] = {
      {"pair and encapsulated page", under_k({{"3", ""}, {"4", ""}, {"7", "bf"}}), true, "3 / 4 / <bf:7>", ".", 0},
      {"encapsulated pair", under_k({{"3", "bf"}, {"4", "bf"}}), true, "<bf:3 / 4>", ".", 0},
      {"range", under_k({{"3", "["}, {"8", "]"}}), true, "3 to 8", ".", 0},
      {"parentheses are plain encapsulators", under_k({{"3", "("}}), true, "<(:3>", ".", 0},
      {"warnings name the range characters", under_k({{"3", "["}, {"4", "["}, {"5", ""}}), true, "3 to 5",
       ".\n" + OutputTest::warning(2, 3, "Extra range opening operator [.\n") + "\n" +
           OutputTest::warning(1, 3, "Unmatched range opening operator [.\n"),
       2},
      {"unmatched closing names its character", under_k({{"3", "]"}}), true, "3",
       "\n" + OutputTest::warning(1, 3, "Unmatched range closing operator ].\n") + ".", 1},
  };
  for (const PagesCase& c : cases) check(c);
}

// A suffix replaces the end of an implicit run only. suffix_2p serves exactly two pages and
// suffix_3p exactly three; suffix_mp serves longer runs, and three pages too when suffix_3p is
// empty. With no fitting suffix the usual form returns, so 12 to 14 with only "f." set gives
// 12--14. Explicit ranges keep both ends, and an encapsulator encloses the suffix: \textbf{12f.}.
TEST_F(PageListTest, SuffixesReplaceImplicitRuns) {
  struct Case {
    const char* name;
    const char* suffix_2p;
    const char* suffix_3p;
    const char* suffix_mp;
    // Its own name is left empty; the outer `name` identifies the case in a failure.
    PagesCase pages;
  };
  const Case cases[] = {
      {"two pages", "f.", "", "", {"", under_k({{"12", ""}, {"13", ""}}), true, "12f.", ".", 0}},
      {"two encapsulated pages",
       "f.",
       "",
       "",
       {"", under_k({{"12", "textbf"}, {"13", "textbf"}}), true, "\\textbf{12f.}", ".", 0}},
      {"three pages without a 3p suffix",
       "f.",
       "",
       "",
       {"", under_k({{"12", ""}, {"13", ""}, {"14", ""}}), true, "12--14", ".", 0}},
      {"a repeated page keeps its form",
       "f.",
       "",
       "",
       {"", under_k({{"12", ""}, {"12", "bf"}}), true, "12, \\bf{12}", ".\n" + OutputTest::warning(2, 3, kConflict),
        1}},
      {"no implicit runs", "f.", "ff.", "ff.", {"", under_k({{"12", ""}, {"13", ""}}), false, "12, 13", ".", 0}},
      {"explicit range of two pages", "f.", "", "", {"", under_k({{"12", "("}, {"13", ")"}}), true, "12--13", ".", 0}},
      {"explicit range of three pages",
       "",
       "ff.",
       "",
       {"", under_k({{"12", "("}, {"14", ")"}}), true, "12--14", ".", 0}},
      {"exactly three pages",
       "f.",
       "ff.",
       " et seq.",
       {"", under_k({{"12", ""}, {"13", ""}, {"14", ""}}), true, "12ff.", ".", 0}},
      {"four pages",
       "f.",
       "ff.",
       " et seq.",
       {"", under_k({{"12", ""}, {"13", ""}, {"14", ""}, {"15", ""}}), true, "12 et seq.", ".", 0}},
      {"three pages by the mp suffix",
       "",
       "",
       "ff.",
       {"", under_k({{"12", ""}, {"13", ""}, {"14", ""}}), true, "12ff.", ".", 0}},
      {"two pages without a 2p suffix",
       "",
       "ff.",
       "ff.",
       {"", under_k({{"12", ""}, {"13", ""}}), true, "12, 13", ".", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three are assigned for each case, empty ones included, because the style outlives the
    // iteration. Otherwise the "ff." left in suffix_3p by the four-page case would give 12ff. in
    // the next one, and suffix_mp would go untested.
    style.suffix_2p = c.suffix_2p;
    style.suffix_3p = c.suffix_3p;
    style.suffix_mp = c.suffix_mp;
    check(c.pages);
  }
}

}  // namespace
}  // namespace idxsort
