// Writing the index in chunks side by side: where the sorted entries are
// cut, and that the index, the transcript, standard error, the counts and
// the lines kept for --strict are those of the writer on one thread, for
// every style and any number of threads and chunk size.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "limited_child.h"
#include "output/write_chunks.h"
#include "output_harness.h"

namespace idxsort {
namespace {

// Whether two entries have the same key texts at all three levels, and
// the first level where they differ (3 when none).
int first_differing_level(const IndexEntry& a, const IndexEntry& b) {
  for (int level = 0; level < 3; ++level) {
    if (a.sort_key(level) != b.sort_key(level) || a.actual_key(level) != b.actual_key(level)) return level;
  }
  return 3;
}

// The chunks as their contract says, found the plain way: walk all
// entries, note where each item begins and what the walk knows there, then
// take the first item start from `per_chunk` positions after each chunk's
// start.
std::vector<WriteChunk> expected_chunks(const std::vector<IndexEntry*>& sorted, size_t per_chunk) {
  struct Position {
    bool item_start = false;
    const IndexEntry* previous = nullptr;
    int previous_level = 0;
  };
  std::vector<Position> at(sorted.size());
  const IndexEntry* previous = nullptr;
  int previous_level = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    at[i] = {false, previous, previous_level};
    if (sorted[i]->is_duplicate()) continue;
    int level = previous == nullptr ? 0 : first_differing_level(*sorted[i], *previous);
    at[i].item_start = previous != nullptr && level < 3;
    previous = sorted[i];
    previous_level = level;
  }
  std::vector<WriteChunk> chunks(1, WriteChunk{0, sorted.size(), nullptr, 0});
  for (size_t target = per_chunk; target < sorted.size();) {
    size_t begin = target;
    while (begin < sorted.size() && !at[begin].item_start) ++begin;
    if (begin == sorted.size()) break;
    chunks.back().end = begin;
    chunks.push_back({begin, sorted.size(), at[begin].previous, at[begin].previous_level});
    target = begin + per_chunk;
  }
  return chunks;
}

std::string describe(const std::vector<WriteChunk>& chunks, const std::vector<IndexEntry*>& sorted) {
  std::string text;
  for (const WriteChunk& c : chunks) {
    size_t previous = 0;
    while (previous < sorted.size() && sorted[previous] != c.previous) ++previous;
    text += "[" + std::to_string(c.begin) + "," + std::to_string(c.end) + ") after ";
    text +=
        c.previous == nullptr ? "none" : "#" + std::to_string(previous) + " level " + std::to_string(c.previous_level);
    text += "\n";
  }
  return text;
}

template <class T>
const T& pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)];
}

// Random entries from small pools, so that items have several pages, keys
// repeat at every level, groups of letters, symbols and numbers follow
// each other, pages are of every kind and encapsulators open and close
// ranges, emphasise, hide pages and refer elsewhere.
std::vector<EntrySpec> random_entries(std::mt19937& rng, size_t n, bool with_latin1) {
  static const std::vector<std::string> kFirst = {"apple",
                                                  "Apricot",
                                                  "banana",
                                                  "b",
                                                  "cherry",
                                                  "\xc3\x84pfel",
                                                  "\xc3\x89"
                                                  "clair",
                                                  "\xc3\x96l",
                                                  "*",
                                                  "+",
                                                  "1",
                                                  "2",
                                                  "10",
                                                  "007",
                                                  "Zeta"};
  static const std::vector<std::string> kDeeper = {"a", "b", "b@B", "c", "\xc3\xa9t\xc3\xa9"};
  static const std::vector<std::string> kPages = {"1",  "2",  "3",  "4",   "5",   "6",   "7",   "8",   "9",
                                                  "10", "11", "12", "20",  "21",  "22",  "ii",  "iii", "iv",
                                                  "IV", "a",  "b",  "1-1", "1-2", "1-3", "2-1", "007", "40"};
  static const std::vector<std::string> kEncaps = {
      "",       "",     "",       "",           "",          "",          "textbf",
      "textbf", "(",    ")",      "(",          ")",         "(textbf",   ")textbf",
      ")emph",  "emph", "see{x}", "seealso{y}", "hyperpage", "hyperpage", "hyperindexformat{\\see {z}}"};
  std::vector<EntrySpec> specs;
  std::uniform_int_distribution<int> percent(0, 99);
  for (size_t i = 0; i < n; ++i) {
    std::string key = pick(rng, kFirst);
    if (with_latin1 && percent(rng) < 5) key = "\xe9t\xe9";  // not UTF-8: headings go by bytes
    if (percent(rng) < 15) key += "@" + key + "*";
    if (percent(rng) < 45) {
      key += "!" + pick(rng, kDeeper);
      if (percent(rng) < 35) key += "!" + pick(rng, kDeeper);
    }
    specs.push_back({key, pick(rng, kPages), pick(rng, kEncaps)});
  }
  return specs;
}

