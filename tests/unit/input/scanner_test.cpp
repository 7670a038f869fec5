#include "input/scanner.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "indexed_store.h"
#include "input/entry_maker.h"

namespace idxsort {
namespace {

const char kHead[] = "Scanning input file paper.idx...";

// The transcript header of an index error in paper.idx.
std::string error_at(int64_t line, const std::string& text) {
  return "!! Input index error (file = paper.idx, line = " + std::to_string(line) + "):\n   -- " + text;
}

std::string done(int64_t accepted, int64_t rejected) {
  return "done (" + std::to_string(accepted) + " entries accepted, " + std::to_string(rejected) + " rejected).\n";
}

// Transcript of a first scan that rejects a single line.
std::string rejected_once(int64_t line, const std::string& text) {
  return kHead + ("\n" + error_at(line, text)) + done(0, 1);
}

// One scan of `data` as paper.idx with a fresh transcript.
struct Scan {
  std::string transcript;
  ScanCounts counts;
  size_t entries = 0;
};
Scan scan_alone(std::string_view data, const StyleSettings& style = {}) {
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_transcript(&transcript);
  EntryStore store;
  ByteReader in(data);
  InputContext ctx{style, false, diag, store};
  Scan result;
  result.counts = scan_index_file(store.add_file_name("paper.idx"), in, ctx);
  result.transcript = transcript.str();
  result.entries = store.size();
  return result;
}

class ScannerTest : public ::testing::Test {
 protected:
  ScannerTest() { diag.set_transcript(&transcript); }

  // Scans `data` as the file paper.idx.
  ScanCounts scan(std::string_view data, const std::string& name = "paper.idx") {
    ByteReader in(data);
    InputContext ctx{style, compress_blanks, diag, entries};
    return scan_index_file(entries.add_file_name(name), in, ctx);
  }
  StyleSettings style;
  bool compress_blanks = false;
  std::ostringstream err, transcript;
  Diagnostics diag{err};
  IndexedStore entries;
};

TEST_F(ScannerTest, OneEntry) {
  ScanCounts counts = scan("\\indexentry{sort@Display!sub|textbf}{12}\n");
  EXPECT_EQ(counts.read, 1);
  EXPECT_EQ(counts.rejected, 0);
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + done(1, 0));
  EXPECT_EQ(err.str(), transcript.str());
  ASSERT_EQ(entries.size(), 1u);
  const IndexEntry& e = entries[0];
  EXPECT_EQ(e.sort_key(0), "sort");
  EXPECT_EQ(e.actual_key(0), "Display");
  EXPECT_EQ(e.sort_key(1), "sub");
  EXPECT_EQ(e.actual_key(1), "");
  EXPECT_EQ(e.sort_key(2), "");
  EXPECT_EQ(e.page_encap(), "textbf");
  EXPECT_EQ(e.page_text(), "12");
  EXPECT_EQ(std::vector<int32_t>(e.page_fields().begin(), e.page_fields().end()), std::vector<int32_t>{10012});
  EXPECT_EQ(e.page_kind(), kArabic);
  EXPECT_EQ(e.key_class(), KeyClass::kLetter);
  EXPECT_EQ(*entries.source_file(e), "paper.idx");
  EXPECT_EQ(e.source_line, 1);
}

TEST_F(ScannerTest, BlanksAroundThePartsAreIgnored) {
  scan(" \t\\index entry \t{a b}  { \t ii-3 \t}\t \n\n   \n\\indexentry{7}{c}");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].sort_key(0), "a b");
  EXPECT_EQ(entries[0].page_text(), "ii-3");
  EXPECT_EQ(entries[0].page_fields().size(), 2u);
  EXPECT_EQ(entries[0].page_kind(), kRomanLower);
  EXPECT_EQ(entries[0].source_line, 1);
  // Blank lines count as lines but begin no entry; the last line needs no
  // newline.
  EXPECT_EQ(entries[1].source_line, 4);
  EXPECT_EQ(entries[1].key_class(), KeyClass::kNumber);
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + done(2, 0));
}

