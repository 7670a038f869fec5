// Test harness for the index writer: builds sorted entries from compact
// descriptions, runs write_index into memory and returns what was written.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "driver/diagnostics.h"
#include "input/entry.h"
#include "input/key_fields.h"
#include "output/index_writer.h"
#include "style/settings.h"

namespace idxsort {

// One entry, already in sorted position.
struct EntrySpec {
  // Levels separated by '!', each "sort" or "sort@display"; no escapes.
  std::string key;
  // Page argument: components joined by '-'; digits are arabic, letters of
  // "ivxlcdm" lower-case roman, other lower-case letters alphabetic.
  std::string page;
  // The encapsulator as stored, range character included ("(textbf").
  std::string encap = "";
  // Marked as the second of two exact duplicates.
  bool duplicate = false;
};

struct WriteResult {
  std::string ind;
  std::string transcript;
  std::string err;
  int64_t lines = 0;
};

class OutputTest : public ::testing::Test {
 protected:
  // Runs the writer over `specs`; the n-th entry comes from line n of
  // paper.idx.
  WriteResult write(const std::vector<EntrySpec>& specs) {
    EntryStore store;
    const std::string* file = store.add_file_name("paper.idx");
    int64_t line = 0;
    for (const EntrySpec& spec : specs) add_entry(store, spec, file, ++line);
    std::vector<IndexEntry*> sorted = store.entry_array();

    std::ostringstream out, err, transcript;
    Diagnostics diag(err);
    diag.set_transcript(&transcript);
    OutputContext ctx{style, implicit_ranges, diag, out, "paper.ind", start_page};
    WriteResult result;
    result.lines = write_index(sorted, ctx);
    result.ind = out.str();
    result.transcript = transcript.str();
    result.err = err.str();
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

 private:
  static int32_t roman_value(const std::string& text) {
    auto digit = [](char c) {
      switch (c) {
        case 'i':
          return 1;
        case 'v':
          return 5;
        case 'x':
          return 10;
        case 'l':
          return 50;
        case 'c':
          return 100;
        case 'd':
          return 500;
        default:
          return 1000;
      }
    };
    int32_t value = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      int d = digit(text[i]);
      if (i + 1 < text.size() && digit(text[i + 1]) > d) {
        value -= d;
      } else {
        value += d;
      }
    }
    return value;
  }

  void add_entry(EntryStore& store, const EntrySpec& spec, const std::string* file, int64_t line) {
    std::string texts[kEntryTexts];
    size_t start = 0;
    for (int level = 0; start <= spec.key.size(); ++level) {
      size_t end = spec.key.find('!', start);
      if (end == std::string::npos) end = spec.key.size();
      std::string part = spec.key.substr(start, end - start);
      size_t at = part.find('@');
      texts[kSort0 + 2 * level] = part.substr(0, at);
      if (at != std::string::npos) texts[kActual0 + 2 * level] = part.substr(at + 1);
      start = end + 1;
    }
    texts[kEncap] = spec.encap;
    texts[kPageText] = spec.page;

    std::vector<int32_t> fields;
    int16_t page_type = -1;
    std::stringstream components(spec.page);
    std::string component;
    while (std::getline(components, component, '-')) {
      int kind;
      int32_t value;
      if (component.find_first_not_of("0123456789") == std::string::npos) {
        kind = kArabic;
        value = std::stoi(component);
      } else if (component.find_first_not_of("ivxlcdm") == std::string::npos) {
        kind = kRomanLower;
        value = roman_value(component);
      } else {
        kind = kAlphaLower;
        value = component[0] - 'a';
      }
      if (page_type < 0) page_type = static_cast<int16_t>(kind);
      fields.push_back(style.page_kind_base[kind] + value);
    }

    std::string_view views[kEntryTexts];
    for (int i = 0; i < kEntryTexts; ++i) views[i] = texts[i];
    IndexEntry& entry = store.append(views, fields, page_type, key_class_of(texts[kSort0]), file, line);
    if (spec.duplicate) entry.page_type = kDuplicateMark;
  }
};

}  // namespace idxsort