// What a run sets beside the style.
struct RunOptions {
  bool implicit_ranges = true;
  const std::string* start_page = nullptr;
};

// One style to write in.
struct StyleCase {
  const char* name;
  void (*set)(StyleSettings& style, RunOptions& run);
};

// Item strings that differ from each other, so that the row chosen by the
// previous item's level shows in the output.
void distinct_item_strings(StyleSettings& s) {
  const char* strings[3][3] = {{"\n<0>", "\n<1>", "\n<2>"}, {"", "\n<01>", "\n<12>"}, {"", "\n<x1>", "\n<x2>"}};
  for (int row = 0; row < 3; ++row) {
    for (int level = 0; level < 3; ++level) s.item[row][level] = strings[row][level];
  }
}

const std::string kStartPage = "7";

const StyleCase kStyles[] = {
    {"default", [](StyleSettings&, RunOptions&) {}},
    {"item strings", [](StyleSettings& s, RunOptions&) { distinct_item_strings(s); }},
    {"narrow lines",
     [](StyleSettings& s, RunOptions&) {
       distinct_item_strings(s);
       s.line_max = 22;
       s.indent_length = 3;
       s.indent_space = "\n>>";
       s.delim[1] = ": ";
     }},
    {"headings",
     [](StyleSettings& s, RunOptions&) {
       s.lethead_flag = 1;
       s.lethead_prefix = "\n{\\bf ";
       s.lethead_prefix_lines = 1;
       s.lethead_suffix = "}\n";
       s.lethead_suffix_lines = 1;
       s.group_skip = "\n\\skip\n";
       s.group_skip_lines = 2;
       s.symhead_positive = "Sym";
       s.numhead_positive = "Num";
     }},
    {"lower-case headings",
     [](StyleSettings& s, RunOptions&) {
       s.lethead_flag = -1;
       s.lethead_prefix = "<";
       s.lethead_suffix = ">";
     }},
    {"suffixes and closing text",
     [](StyleSettings& s, RunOptions&) {
       s.suffix_2p = "f.";
       s.suffix_3p = "ff.";
       s.suffix_mp = "ff.!";
       s.delim_t = ".";
       s.line_max = 30;
     }},
    {"cross-references last, each page once",
     [](StyleSettings& s, RunOptions&) {
       s.see_last.on = true;
       s.page_once.on = true;
       s.line_max = 40;
     }},
    {"no implicit ranges", [](StyleSettings&, RunOptions& run) { run.implicit_ranges = false; }},
    {"start page",
     [](StyleSettings& s, RunOptions& run) {
       run.start_page = &kStartPage;
       s.lethead_flag = 1;
     }},
};

class ThreadedWriterTest : public OutputTest {
 protected:
  // The limits that write `entries` in chunks of `per_chunk` on `threads`,
  // the keys checked for UTF-8 side by side too.
  static ThreadLimits chunked(unsigned threads, size_t per_chunk) {
    ThreadLimits limits;
    limits.threads = threads;
    limits.most_threads = threads;
    limits.entries_per_write_chunk = per_chunk;
    limits.least_entries_to_write_in_parallel = 0;
    limits.least_keys_to_rank_in_parallel = 0;
    return limits;
  }

