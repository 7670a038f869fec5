// The page lists with see_last (cross-references after the pages, each
// text once) and page_once (a plain page left out beside an emphasised
// one), alone and together.
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "output/cross_reference.h"
#include "output_harness.h"

namespace idxsort {
namespace {

const char kConflict[] = "Conflicting entries: multiple encaps for the same page under same key.\n";
const char kTypes[] = "Illegal range formation: starting & ending pages are of different types.\n";
const char kUnmatchedOpen[] = "Unmatched range opening operator (.\n";
const char kUnmatchedClose[] = "Unmatched range closing operator ).\n";

enum Rules { kNeither, kSeeLast, kPageOnce, kBoth };

// The pages of one key "k" in sorted order, as page|encap (or page alone).
struct RulesCase {
  const char* name;
  Rules rules;
  std::vector<std::string> pages;
  std::string written;   // what follows "\n  \\item k, "
  std::string warnings;  // transcript between the opening text and the summary
  int64_t warning_count;
};

std::vector<EntrySpec> under_k(const std::vector<std::string>& pages) {
  std::vector<EntrySpec> entries;
  for (const std::string& p : pages) {
    size_t bar = p.find('|');
    entries.push_back({"k", p.substr(0, bar), bar == std::string::npos ? "" : p.substr(bar + 1)});
  }
  return entries;
}

class PageRulesTest : public OutputTest {
 protected:
  void set_rules(Rules rules) {
    style.see_last.on = rules == kSeeLast || rules == kBoth;
    style.page_once.on = rules == kPageOnce || rules == kBoth;
  }
  void check(const RulesCase& c) {
    SCOPED_TRACE(c.name);
    set_rules(c.rules);
    WriteResult r = write(under_k(c.pages));
    EXPECT_EQ(r.ind, framed("\n  \\item k, " + c.written));
    EXPECT_EQ(r.lines, 5);
    EXPECT_EQ(r.transcript, "Generating output file paper.ind..." + c.warnings + summary(5, c.warning_count));
  }
  void check_all(const std::vector<RulesCase>& cases) {
    for (const RulesCase& c : cases) check(c);
  }
};

TEST_F(PageRulesTest, CrossReferencesLast) {
  check_all({
      {"a see also among the pages goes last",
       kSeeLast,
       {"5", "20|seealso{quicksort}", "30"},
       "5, 30, \\seealso{quicksort}{20}",
       ".",
       0},
      {"without the rule it stays in place",
       kNeither,
       {"5", "20|seealso{quicksort}", "30"},
       "5, \\seealso{quicksort}{20}, 30",
       ".",
       0},
      {"one text made on two pages is written once",
       kSeeLast,
       {"22|see{quicksort}", "40|see{quicksort}"},
       "\\see{quicksort}{22}",
       ".",
       0},
      {"twice without the rule",
       kNeither,
       {"22|see{quicksort}", "40|see{quicksort}"},
       "\\see{quicksort}{22}, \\see{quicksort}{40}",
       ".",
       0},
      {"the sort's order, not the texts' order",
       kSeeLast,
       {"3|see{b}", "3|see{a}", "4|see{c}"},
       "\\see{b}{3}, \\see{a}{3}, \\see{c}{4}",
       ".",
       0},
      {"a repeated text after another is skipped",
       kSeeLast,
       {"3|see{x}", "4|seealso{y}", "9|see{x}", "9"},
       "9, \\see{x}{3}, \\seealso{y}{4}",
       ".",
       0},
      {"two forms of one reference are two texts",
       kSeeLast,
       {"3|see{x}", "4|hyperindexformat{\\see{x}}"},
       "\\see{x}{3}, \\hyperindexformat{\\see{x}}{4}",
       ".",
       0},
      {"the hypertext form with its blank",
       kSeeLast,
       {"108|hyperindexformat{\\see {Dodging}}", "110|hyperpage", "111|hyperpage"},
       "\\hyperpage{110, 111}, \\hyperindexformat{\\see {Dodging}}{108}",
       ".",
       0},
      {"nested braces", kSeeLast, {"3|see{\\emph{quick}sort}", "5"}, "5, \\see{\\emph{quick}sort}{3}", ".", 0},
      {"runs form across a cross-reference", kSeeLast, {"3", "4|see{x}", "4", "5"}, "3--5, \\see{x}{4}", ".", 0},
      {"the look-alikes are pages",
       kSeeLast,
       {"3|see{a}{b}", "4|See{x}", "5|hyperindexformat{\\see}", "7"},
       "\\see{a}{b}{3}, \\See{x}{4}, \\hyperindexformat{\\see}{5}, 7",
       ".",
       0},
      {"more look-alikes",
       kSeeLast,
       {"3|seex{y}", "4|see{a}}", "5|see{{a}"},
       "\\seex{y}{3}, \\see{a}}{4}, \\see{{a}{5}",
       ".",
       0},
  });
}

TEST_F(PageRulesTest, CrossReferencesAndRanges) {
  check_all({
      {"a see on a key with ranges",
       kSeeLast,
       {"1|see{y}", "3|(", "8|)", "10", "11", "12"},
       "3--8, 10--12, \\see{y}{1}",
       ".",
       0},
      {"a see also inside a range draws no warning",
       kSeeLast,
       {"3|(", "5|seealso{y}", "8|)"},
       "3--8, \\seealso{y}{5}",
       ".",
       0},
      {"without the rule it is written on its own and warned about",
       kNeither,
       {"3|(", "5|seealso{y}", "8|)"},
       "\\seealso{y}{5}, 3--8",
       ".\n" + OutputTest::warning(2, 3, "Inconsistent page encapsulator seealso{y} within range.\n"),
       1},
      {"a cross-reference leaves the range open",
       kSeeLast,
       {"3|(", "5|see{y}"},
       "3, \\see{y}{5}",
       ".\n" + OutputTest::warning(1, 3, kUnmatchedOpen),
       1},
      {"a range character makes a range marker, whatever follows",
       kSeeLast,
       {"3|(see{x}", "5|)"},
       "\\see{x}{3--5}",
       ".",
       0},
      {"a closing marker with a cross-reference text",
       kSeeLast,
       {"3|)see{x}"},
       "\\see{x}{3}",
       "\n" + OutputTest::warning(1, 3, kUnmatchedClose) + ".",
       1},
  });
}

TEST_F(PageRulesTest, OnlyCrossReferences) {
  check_all({
      {"one", kSeeLast, {"22|see{quicksort}"}, "\\see{quicksort}{22}", ".", 0},
      {"two texts", kBoth, {"3|see{a}", "5|seealso{b}"}, "\\see{a}{3}, \\seealso{b}{5}", ".", 0},
  });
}

TEST_F(PageRulesTest, EachPageOnce) {
  check_all({
      {"the emphasised page alone, the plain one first",
       kPageOnce,
       {"5", "5|textbf", "6", "7"},
       "\\textbf{5}, 6, 7",
       ".",
       0},
      {"the emphasised page alone, the plain one after it",
       kPageOnce,
       {"5|textbf", "5", "6", "7"},
       "\\textbf{5}, 6, 7",
       ".",
       0},
      {"without the rule both, with a warning",
       kNeither,
       {"5|textbf", "5", "6", "7"},
       "\\textbf{5}, 5--7",
       ".\n" + OutputTest::warning(2, 3, kConflict),
       1},
      {"hyperpage beside the hypertext emphasis",
       kPageOnce,
       {"113|hyperpage", "113|hyperindexformat{\\textbf}"},
       "\\hyperindexformat{\\textbf}{113}",
       ".",
       0},
      {"textbf beside hyperpage",
       kPageOnce,
       {"72|hyperpage", "72|textbf", "73|hyperpage"},
       "\\textbf{72}, \\hyperpage{73}",
       ".",
       0},
      {"both plain forms beside an emphasis", kPageOnce, {"5", "5|hyperpage", "5|emph"}, "\\emph{5}", ".", 0},
      {"two plain forms alone both stay",
       kPageOnce,
       {"5", "5|hyperpage"},
       "5, \\hyperpage{5}",
       ".\n" + OutputTest::warning(2, 3, kConflict),
       1},
      {"two emphases both stay",
       kPageOnce,
       {"5", "5|textbf", "5|emph"},
       "\\textbf{5}, \\emph{5}",
       ".\n" + OutputTest::warning(3, 3, kConflict),
       1},
      {"pages are the same by value", kPageOnce, {"007", "7|textbf"}, "\\textbf{7}", ".", 0},
      {"and by value the other way", kPageOnce, {"7|textbf", "007"}, "\\textbf{7}", ".", 0},
      {"another page type is another page", kPageOnce, {"iii|textbf", "3"}, "\\textbf{iii}, 3", ".", 0},
      {"compound pages with one prefix", kPageOnce, {"2-3", "2-3|textbf"}, "\\textbf{2-3}", ".", 0},
      {"compound pages with another prefix", kPageOnce, {"1-3", "2-3|textbf"}, "1-3, \\textbf{2-3}", ".", 0},
      {"a compound page is not its last field", kPageOnce, {"1-3|textbf", "3"}, "\\textbf{1-3}, 3", ".", 0},
      {"only the same page", kPageOnce, {"4", "5|textbf", "6"}, "4, \\textbf{5}, 6", ".", 0},
  });
}

TEST_F(PageRulesTest, EachPageOnceAndRanges) {
  check_all({
      {"the left-out page takes its warnings with it",
       kPageOnce,
       {"i|(", "3", "3|textbf", "5|)"},
       "i, \\textbf{3--5}",
       ".\n" + OutputTest::warning(3, 3, kTypes),
       1},
      {"in either order",
       kPageOnce,
       {"i|(", "3|textbf", "3", "5|)"},
       "i, \\textbf{3--5}",
       ".\n" + OutputTest::warning(2, 3, kTypes),
       1},
      {"a left-out hyperpage in a range is not inconsistent",
       kPageOnce,
       {"3|(", "5|hyperpage", "5|textbf", "8|)"},
       "\\textbf{5}, 3--8",
       ".\n" + OutputTest::warning(3, 3, "Inconsistent page encapsulator textbf within range.\n"),
       1},
      {"a range marker never hides a page", kPageOnce, {"3|(textbf", "3", "4|)"}, "\\textbf{3--4}", ".", 0},
      {"nor is it hidden",
       kPageOnce,
       {"3|(", "3|textbf", "6|)"},
       "\\textbf{3}, 3--6",
       ".\n" + OutputTest::warning(2, 3, "Inconsistent page encapsulator textbf within range.\n"),
       1},
  });
}

TEST_F(PageRulesTest, CrossReferencesNeverHideAPage) {
  check_all({
      {"with see_last the page and the reference", kBoth, {"3", "3|see{x}"}, "3, \\see{x}{3}", ".", 0},
      {"without see_last both walk, with the warning",
       kPageOnce,
       {"3", "3|see{x}"},
       "3, \\see{x}{3}",
       ".\n" + OutputTest::warning(2, 3, kConflict),
       1},
      {"an emphasis beside both", kBoth, {"3|see{x}", "3", "3|textbf"}, "\\textbf{3}, \\see{x}{3}", ".", 0},
      {"an emphasis beside both without see_last",
       kPageOnce,
       {"3|see{x}", "3", "3|textbf"},
       "\\see{x}{3}, \\textbf{3}",
       ".\n" + OutputTest::warning(3, 3, kConflict),
       1},
      {"a look-alike is an emphasis", kBoth, {"3", "3|see{a}{b}"}, "\\see{a}{b}{3}", ".", 0},
  });
}

TEST_F(PageRulesTest, RulesOffLeaveTheListAsSpecified) {
  // The same entries with both rules off, and each rule alone where the
  // other one matters.
  check_all({
      {"both off",
       kNeither,
       {"3", "3|textbf", "4|see{x}", "5"},
       "3, \\textbf{3}, \\see{x}{4}, 5",
       ".\n" + OutputTest::warning(2, 3, kConflict),
       1},
      {"see_last alone",
       kSeeLast,
       {"3", "3|textbf", "4|see{x}", "5"},
       "3, \\textbf{3}, 5, \\see{x}{4}",
       ".\n" + OutputTest::warning(2, 3, kConflict),
       1},
      {"page_once alone", kPageOnce, {"3", "3|textbf", "4|see{x}", "5"}, "\\textbf{3}, \\see{x}{4}, 5", ".", 0},
      {"both", kBoth, {"3", "3|textbf", "4|see{x}", "5"}, "\\textbf{3}, 5, \\see{x}{4}", ".", 0},
  });
}

// Many references in one item, with repeated texts of equal length: the
// first of each text is written, in the sort's order. Repeating the list
// adds only repeats, so the pieces stay the same however many there are
// (and a long list is told apart by sorting its texts).
TEST_F(PageRulesTest, ManyCrossReferencesInOneItem) {
  style.line_max = 10000;
  set_rules(kSeeLast);
  const char* texts[] = {"m", "c", "x", "a", "c", "q", "m", "bb", "z", "a", "d", "e", "x", "f"};
  for (int rounds : {1, 3, 10}) {
    SCOPED_TRACE(rounds);
    std::vector<std::string> pages;
    int page = 0;
    for (int round = 0; round < rounds; ++round) {
      for (const char* t : texts) pages.push_back(std::to_string(++page) + "|see{" + t + "}");
    }
    WriteResult r = write(under_k(pages));
    EXPECT_EQ(r.ind, framed("\n  \\item k, \\see{m}{1}, \\see{c}{2}, \\see{x}{3}, \\see{a}{4}, \\see{q}{6}, "
                            "\\see{bb}{8}, \\see{z}{9}, \\see{d}{11}, \\see{e}{12}, \\see{f}{14}"));
  }
}

TEST_F(PageRulesTest, MarkedDuplicatesAreLeftOut) {
  set_rules(kBoth);
  // A marked duplicate neither hides a page nor is written.
  WriteResult r = write({{"k", "5"}, {"k", "5", "textbf", true}, {"k", "6", "see{x}"}, {"k", "7", "see{y}", true}});
  EXPECT_EQ(r.ind, framed("\n  \\item k, 5, \\see{x}{6}"));
}

TEST_F(PageRulesTest, TheLastCrossReferenceIsTheFinalPiece) {
  set_rules(kSeeLast);
  style.delim_t = ".";
  style.line_max = 24;
  // "\n  \item k, " is 12 characters; 10 and 14 fit; the reference breaks
  // the line and is the item's last piece, followed by delim_t.
  WriteResult r = write(under_k({"10", "12|see{quicksort}", "14"}));
  EXPECT_EQ(r.ind, framed("\n  \\item k, 10, 14, \n\t\t\\see{quicksort}{12}."));
  EXPECT_EQ(r.lines, 6);
}

// Entries left out of the walk still count: the writer's dots fall on the
// 1st and the 1001st entry, whatever the page list makes of them.
TEST_F(PageRulesTest, LeftOutEntriesDrawTheirDots) {
  set_rules(kBoth);
  std::vector<std::string> pages = {"1", "1|textbf"};
  for (int page = 2; page <= 1000; ++page) pages.push_back(std::to_string(page) + "|see{x}");
  WriteResult r = write(under_k(pages));
  EXPECT_EQ(r.ind, framed("\n  \\item k, \\textbf{1}, \\see{x}{2}"));
  EXPECT_EQ(r.transcript, "Generating output file paper.ind.....done (5 lines written, 0 warnings).\n");
}

// A reference of the two rules, straight from their definitions, for one
// item in sorted order: the entries that take part in the page walk, and
// the cross-references kept for the end (each text once, in order).
struct ReferenceSplit {
  std::vector<EntrySpec> walk;
  std::vector<EntrySpec> kept;
};

ReferenceSplit reference_split(const std::vector<EntrySpec>& item, bool see_last, bool page_once) {
  auto range_marker = [](const EntrySpec& e) { return !e.encap.empty() && (e.encap[0] == '(' || e.encap[0] == ')'); };
  auto plain = [](const EntrySpec& e) { return e.encap.empty() || e.encap == "hyperpage"; };
  auto reference = [&](const EntrySpec& e) { return !range_marker(e) && is_cross_reference(e.encap); };
  auto emphasis = [&](const EntrySpec& e) { return !range_marker(e) && !plain(e) && !reference(e); };
  ReferenceSplit split;
  for (const EntrySpec& e : item) {
    if (see_last && reference(e)) {
      bool repeated = false;
      for (const EntrySpec& k : split.kept) repeated = repeated || k.encap == e.encap;
      if (!repeated) split.kept.push_back(e);
      continue;
    }
    bool hidden = false;
    if (page_once && !range_marker(e) && plain(e)) {
      // Only the pages used below share a page number with another text,
      // and none of them is written in two ways.
      for (const EntrySpec& other : item) hidden = hidden || (other.page == e.page && emphasis(other));
    }
    if (!hidden) split.walk.push_back(e);
  }
  return split;
}

std::string without_dots(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '.'), text.end());
  return text;
}