TEST_F(ScannerTest, NestedBracesBelongToTheKey) {
  scan("\\indexentry{a{b}c}{1}\n\\indexentry{a{b!c}}{2}\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].sort_key(0), "a{b}c");
  EXPECT_EQ(entries[1].sort_key(0), "a{b");
  EXPECT_EQ(entries[1].sort_key(1), "c}");
}

struct BadLine {
  std::string input;
  std::string error;
};

TEST(Scanner, MalformedLines) {
  const std::vector<BadLine> cases = {
      {"\\indexentry\n", "Missing arguments -- need two (premature LFD).\n"},
      {"\\indexentry{a}\n", "Missing arguments -- need two (premature LFD).\n"},
      {"\\indexentry{a}x{1}\n", "No opening delimiter for second argument (illegal char `x').\n"},
      {"\\indexentry{a}{1}x\n", "No closing delimiter for second argument (illegal character `x').\n"},
      {"\\indexentry{a}{1}\\indexentry{b}{2}\n",
       "No closing delimiter for second argument (illegal character `\\').\n"},
      // Nothing protects a closing brace in the key.
      {"\\indexentry{a\\}b}{1}\n", "No opening delimiter for second argument (illegal char `b').\n"},
      {"\\indexentry{a}{1 2}\n", "Illegal space within numerals in second argument.\n"},
      {"\\indexentry{a\n", "Incomplete first argument (premature LFD).\n"},
      {"\\indexentry{a}{1\n", "Incomplete second argument (premature LFD).\n"},
      {"\\indexentry{a}{ 1 \n", "Incomplete second argument (premature LFD).\n"},
      {"\\Indexentry{a}{1}\n", "Unknown index keyword \\Indexentry.\n"},
      {"{a}{1}\n", "Unknown index keyword {a}.\n"},
      // Faults found by the key and page analysis.
      {"\\indexentry{}{1}\n", "Illegal null field.\n"},
      {"\\indexentry{a!b!c!d}{1}\n", "Extra `!' at position 6 of first argument.\n"},
      {"\\indexentry{a}{}\n", "Illegal page number .\n"},
      {"\\indexentry{a}{12a}\n", "Illegal Arabic digit: position 3 in 12a.\n"},
  };
  for (const auto& c : cases) {
    Scan scan = scan_alone(c.input);
    EXPECT_EQ(scan.transcript, rejected_once(1, c.error)) << c.input;
    EXPECT_EQ(scan.counts.read, 1) << c.input;
    EXPECT_EQ(scan.counts.rejected, 1) << c.input;
    EXPECT_EQ(scan.entries, 0u) << c.input;
  }
}

TEST_F(ScannerTest, ScanningResumesOnTheNextLine) {
  // Line 1 ends inside the key; line 2 is then read as a line of its own,
  // its text before the brace taken as a keyword. The rest of a bad line is
  // skipped, whatever it holds.
  ScanCounts counts = scan(
      "\\indexentry{a\n"
      "b}{1}\n"
      "x{a}{1}\\indexentry{b}{2}\n"
      "\\indexentry{c}{3}\n");
  EXPECT_EQ(counts.read, 4);
  EXPECT_EQ(counts.rejected, 3);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].sort_key(0), "c");
  EXPECT_EQ(entries[0].source_line, 4);
  EXPECT_EQ(transcript.str(), kHead + ("\n" + error_at(1, "Incomplete first argument (premature LFD).\n")) +
                                  error_at(2, "Unknown index keyword b}.\n") +
                                  error_at(3, "Unknown index keyword x.\n") + "." + done(1, 3));
}

TEST_F(ScannerTest, AnErrorAfterAnAcceptedEntryStartsANewLine) {
  scan(
      "\\indexentry{a}{1}\n"
      "\\indexentry{b}{x y}\n"
      "\\indexentry{c}{1 }\n"
      "\\indexentry{}{1}\n");
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + "\n" +
                                  error_at(2, "Illegal space within numerals in second argument.\n") + "\n" +
                                  error_at(4, "Illegal null field.\n") + done(2, 2));
  // Errors go to the transcript only.
  EXPECT_EQ(err.str(), std::string(kHead) + "." + done(2, 2));
}

TEST_F(ScannerTest, OneDotPerThousandEntriesOfEachFile) {
  std::string data;
  for (int i = 0; i < 1001; ++i) data += "\\indexentry{a}{1}\n";
  scan(data);
  EXPECT_EQ(transcript.str(), std::string(kHead) + ".." + done(1001, 0));
  // The dot counter starts again with every file.
  scan("\\indexentry{b}{2}\n", "other.idx");
  EXPECT_EQ(transcript.str(),
            std::string(kHead) + ".." + done(1001, 0) + "Scanning input file other.idx..." + "." + done(1, 0));
  ASSERT_EQ(entries.size(), 1002u);
  EXPECT_EQ(*entries.source_file(entries[1000]), "paper.idx");
  EXPECT_EQ(entries[1000].source_line, 1001);
  EXPECT_EQ(*entries.source_file(entries[1001]), "other.idx");
  EXPECT_EQ(entries[1001].source_line, 1);
}