  // Writes `entries` on one thread, then in chunks of each size on 1, 2, 3
  // and 8 threads, and compares everything written.
  void expect_same_as_one_thread(const BuiltEntries& entries, const std::vector<size_t>& chunk_sizes) {
    threads = ThreadLimits();
    threads.most_threads = 1;
    WriteResult one = write(entries);
    for (size_t per_chunk : chunk_sizes) {
      // The comparison means something only when the entries are cut.
      ASSERT_GT(cut_into_chunks(entries.sorted, per_chunk).size(), 1u) << "chunks of " << per_chunk;
      for (unsigned t : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE("chunks of " + std::to_string(per_chunk) + " on " + std::to_string(t) + " threads");
        threads = chunked(t, per_chunk);
        WriteResult r = write(entries);
        EXPECT_EQ(r.ind, one.ind);
        EXPECT_EQ(r.transcript, one.transcript);
        EXPECT_EQ(r.err, one.err);
        EXPECT_EQ(r.strict, one.strict);
        EXPECT_EQ(r.lines, one.lines);
      }
    }
  }
};

TEST_F(ThreadedWriterTest, ChunksBeginWhereItemsBegin) {
  // Random arrays, taken as they are (not sorted), with runs of marked
  // duplicates, also at the very start.
  std::mt19937 rng(20240517);
  for (int round = 0; round < 200; ++round) {
    std::vector<EntrySpec> specs;
    size_t n = 1 + rng() % 40;
    for (size_t i = 0; i < n; ++i) {
      static const std::vector<std::string> kKeys = {"a", "a", "a!x", "a@A", "b", "b!x!y", "c"};
      specs.push_back({pick(rng, kKeys), "1", "", rng() % 3 == 0});
    }
    BuiltEntries entries = build(specs);
    for (size_t per_chunk : {1, 2, 3, 5, 50}) {
      std::vector<WriteChunk> chunks = cut_into_chunks(entries.sorted, per_chunk);
      EXPECT_EQ(describe(chunks, entries.sorted), describe(expected_chunks(entries.sorted, per_chunk), entries.sorted))
          << "round " << round << ", chunks of " << per_chunk;
    }
  }
}

TEST_F(ThreadedWriterTest, AnItemIsNeverCut) {
  // One key on forty pages, ranges and emphasis among them: however small
  // the chunks, its pages stay in one.
  std::vector<EntrySpec> specs;
  for (int page = 1; page <= 40; ++page) {
    std::string encap = page == 3 ? "(" : page == 9 ? ")" : page % 7 == 0 ? "textbf" : "";
    specs.push_back({"k", std::to_string(page), encap});
  }
  specs[20].duplicate = true;
  BuiltEntries one_item = build(specs);
  EXPECT_EQ(describe(cut_into_chunks(one_item.sorted, 1), one_item.sorted), "[0,40) after none\n");
  // With a second key the cut falls right before it.
  specs.push_back({"km", "1"});
  BuiltEntries two_items = build(specs);
  EXPECT_EQ(describe(cut_into_chunks(two_items.sorted, 1), two_items.sorted),
            "[0,40) after none\n[40,41) after #39 level 3\n");
  threads = chunked(3, 1);
  WriteResult r = write(two_items);
  // The emphasised page inside the range is written on its own before
  // the range; page 21 is a duplicate.
  EXPECT_EQ(r.ind, framed("\n  \\item k, \\textbf{7}, 1--13, \\textbf{14}, 15--20, 22--27, \\textbf{28}, \n"
                          "\t\t29--34, \\textbf{35}, 36--40\n  \\item km, 1"));
  expect_same_as_one_thread(two_items, {1});
}

// Hand-made cases where the cut falls at a place that matters, each
// compared with one thread and with what the index must read.
struct EdgeCase {
  const char* name;
  std::vector<EntrySpec> entries;
  size_t per_chunk;
  // The chunks' first positions, then the body of the index.
  std::string cuts;
  std::string body;
  void (*set)(StyleSettings& style);
};

