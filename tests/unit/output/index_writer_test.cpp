// The output driver: overall layout, groups and headings, the item table,
// skipped duplicates, progress dots and the summary.
#include <string>
#include <vector>

#include "append_entry.h"
#include "output_harness.h"

namespace idxsort {
namespace {

// Three newlines, so each group skip adds 3 to the expected line counts. The item or heading
// string that follows brings its own leading newline, which is why the expected bodies continue
// with a string starting in "\n".
const std::string kGroupSkip = "\n\n  \\indexspace\n";

// The count is of newlines: 1 in the preamble, 1 that opens the item and 3 in the postamble give
// 5. By default the progress text goes to standard error and to the transcript alike.
TEST_F(OutputTest, SingleEntryWritesFiveLines) {
  WriteResult r = write({{"apple", "3"}});
  EXPECT_EQ(r.ind, "\\begin{theindex}\n\n  \\item apple, 3\n\n\\end{theindex}\n");
  EXPECT_EQ(r.lines, 5);
  const std::string progress = "Generating output file paper.ind....done (5 lines written, 0 warnings).\n";
  EXPECT_EQ(r.transcript, progress);
  EXPECT_EQ(r.err, progress);
}

// Entries with equal keys that do not share a key block (the store stopped
// sharing after many distinct keys) still make one item.
TEST_F(OutputTest, EqualKeysInBlocksOfTheirOwnMakeOneItem) {
  EntryStore store;
  auto add = [&](const std::string& key, std::string_view page, int32_t field) -> IndexEntry& {
    // The key is the first text and the page is the last; the six between stay empty.
    const std::string_view texts[kEntryTexts] = {key, "", "", "", "", "", "", page};
    const int32_t fields[] = {field};
    return testing::append_entry(store, texts, fields, kArabic, nullptr, 1);
  };
  // These references are read after thousands of further appends may have run, so the test depends
  // on entries staying where they are while the store grows.
  IndexEntry& first = add("apple", "1", 10001);
  // Distinct filler keys use up the guaranteed sharing, so that the second "apple" no longer finds
  // the block of the first.
  for (size_t k = 0; k < EntryStore::kAlwaysSharedKeys; ++k) add("key" + std::to_string(k), "1", 10001);
  IndexEntry& second = add("apple", "2", 10002);
  IndexEntry& third = add("apple", "3", 10003);
  // Checks that the setup worked. If the entries still shared a block, the test would pass without
  // ever comparing keys by their text.
  ASSERT_FALSE(second.same_key(first));
  std::ostringstream out, err;
  Diagnostics diag(err);
  OutputContext ctx{style, true, diag, out, "a.ind", nullptr, &store};
  // Only the three "apple" entries are passed on; the fillers stay in the store but out of the
  // output. Pages 1, 2 and 3 can merge into 1--3 only if all three entries count as one item.
  IndexEntry* const sorted[] = {&first, &second, &third};
  write_index(sorted, ctx);
  EXPECT_EQ(out.str(), "\\begin{theindex}\n\n  \\item apple, 1--3\n\n\\end{theindex}\n");
}

// Built by hand instead of through write(), because the verbosity and the transcript have to be
// set on the Diagnostics object before the index is written.
TEST_F(OutputTest, QuietRunWritesNothingToStandardError) {
  // The progress line goes to the transcript only.
  std::ostringstream out, err, transcript;
  Diagnostics diag(err);
  diag.set_verbose(false);
  diag.set_transcript(&transcript);
  EntryStore store;
  const std::string* file = store.add_file_name("a.idx");
  const std::string_view texts[kEntryTexts] = {"apple", "", "", "", "", "", "", "3"};
  const int32_t fields[] = {10003};
  testing::append_entry(store, texts, fields, kArabic, file, 1);
  OutputContext ctx{style, true, diag, out, "a.ind", nullptr, &store};
  // The return value is the number of lines written, the same 5 that the progress line reports.
  EXPECT_EQ(write_index(testing::entry_array(store), ctx), 5);
  EXPECT_EQ(err.str(), "");
  EXPECT_EQ(transcript.str(), "Generating output file a.ind....done (5 lines written, 0 warnings).\n");
}

// The command stands between the preamble and the first item and brings two newlines of its own,
// so the count is 1 + 2 + 1 + 3 = 7.
TEST_F(OutputTest, StartPageCommandFollowsPreamble) {
  const std::string page = "xii";
  // Only the address is stored, so the string has to outlive the call to write().
  start_page = &page;
  WriteResult r = write({{"apple", "3"}});
  EXPECT_EQ(r.ind, framed("\n  \\setcounter{page}{xii}\n\n  \\item apple, 3"));
  EXPECT_EQ(r.lines, 7);
}

// Percent sequences are placed in the preamble, the delimiter and the display text. Using any of
// these as a printf format would consume or change them, and the exact comparison would fail.
TEST_F(OutputTest, KeysAndSettingsAreWrittenLiterally) {
  style.preamble = "%s%d\\begin\n";
  style.delim[0] = " %c ";
  WriteResult r = write({{"x@%s%d\\%", "3"}});
  EXPECT_EQ(r.ind, "%s%d\\begin\n\n  \\item %s%d\\% %c 3\n\n\\end{theindex}\n");
  EXPECT_EQ(r.lines, 5);
}

// Each frame string has its newline count in a separate field, and the two are set together here.
// The total is 0 for the preamble, 1 for the item and 4 for the postamble. The expected text is
// spelled out because framed() supplies the default frame.
TEST_F(OutputTest, ChangedFrameStringsCountTheirNewlines) {
  style.preamble = "<pre>";
  style.preamble_lines = 0;
  style.postamble = "\n<post>\n\n\n";
  style.postamble_lines = 4;
  WriteResult r = write({{"apple", "3"}});
  EXPECT_EQ(r.ind, "<pre>\n  \\item apple, 3\n<post>\n\n\n");
  EXPECT_EQ(r.lines, 5);
  EXPECT_EQ(r.transcript, "Generating output file paper.ind....done (5 lines written, 0 warnings).\n");
}

struct LayoutCase {
  const char* name;
  std::vector<EntrySpec> entries;
  std::string body;  // between the default preamble and postamble
  // Covers the whole output: the newlines of the body plus 1 for the preamble and 3 for the
  // postamble.
  int64_t lines;
};

class LayoutTest : public OutputTest {
 protected:
  // Writes each case's entries and checks the whole index and its lines.
  template <size_t N>
  void run_layout_cases(const LayoutCase (&cases)[N]) {
    for (const LayoutCase& c : cases) {
      // Names the case in a failure message, since all cases fail at the same source lines.
      SCOPED_TRACE(c.name);
      WriteResult r = write(c.entries);
      EXPECT_EQ(r.ind, framed(c.body));
      EXPECT_EQ(r.lines, c.lines);
    }
  }
};

// The two largest numbers differ only in the last digit and exceed 64 bits, so clamping them to a
// machine integer or rounding them to a double would join their groups. Leading zeros do not
// matter: 01 falls in with 1, and 0099999999999999999999 with the same number without its zeros.
TEST_F(LayoutTest, GroupsSeparateLettersSymbolsAndNumbers) {
  const LayoutCase cases[] = {
      {"letters fold case",
       {{"apple", "1"}, {"Apricot", "2"}, {"banana", "3"}},
       "\n  \\item apple, 1\n  \\item Apricot, 2" + kGroupSkip + "\n  \\item banana, 3",
       10},
      {"symbols share a group, numbers group by value",
       {{"*", "1"}, {"+", "2"}, {"1", "3"}, {"01", "4"}, {"2", "5"}, {"a", "6"}},
       "\n  \\item *, 1\n  \\item +, 2" + kGroupSkip + "\n  \\item 1, 3\n  \\item 01, 4" + kGroupSkip +
           "\n  \\item 2, 5" + kGroupSkip + "\n  \\item a, 6",
       19},
      {"numbers beyond any machine word",
       {{"99999999999999999998", "1"}, {"99999999999999999999", "2"}, {"0099999999999999999999", "3"}},
       "\n  \\item 99999999999999999998, 1" + kGroupSkip +
           "\n  \\item 99999999999999999999, 2\n  \\item 0099999999999999999999, 3",
       10},
      {"a subitem never begins a group",
       {{"b", "1"}, {"b!a", "2"}, {"c", "3"}},
       "\n  \\item b, 1\n    \\subitem a, 2" + kGroupSkip + "\n  \\item c, 3",
       10},
      {"the group follows the sort text, not the display text",
       {{"a@Zebra", "1"}, {"ab@Yak", "2"}, {"b@Ant", "3"}},
       "\n  \\item Zebra, 1\n  \\item Yak, 2" + kGroupSkip + "\n  \\item Ant, 3",
       10},
  };
  run_layout_cases(cases);
}

// Headings between prefix "\n{" (one newline) and suffix "}".
class HeadingTest : public OutputTest {
 protected:
  // Sets only the strings around a heading and leaves the flag that turns headings on to each
  // test. The line fields have to match the newlines in the strings, or the expected counts no
  // longer hold.
  void SetUp() override {
    style.lethead_prefix = "\n{";
    style.lethead_prefix_lines = 1;
    style.lethead_suffix = "}";
    style.lethead_suffix_lines = 0;
  }
};

TEST_F(HeadingTest, EveryGroupHasItsHeading) {
  const std::vector<EntrySpec> entries = {{"*", "1"}, {"1", "2"}, {"2", "3"}, {"apple", "4"}, {"Banana", "5"}};
  struct Case {
    // Only the sign matters: positive gives capital letters and the positive texts, negative gives
    // small letters and the negative ones. The values 5 and -5 show that the size has no effect.
    int flag;
    // Null keeps the default texts for symbols and numbers.
    const char* symbols;
    const char* numbers;
    std::string sym_head, num_head, a_head, b_head;
  };
  const Case cases[] = {
      {1, nullptr, nullptr, "Symbols", "Numbers", "A", "B"},
      {-1, nullptr, nullptr, "symbols", "numbers", "a", "b"},
      {5, "Zeichen", "Zahlen", "Zeichen", "Zahlen", "A", "B"},
      {-5, "zeichen", "zahlen", "zeichen", "zahlen", "a", "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    // Starts each case from the defaults, so that texts set by an earlier case do not linger. This
    // also wipes the heading strings, so SetUp() has to run again afterwards.
    style = StyleSettings();
    SetUp();
    style.lethead_flag = c.flag;
    if (c.symbols != nullptr) {
      (c.flag > 0 ? style.symhead_positive : style.symhead_negative) = c.symbols;
      (c.flag > 0 ? style.numhead_positive : style.numhead_negative) = c.numbers;
    }
    WriteResult r = write(entries);
    EXPECT_EQ(r.ind,
              framed("\n{" + c.sym_head + "}\n  \\item *, 1" + kGroupSkip + "\n{" + c.num_head + "}\n  \\item 1, 2" +
                     kGroupSkip + "\n{" + c.num_head + "}\n  \\item 2, 3" + kGroupSkip + "\n{" + c.a_head +
                     "}\n  \\item apple, 4" + kGroupSkip + "\n{" + c.b_head + "}\n  \\item Banana, 5"));
    // preamble 1, five headings 1 each, five items, four group skips, postamble 3.
    EXPECT_EQ(r.lines, 1 + 5 + 5 + 12 + 3);
  }
}

// Read as markup, a level-0 key is classed, grouped and headed by its shown
// text, and the headings go by whole UTF-8 characters when every shown
// text is UTF-8, whatever the sort texts hold: the byte 0xff of the last
// key is in a group whose text shows nothing.
TEST_F(HeadingTest, ShownTextsGroupAndHeadKeysReadAsMarkup) {
  style.lethead_flag = 1;
  read_markup = true;
  // As markup, \relax shows nothing and counts as a symbol, {42} shows a number, and the two
  // accented keys show Ä and Ö. Their headings are the byte pairs c3 84 and c3 96; a heading cut
  // to one byte would be c3 for both and not valid UTF-8.
  const std::vector<EntrySpec> entries = {
      {"\\relax", "1"},          {"{42}", "2"}, {"\\IeC {\\\"A}pfel", "3"}, {"\\\"Ol", "4"},
      {"\\texttt{Malloc}", "5"}, {"make", "6"}, {"Zoo\\label{\xff}", "7"}};
  WriteResult r = write(entries);
  EXPECT_EQ(r.ind,
            framed("\n{Symbols}\n  \\item \\relax, 1" + kGroupSkip + "\n{Numbers}\n  \\item {42}, 2" + kGroupSkip +
                   "\n{\xc3\x84}\n  \\item \\IeC {\\\"A}pfel, 3" + kGroupSkip + "\n{\xc3\x96}\n  \\item \\\"Ol, 4" +
                   kGroupSkip + "\n{M}\n  \\item \\texttt{Malloc}, 5\n  \\item make, 6" + kGroupSkip +
                   "\n{Z}\n  \\item Zoo\\label{\xff}, 7"));
  // The same keys as they stand: all but the last two are symbols, and
  // the byte 0xff keeps the headings to single bytes.
  read_markup = false;
  r = write(entries);
  EXPECT_EQ(r.ind, framed("\n{Symbols}\n  \\item \\relax, 1\n  \\item {42}, 2\n  \\item \\IeC {\\\"A}pfel, 3\n  "
                          "\\item \\\"Ol, 4\n  \\item \\texttt{Malloc}, 5" +
                          kGroupSkip + "\n{M}\n  \\item make, 6" + kGroupSkip + "\n{Z}\n  \\item Zoo\\label{\xff}, 7"));
}

// The entry opens levels 0 and 1 at once, yet the heading comes once, before the level-0 key. The
// count is 1 + 1 + 2 + 3 = 7.
TEST_F(HeadingTest, FirstGroupHasHeadingButNoSkip) {
  style.lethead_flag = 1;
  WriteResult r = write({{"x!a", "1"}});
  EXPECT_EQ(r.ind, framed("\n{X}\n  \\item x\n    \\subitem a, 1"));
  EXPECT_EQ(r.lines, 7);
}

// The newline inside "Sym\n" is written but not counted. The output holds 7 newlines, while the
// count is 6: preamble 1, heading prefix 1, item 1, postamble 3.
TEST_F(HeadingTest, HeadingTextsAddNoLines) {
  style.lethead_flag = 1;
  style.symhead_positive = "Sym\n";
  WriteResult r = write({{"*", "1"}});
  EXPECT_EQ(r.ind, framed("\n{Sym\n}\n  \\item *, 1"));
  EXPECT_EQ(r.lines, 6);
}

// Had the marked "zz" counted as the first group, a group skip would stand before the heading A.
TEST_F(HeadingTest, MarkedFirstEntryIsNotTheFirstGroup) {
  // The walk starts at the first entry not marked as a duplicate.
  style.lethead_flag = 1;
  WriteResult r = write({{"zz", "1", "", true}, {"apple", "3"}});
  EXPECT_EQ(r.ind, framed("\n{A}\n  \\item apple, 3"));
  EXPECT_EQ(r.lines, 6);
}

// Every cell of the item table and every level delimiter gets its own
// marker; the cells of rows 1 and 2 carry two newlines so that the line
// count shows which row was used.
class ItemTableTest : public LayoutTest {
 protected:
  // Level 0 has a string in row 0 only, as no key stands above it. The newline counts are taken
  // from the strings themselves, so they cannot drift apart.
  void SetUp() override {
    const char* cells[3][3] = {
        {"\n<I0>", "\n<I1>", "\n<I2>"}, {"", "\n\n<I01>", "\n\n<I12>"}, {"", "\n\n<X1>", "\n\n<X2>"}};
    for (int row = 0; row < 3; ++row) {
      for (int level = 0; level < 3; ++level) {
        style.item[row][level] = cells[row][level];
        style.item_lines[row][level] = count_newlines(cells[row][level]);
      }
    }
    style.delim[0] = "<d0>";
    style.delim[1] = "<d1>";
    style.delim[2] = "<d2>";
  }
};

// Row 1 is used when the entry just before began its item at a higher level. After x with page 1,
// the subitem b gets <I01> and the total is 7; if x has a second entry, that one only adds a page,
// so b gets the plain <I1>. Row 2 serves keys below the first new one of the same entry. The
// delimiter goes by the level of that first new key, not the deepest: x!a!i is followed by <d0>,
// and x!b!j after it by <d1>.
TEST_F(ItemTableTest, ItemStringsByLevelAndPreviousLevel) {
  const LayoutCase cases[] = {
      {"subitem after a single-entry item", {{"x", "1"}, {"x!b", "2"}}, "\n<I0>x<d0>1\n\n<I01>b<d1>2", 7},
      {"subitem after an item of two entries",
       {{"x", "1"}, {"x", "4"}, {"x!b", "2"}},
       "\n<I0>x<d0>1, 4\n<I1>b<d1>2",
       6},
      {"entry opening a deeper level, then two siblings",
       {{"x!a", "1"}, {"x!b", "2"}, {"x!c", "3"}},
       "\n<I0>x\n\n<X1>a<d0>1\n\n<I01>b<d1>2\n<I1>c<d1>3",
       10},
      {"three levels at once, then level-2 siblings",
       {{"x!a!i", "1"}, {"x!a!j", "2"}, {"x!a!k", "3"}},
       "\n<I0>x\n\n<X1>a\n\n<X2>i<d0>1\n\n<I12>j<d2>2\n<I2>k<d2>3",
       12},
      {"level-1 item opening level 2",
       {{"x!a!i", "1"}, {"x!b!j", "2"}},
       "\n<I0>x\n\n<X1>a\n\n<X2>i<d0>1\n\n<I01>b\n\n<X2>j<d1>2",
       13},
      {"same sort text, other display text: two items", {{"a@A", "1"}, {"a@B", "2"}}, "\n<I0>A<d0>1\n<I0>B<d0>2", 6},
      {"display text differs at level 1", {{"x!a", "1"}, {"x!a@A", "2"}}, "\n<I0>x\n\n<X1>a<d0>1\n\n<I01>A<d1>2", 9},
      {"subitem after a deeper item of two entries",
       {{"x!a", "1"}, {"x!a", "2"}, {"x!b", "3"}},
       "\n<I0>x\n\n<X1>a<d0>1, 2\n<I1>b<d1>3",
       8},
      {"new level-0 item opening level 1",
       {{"x!b", "1"}, {"y!c", "2"}},
       "\n<I0>x\n\n<X1>b<d0>1" + kGroupSkip + "\n<I0>y\n\n<X1>c<d0>2",
       13},
  };
  run_layout_cases(cases);
}

// The skipped entry also leaves no group skip behind, although "banana" would begin a new letter.
// Pages 1 and 3 stay separate because 2 is gone.
TEST_F(OutputTest, MarkedDuplicateIsSkippedEntirely) {
  // Were the marked entry processed, apple 3 would begin a new item.
  WriteResult r = write({{"apple", "1"}, {"banana", "2", "", true}, {"apple", "3"}});
  EXPECT_EQ(r.ind, framed("\n  \\item apple, 1, 3"));
  EXPECT_EQ(r.lines, 5);
}

// Dots come at entries 1, 1001 and 2001. The message itself ends in three dots, so a short run
// shows four before "done".
TEST_F(OutputTest, ProgressDotForFirstOfEveryThousandEntries) {
  struct Case {
    int entries;
    bool last_marked;
    std::string dots;
  };
  const Case cases[] = {
      {1000, false, "."},
      {1001, false, ".."},
      {1001, true, "."},  // a marked entry draws no dot
      {2001, false, "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    std::vector<EntrySpec> entries;
    // One key with consecutive pages makes a single item with a single range, so the output has 5
    // lines however many entries there are.
    for (int page = 1; page <= c.entries; ++page) entries.push_back({"k", std::to_string(page)});
    int last = c.entries;
    if (c.last_marked) {
      // The last entry becomes a marked copy of the page before it, so the range ends one page
      // earlier: at 1000 for 1001 entries.
      entries.back() = {"k", std::to_string(c.entries - 1), "", true};
      --last;
    }
    WriteResult r = write(entries);
    EXPECT_EQ(r.ind, framed("\n  \\item k, 1--" + std::to_string(last)));
    EXPECT_EQ(r.transcript, "Generating output file paper.ind..." + c.dots + summary(5, 0));
  }
}

}  // namespace
}  // namespace idxsort
