// Test harness for the index writer: builds sorted entries from compact
// descriptions, runs write_index into memory and returns what was written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "append_entry.h"
#include "base/diagnostics.h"
#include "entry_array.h"
#include "input/entry_store.h"
#include "input/key_fields.h"
#include "input/page_number.h"
#include "input/shown_keys.h"
#include "language/language_order.h"
#include "output/index_writer.h"
#include "sort/ordering.h"
#include "sort/quicksort.h"
#include "split_key.h"
#include "style/settings.h"

namespace idxsort {

// One entry, already in sorted position.
struct EntrySpec {
  // Levels separated by '!', each "sort" or "sort@display", split as the
  // key analysis splits a first argument.
  std::string key;
  // Page argument, read as the page analysis reads it.
  std::string page;
  // The encapsulator as stored, range character included ("(textbf").
  std::string encap = "";
  // Marked as the second of two exact duplicates.
  bool duplicate = false;
  // The line of paper.idx it comes from; 0: the next line after the
  // previous entry's.
  int64_t line = 0;
};

struct WriteResult {
  std::string ind;
  std::string transcript;
  std::string err;
  // The lines kept for --strict.
  std::string strict;
  int64_t lines = 0;
};

// Entries made from descriptions, in the order the writer takes them.
struct BuiltEntries {
  std::unique_ptr<EntryStore> store = std::make_unique<EntryStore>();
  std::vector<IndexEntry*> sorted;
  // With `sort_first`, the sort itself: the shown texts and the language
  // groups it worked out live there.
  std::unique_ptr<SortedEntries> sort;
  // Without it, the shown texts read for `read_markup`.
  std::unique_ptr<ShownKeys> shown;
};

class OutputTest : public ::testing::Test {
 protected:
  // Runs the writer over `specs`; the n-th entry comes from line n of
  // paper.idx.
  WriteResult write(const std::vector<EntrySpec>& specs) {
    BuiltEntries entries = build(specs);
    return write(entries);
  }

  // The entries of `specs` in their order, or, with `sort_first`, as the
  // sort orders them (by `language` when set), duplicates marked.
  BuiltEntries build(const std::vector<EntrySpec>& specs) {
    BuiltEntries built;
    EntryStore& store = *built.store;
    const std::string* file = store.add_file_name("paper.idx");
    int64_t line = 0;
    for (const EntrySpec& spec : specs) {
      line = spec.line != 0 ? spec.line : line + 1;
      add_entry(store, spec, file, line);
    }
    if (sort_first) {
      std::ostringstream ignored;
      Diagnostics diag(ignored);
      EntryOrdering ordering(style, false, diag, language);
      built.sort = std::make_unique<SortedEntries>(sort_entries(store, ordering, diag));
      built.sorted.assign(built.sort->begin(), built.sort->end());
    } else {
      built.sorted = testing::entry_array(store);
      store.end_reading();
      if (read_markup) {
        built.shown = std::make_unique<ShownKeys>(store);
        built.shown->read_all();
      }
    }
    return built;
  }

  // Runs the writer over built entries, with `threads`.
  WriteResult write(const BuiltEntries& entries) {
    std::ostringstream out, err, transcript;
    Diagnostics diag(err);
    diag.set_transcript(&transcript);
    diag.keep_message_lines();
    OutputContext ctx{style,    implicit_ranges, diag, out,    "paper.ind", start_page, entries.store.get(),
                      language, nullptr,         {},   threads};
    if (entries.sort) {
      ctx.shown = entries.sort->shown_keys();
      ctx.key_groups = entries.sort->key_groups();
    } else {
      ctx.shown = entries.shown.get();
    }
    WriteResult result;
    result.lines = write_index(entries.sorted, ctx);
    result.ind = out.str();
    result.transcript = transcript.str();
    result.err = err.str();
    result.strict = diag.message_lines();
    return result;
  }

  // The formatted index with the default preamble and postamble around
  // `body`.
  static std::string framed(const std::string& body) { return "\\begin{theindex}\n" + body + "\n\n\\end{theindex}\n"; }

  // The summary that ends the output progress line.
  static std::string summary(int64_t lines, int64_t warnings) {
    return "done (" + std::to_string(lines) + " lines written, " + std::to_string(warnings) +
           (warnings == 1 ? " warning).\n" : " warnings).\n");
  }

  // The header and text of one output warning as the transcript shows it.
  static std::string warning(int64_t input_line, int64_t output_line, const std::string& text) {
    return "## Warning (input = paper.idx, line = " + std::to_string(input_line) +
           "; output = paper.ind, line = " + std::to_string(output_line) + "):\n   -- " + text;
  }

  StyleSettings style;
  bool implicit_ranges = true;
  const std::string* start_page = nullptr;
  const LanguageOrder* language = nullptr;
  // For build: sort the entries rather than take them as given.
  bool sort_first = false;
  ThreadLimits threads;
  // Sort texts read as markup (without `sort_first`): groups and headings
  // from their shown texts.
  bool read_markup = false;

 private:
  // The entry as the reading stages would make it from key and page.
  void add_entry(EntryStore& store, const EntrySpec& spec, const std::string* file, int64_t line) {
    KeyFields key;
    PageNumber page;
    std::string error;
    std::string first_argument = spec.encap.empty() ? spec.key : spec.key + "|" + spec.encap;
    ASSERT_TRUE(testing::split_key(first_argument, style, false, key, error)) << spec.key << ": " << error;
    ASSERT_TRUE(parse_page_number(spec.page, style, page, error)) << spec.page << ": " << error;
    const std::string_view texts[kEntryTexts] = {key.sort_key[0], key.actual_key[0], key.sort_key[1], key.actual_key[1],
                                                 key.sort_key[2], key.actual_key[2], key.page_encap,  spec.page};
    IndexEntry& e =
        testing::append_entry(store, texts, std::span<const int32_t>(page.fields, static_cast<size_t>(page.count)),
                              static_cast<int16_t>(page.type), file, line);
    if (spec.duplicate) e.mark_duplicate();
  }
};

}  // namespace idxsort