// Random items of one key, in an order the sort may leave them (pages
// ascending, on one page the range openers first and the closers last):
// with the rules on, the item is written as the specified walk writes the
// entries that take part (with their own lines, so the same warnings
// follow), then the cross-references kept. The item stays on one line.
TEST_F(PageRulesTest, RandomItemsAgreeWithTheReference) {
  const char* pages[] = {"ii", "iii", "1", "1-2", "2", "3", "4", "5", "7"};
  const char* middles[] = {"",
                           "hyperpage",
                           "textbf",
                           "emph",
                           "see{a}",
                           "see{b}",
                           "seealso{c}",
                           "hyperindexformat{\\see {a}}",
                           "hyperindexformat{\\textbf}",
                           "see{a}{b}",
                           "See{a}"};
  const char* openers[] = {"(", "(textbf", "(see{a}"};
  const char* closers[] = {")", ")textbf", ")emph"};
  std::mt19937 rng(20261230);
  style.line_max = 100000;
  for (int round = 0; round < 3000; ++round) {
    std::vector<EntrySpec> item;
    int64_t line = 0;
    for (const char* page : pages) {
      if (rng() % 3 == 0) continue;
      std::vector<std::string> encaps;
      if (rng() % 6 == 0) encaps.push_back(openers[rng() % 3]);
      std::vector<std::string> middle;
      for (int n = static_cast<int>(rng() % 4); n > 0; --n) {
        std::string encap = middles[rng() % std::size(middles)];
        if (std::find(middle.begin(), middle.end(), encap) == middle.end()) middle.push_back(encap);
      }
      encaps.insert(encaps.end(), middle.begin(), middle.end());
      if (rng() % 6 == 0) encaps.push_back(closers[rng() % 3]);
      for (const std::string& encap : encaps) item.push_back({"k", page, encap, false, ++line});
    }
    if (item.empty()) continue;
    for (Rules rules : {kSeeLast, kPageOnce, kBoth}) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " rules " << rules);
      ReferenceSplit split = reference_split(item, rules != kPageOnce, rules != kSeeLast);
      set_rules(rules);
      WriteResult got = write(item);
      std::string kept;
      for (const EntrySpec& e : split.kept) kept += (kept.empty() ? "\\" : ", \\") + e.encap + "{" + e.page + "}";
      if (split.walk.empty()) {
        EXPECT_EQ(got.ind, framed("\n  \\item k, " + kept));
        EXPECT_EQ(got.transcript, "Generating output file paper.ind....done (5 lines written, 0 warnings).\n");
        continue;
      }
      set_rules(kNeither);
      WriteResult want = write(split.walk);
      if (!kept.empty()) {
        std::string body = want.ind.substr(0, want.ind.size() - std::string("\n\n\\end{theindex}\n").size());
        want.ind = body + ", " + kept + "\n\n\\end{theindex}\n";
      }
      EXPECT_EQ(got.ind, want.ind);
      // The one progress dot follows the first entry, which may be one
      // left out: the messages are compared without dots.
      EXPECT_EQ(without_dots(got.transcript), without_dots(want.transcript));
    }
  }
}

// The rules look at one item: the next item's entries on the same page
// neither hide a page nor lend it a cross-reference.
TEST_F(PageRulesTest, OneItemAtATime) {
  set_rules(kBoth);
  WriteResult r = write({{"k", "5"},
                         {"k", "6", "see{x}"},
                         {"k!a", "5", "textbf"},
                         {"k!a", "6"},
                         {"km", "5"},
                         {"km", "5", "see{x}"},
                         {"kn", "5", "textbf"}});
  EXPECT_EQ(r.ind, framed("\n  \\item k, 5, \\see{x}{6}\n    \\subitem a, \\textbf{5}, 6\n  \\item km, 5, "
                          "\\see{x}{5}\n  \\item kn, \\textbf{5}"));
  EXPECT_EQ(r.transcript, "Generating output file paper.ind....done (8 lines written, 0 warnings).\n");
}

}  // namespace
}  // namespace idxsort