TEST_F(ScannerTest, FirstArgumentHoldsAtMost1023Characters) {
  std::string longest(1023, 'k');
  std::string nested = "{" + std::string(1021, 'k') + "}";
  scan("\\indexentry{" + longest + "}{1}\n" +    // line 1: accepted
       "\\indexentry{" + nested + "}{2}\n" +     // line 2: accepted, braces count
       "\\indexentry{" + longest + "k}{3}\n" +   // line 3: too long
       "\\indexentry{" + longest + "{}}{4}\n" +  // line 4: too long at the brace
       "\\indexentry{" + longest + "\n" +        // line 5: the line end comes first
       "\\indexentry{b}{5}\n");                  // line 6
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].sort_key(0), longest);
  EXPECT_EQ(entries[1].sort_key(0), nested);
  EXPECT_EQ(entries[2].source_line, 6);
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + "\n" + error_at(3, "First argument too long (max 1024).\n") +
                                  error_at(4, "First argument too long (max 1024).\n") +
                                  error_at(5, "Incomplete first argument (premature LFD).\n") + done(3, 3));
}

TEST_F(ScannerTest, SecondArgumentHoldsAtMost15Characters) {
  scan(
      "\\indexentry{a}{1-2-3-4-5-6-7-8}\n"
      "\\indexentry{b}{  1-2-3-4-5-6-7-8  }\n"
      "\\indexentry{c}{1-2-3-4-5-6-7-89}\n"
      "\\indexentry{d}{1-2-3-4-5-6-7-8 9}\n"
      "\\indexentry{e}{1-2-3-4-5-6-7-89 }\n");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].page_text(), "1-2-3-4-5-6-7-8");
  EXPECT_EQ(entries[0].page_fields().size(), 8u);
  EXPECT_EQ(entries[1].page_text(), "1-2-3-4-5-6-7-8");
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + "\n" + error_at(3, "Second argument too long (max 16).\n") +
                                  error_at(4, "Illegal space within numerals in second argument.\n") +
                                  error_at(5, "Second argument too long (max 16).\n") + done(2, 3));
}

TEST_F(ScannerTest, KeywordHoldsAtMost64Characters) {
  std::string k64 = "\\" + std::string(63, 'k');
  style.keyword = k64;
  scan(k64 + "{a}{1}\n" + k64 + "k{a}{1}\n");
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + "\n" +
                                  error_at(2, "Index keyword " + k64 + " too long (max 64).\n") + done(1, 1));

  // A keyword setting of 65 characters can never match. The last message
  // ended the open line and no entry was accepted since, so this error
  // follows the opening text directly.
  transcript.str("");
  style.keyword = k64 + "k";
  scan(style.keyword + "{a}{1}\n");
  EXPECT_EQ(transcript.str(),
            std::string(kHead) + error_at(1, "Index keyword " + k64 + " too long (max 64).\n") + done(0, 1));
}

TEST(Scanner, TheEndOfTheFile) {
  struct Case {
    std::string input;
    std::string transcript;
    size_t accepted;
  };
  const std::vector<Case> cases = {
      {"", std::string(kHead) + done(0, 0), 0},
      {"\n\n", std::string(kHead) + done(0, 0), 0},
      {"\\indexentry{a}{1}", std::string(kHead) + "." + done(1, 0), 1},
      {"\\indexentry{a}{1} \t", std::string(kHead) + "." + done(1, 0), 1},
      {"\\indexentry", rejected_once(1, "Missing arguments -- need two (premature LFD).\n"), 0},
      {"\\indexentry{a} ", rejected_once(1, "Missing arguments -- need two (premature LFD).\n"), 0},
      {"\\indexentry{abc", rejected_once(1, "Incomplete first argument (premature LFD).\n"), 0},
      {"\\indexentry{a}{12", rejected_once(1, "Incomplete second argument (premature LFD).\n"), 0},
      {"\\indexentry{a}{12  ", rejected_once(1, "Incomplete second argument (premature LFD).\n"), 0},
      {"x{a}{1} junk", rejected_once(1, "Unknown index keyword x.\n"), 0},
      {"\n\n\\indexentry{abc", rejected_once(3, "Incomplete first argument (premature LFD).\n"), 0},
      {"\\indexentry{a}{1}\n\\indexentry{b}{",
       std::string(kHead) + ".\n" + error_at(2, "Incomplete second argument (premature LFD).\n") + done(1, 1), 1},
  };
  for (const auto& c : cases) {
    Scan scan = scan_alone(c.input);
    EXPECT_EQ(scan.transcript, c.transcript) << c.input;
    EXPECT_EQ(scan.entries, c.accepted) << c.input;
    EXPECT_EQ(scan.counts.read - scan.counts.rejected, static_cast<int64_t>(c.accepted)) << c.input;
  }
}