TEST_F(ThreadedWriterTest, CutsAtTheEdges) {
  const std::vector<EdgeCase> cases = {
      {"a new letter group right after the cut",
       {{"apple", "1"}, {"banana", "2"}},
       1,
       "0 1",
       "A\n  \\item apple, 1\n\n  \\indexspace\nB\n  \\item banana, 2",
       [](StyleSettings& s) { s.lethead_flag = 1; }},
      {"the same group on both sides",
       {{"apple", "1"}, {"Apricot", "2"}},
       1,
       "0 1",
       "a\n  \\item apple, 1\n  \\item Apricot, 2",
       [](StyleSettings& s) { s.lethead_flag = -1; }},
      {"a subitem after an item of one entry",
       {{"x", "1"}, {"x!b", "2"}},
       1,
       "0 1",
       "\n<0>x, 1\n<01>b, 2",
       [](StyleSettings& s) { distinct_item_strings(s); }},
      {"a subitem after an item of two entries",
       {{"x", "1"}, {"x", "4"}, {"x!b", "2"}},
       1,
       "0 2",
       "\n<0>x, 1, 4\n<1>b, 2",
       [](StyleSettings& s) { distinct_item_strings(s); }},
      {"an entry that opens two levels after the cut",
       {{"xw", "1"}, {"x!a!z", "2"}, {"x!b", "3"}},
       1,
       "0 1 2",
       "\n<0>xw, 1\n<0>x\n<x1>a\n<x2>z, 2\n<01>b, 3",
       [](StyleSettings& s) { distinct_item_strings(s); }},
      {"duplicates first and at the cuts",
       {{"a", "1", "", true}, {"a", "1"}, {"ab", "2", "", true}, {"ab", "2"}, {"ac", "3", "", true}, {"ac", "3"}},
       1,
       "0 3 5",
       "\n  \\item a, 1\n  \\item ab, 2\n  \\item ac, 3",
       [](StyleSettings&) {}},
      {"numbers each begin a group, symbols share one",
       {{"1", "1"}, {"2", "1"}, {"*", "1"}, {"+", "1"}},
       1,
       "0 1 2 3",
       "Numbers\n  \\item 1, 1\n\n  \\indexspace\nNumbers\n  \\item 2, 1\n\n  \\indexspace\nSymbols\n  \\item *, 1\n"
       "  \\item +, 1",
       [](StyleSettings& s) { s.lethead_flag = 1; }},
      {"multi-byte first characters on both sides",
       {{"\xc3\x84pfel", "1"}, {"\xc3\x85ngel", "2"}, {"\xc3\x85s", "3"}},
       1,
       "0 1 2",
       "\xc3\x84\n  \\item \xc3\x84pfel, 1\n\n  \\indexspace\n\xc3\x85\n  \\item \xc3\x85ngel, 2\n  \\item \xc3\x85s, "
       "3",
       [](StyleSettings& s) { s.lethead_flag = 1; }},
      {"a wrapped line, then warnings after the cut name the lines before it",
       {{"a", "10"}, {"a", "12"}, {"a", "14"}, {"a", "16"}, {"ab", "3", "("}, {"ac", "5", ")"}},
       1,
       "0 4 5",
       "\n  \\item a, 10, \n\t\t12, \n\t\t14, \n\t\t16\n  \\item ab, 3\n  \\item ac, 5",
       [](StyleSettings& s) { s.line_max = 14; }},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    style = StyleSettings();
    c.set(style);
    BuiltEntries entries = build(c.entries);
    std::string cuts;
    for (const WriteChunk& chunk : cut_into_chunks(entries.sorted, c.per_chunk))
      cuts += (cuts.empty() ? "" : " ") + std::to_string(chunk.begin);
    EXPECT_EQ(cuts, c.cuts);
    threads = chunked(2, c.per_chunk);
    EXPECT_EQ(write(entries).ind, framed(c.body));
    expect_same_as_one_thread(entries, {c.per_chunk});
  }
}

TEST_F(ThreadedWriterTest, WarningsOfEveryChunkInOrder) {
  // Unmatched range operators in three chunks after wrapped lines: each
  // warning names the output line it was raised at, counted over the
  // chunks before it. The first two both come while "ac" is written (the
  // range under "ab" is found open when "ac" starts), so no progress item
  // comes between them and the second opens no line of its own.
  style.line_max = 14;
  BuiltEntries entries = build({{"a", "10"},
                                {"a", "12"},
                                {"a", "14"},
                                {"ab", "3", "("},
                                {"ac", "5", ")"},
                                {"ad", "1"},
                                {"ad", "2", "textbf"},
                                {"ad", "2"}});
  threads = chunked(3, 1);
  WriteResult r = write(entries);
  EXPECT_EQ(r.ind, framed("\n  \\item a, 10, \n\t\t12, \n\t\t14\n  \\item ab, 3\n  \\item ac, 5\n  \\item ad, 1, \n"
                          "\t\t\\textbf{2}, \n\t\t2"));
  EXPECT_EQ(r.transcript,
            "Generating output file paper.ind....\n" + warning(4, 6, "Unmatched range opening operator (.\n") +
                warning(5, 7, "Unmatched range closing operator ).\n") + "\n" +
                warning(8, 9, "Conflicting entries: multiple encaps for the same page under same key.\n") +
                summary(12, 3));
  EXPECT_EQ(r.strict,
            "paper.idx:4: Unmatched range opening operator (.\n"
            "paper.idx:5: Unmatched range closing operator ).\n"
            "paper.idx:8: Conflicting entries: multiple encaps for the same page under same key.\n");
  expect_same_as_one_thread(entries, {1, 2, 3});
}