TEST_F(ScannerTest, CarriageReturnsAndNulBytes) {
  // A carriage return before a line feed belongs to the line end; any
  // other one, and a NUL byte, is an ordinary character.
  using namespace std::string_literals;
  scan(
      "\\indexentry{a\0b}{1}\r\n"
      "\\indexentry{c}{2}\r\\indexentry{d}{3}\r\n"
      "\\index\0entry{e}{4}\r\n"
      "\\indexentry{f}{5}\r\n"s);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].sort_key(0), "a\0b"s);
  EXPECT_EQ(entries[1].sort_key(0), "f");
  EXPECT_EQ(entries[1].source_line, 4);
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + "\n" +
                                  error_at(2, "No closing delimiter for second argument (illegal character `\r').\n") +
                                  error_at(3, "Unknown index keyword \\index\0entry.\n"s) + done(2, 2));
}

TEST_F(ScannerTest, CompressedBlanks) {
  compress_blanks = true;
  // Blanks before the key are skipped, so positions count from its first
  // character; inner runs of blanks become one space in each field.
  scan(
      "\\indexentry{   a  b @ c }{1}\n"
      "\\indexentry{   a@b@c}{2}\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].sort_key(0), "a b");
  EXPECT_EQ(entries[0].actual_key(0), "c");
  EXPECT_EQ(transcript.str(),
            std::string(kHead) + "." + "\n" + error_at(2, "Extra `@' at position 4 of first argument.\n") + done(1, 1));

  // Without compression the blanks are part of the key.
  compress_blanks = false;
  transcript.str("");
  scan("\\indexentry{   a@b@c}{2}\n");
  EXPECT_EQ(transcript.str(),
            std::string(kHead) + error_at(1, "Extra `@' at position 7 of first argument.\n") + done(0, 1));
}

TEST_F(ScannerTest, FollowsTheStyleKeywordAndDelimiters) {
  style.keyword = "@entry";
  style.arg_open = '<';
  style.arg_close = '>';
  scan(
      "@entry<a<b>{c}><1>\n"
      "@entry<a><{1}>\n"
      "\\indexentry{a}{1}\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].sort_key(0), "a<b>{c}");
  // Braces are ordinary characters now: in the page argument, and in what
  // is read as the keyword.
  EXPECT_EQ(transcript.str(), std::string(kHead) + "." + "\n" + error_at(2, "Illegal page number {1}.\n") +
                                  error_at(3, "Missing arguments -- need two (premature LFD).\n") + done(1, 2));
}

TEST(MakeEntry, AppendsOrReportsWithTheGivenLine) {
  StyleSettings style;
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_transcript(&transcript);
  IndexedStore entries;
  InputContext ctx{style, false, diag, entries};
  const std::string* name = entries.add_file_name("book.idx");
  EntryMaker maker(ctx);

  EXPECT_TRUE(maker.make_entry("b@B!c@C!d@D|see{x}", "IV-2", name, 42, /*plain_key=*/false));
  ASSERT_EQ(entries.size(), 1u);
  const IndexEntry& e = entries[0];
  const char* want[kEntryTexts] = {"b", "B", "c", "C", "d", "D", "see{x}", "IV-2"};
  for (int i = 0; i < kEntryTexts; ++i) EXPECT_EQ(e.text(i), want[i]) << "text " << i;
  EXPECT_EQ(std::vector<int32_t>(e.page_fields().begin(), e.page_fields().end()),
            (std::vector<int32_t>{20026 + 4, 10000 + 2}));
  EXPECT_EQ(e.page_kind(), kRomanUpper);
  EXPECT_EQ(entries.source_file(e), name);
  EXPECT_EQ(e.source_line, 42);
  EXPECT_EQ(transcript.str(), "");

  EXPECT_FALSE(maker.make_entry("b", "x-", name, 43, /*plain_key=*/false));
  EXPECT_FALSE(maker.make_entry("!b", "1", name, 44, /*plain_key=*/false));
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_EQ(transcript.str(),
            "\n!! Input index error (file = book.idx, line = 43):\n   -- Illegal page number .\n"
            "!! Input index error (file = book.idx, line = 44):\n   -- Illegal null field.\n");

  // A key the caller found plain is the single sort text; an empty one is
  // still analysed, and rejected.
  transcript.str("");
  EXPECT_TRUE(maker.make_entry("pl@in", "3", name, 45, /*plain_key=*/true));
  EXPECT_FALSE(maker.make_entry("", "3", name, 46, /*plain_key=*/true));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].sort_key(0), "pl@in");
  EXPECT_EQ(entries[1].actual_key(0), "");
  EXPECT_EQ(transcript.str(), "!! Input index error (file = book.idx, line = 46):\n   -- Illegal null field.\n");
}

}  // namespace
}  // namespace idxsort