TEST_F(ThreadedWriterTest, RandomEntriesInEveryStyle) {
  std::mt19937 rng(4711);
  sort_first = true;
  for (const StyleCase& c : kStyles) {
    SCOPED_TRACE(c.name);
    style = StyleSettings();
    RunOptions run;
    c.set(style, run);
    implicit_ranges = run.implicit_ranges;
    start_page = run.start_page;
    for (int round = 0; round < 2; ++round) {
      BuiltEntries entries = build(random_entries(rng, 300, round == 1));
      expect_same_as_one_thread(entries, {1, 3, 60});
    }
  }
}

TEST_F(ThreadedWriterTest, RandomEntriesByLanguage) {
  // Groups and headings by the letter groups of a language, and the
  // heading of the group before the cut carried into the next chunk.
  LanguageOrder german("de");
  language = &german;
  sort_first = true;
  style.lethead_flag = 1;
  std::mt19937 rng(99);
  for (int round = 0; round < 3; ++round) {
    BuiltEntries entries = build(random_entries(rng, 300, false));
    expect_same_as_one_thread(entries, {1, 3, 40});
  }
}

TEST_F(ThreadedWriterTest, ProgressDotsAcrossChunks) {
  // Enough entries for three dots, with warnings before and after each;
  // chunks that end right before, at and after the entry drawing a dot.
  std::mt19937 rng(31337);
  sort_first = true;
  BuiltEntries entries = build(random_entries(rng, 2600, false));
  threads = ThreadLimits();
  threads.most_threads = 1;
  WriteResult one = write(entries);
  size_t written = 0;
  for (const IndexEntry* e : entries.sorted) written += e->is_duplicate() ? 0 : 1;
  ASSERT_GT(written, 2000u);
  ASSERT_GE(std::count(one.strict.begin(), one.strict.end(), '\n'), 20);
  expect_same_as_one_thread(entries, {3, 999, 1000, 1001});
}

TEST_F(ThreadedWriterTest, LongChunksAreWrittenWhole) {
  // Chunks whose text is many times the block a writer gathers it in.
  style.delim[0] = std::string(150, '~');
  style.delim[1] = std::string(100, '=');
  std::vector<EntrySpec> specs;
  for (int i = 0; i < 3000; ++i) {
    std::string key = "k" + std::to_string(10000 + i / 2);
    specs.push_back({i % 2 == 0 ? key : key + "!sub", std::to_string(1 + i % 7), i % 5 == 0 ? "(" : ""});
  }
  BuiltEntries entries = build(specs);
  threads = ThreadLimits();
  threads.most_threads = 1;
  ASSERT_GT(write(entries).ind.size(), 4u * 65536);
  expect_same_as_one_thread(entries, {700, 1500});
}

TEST_F(ThreadedWriterTest, ThreadsThatCannotStartWriteTheSame) {
  // In a child process that may start no thread, or only a few, the
  // calling thread formats what the missing threads would have, and the
  // index and transcript are those of one thread. The superuser is not
  // bound by the limit on processes, so a child of the superuser becomes
  // nobody first.
  std::mt19937 rng(5);
  sort_first = true;
  style.lethead_flag = 1;
  BuiltEntries entries = build(random_entries(rng, 400, false));
  threads.most_threads = 1;
  WriteResult one = write(entries);
  for (rlim_t processes : {0, 1, 2, 4}) {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    int status = testing::status_in_limited_child(processes, [&] {
      threads = chunked(8, 5);
      WriteResult r = write(entries);
      return r.ind == one.ind && r.transcript == one.transcript && r.err == one.err && r.strict == one.strict &&
             r.lines == one.lines;
    });
    if (status == testing::kCannotDropPrivileges)
      GTEST_SKIP() << "the superuser may not become nobody here, and is not bound by the limit on processes";
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace idxsort
