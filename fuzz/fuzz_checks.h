// Checks shared by the fuzz targets.
//
// A fuzz target must stop loudly when an invariant breaks, so that libFuzzer
// keeps the input that broke it. FUZZ_CHECK prints the failed condition and
// aborts; everything else here states the invariants of one stage.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "input/entry_store.h"
#include "input/key_fields.h"
#include "style/settings.h"

#define FUZZ_CHECK(condition)                                                        \
  do {                                                                               \
    if (!(condition)) ::idxsort::fuzz::check_failed(__FILE__, __LINE__, #condition); \
  } while (false)

namespace idxsort::fuzz {

[[noreturn]] inline void check_failed(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
  std::abort();
}

// The bytes of a fuzz input as text.
inline std::string_view as_text(const uint8_t* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The bytes of a fuzz input as an open stream, so that readers can take
// them in blocks as from a file. Holds its own copy of the bytes.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : bytes_(bytes) {
    file_ = fmemopen(bytes_.data(), bytes_.size(), "r");
    if (file_ == nullptr) check_failed(__FILE__, __LINE__, "fmemopen");
  }
  ~MemoryFile() { std::fclose(file_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  std::FILE* get() const { return file_; }

 private:
  std::string bytes_;
  std::FILE* file_ = nullptr;
};

// Calls `visit(name, text)` for every string setting.
template <class Visit>
void for_each_style_string(const StyleSettings& s, Visit visit) {
  visit("preamble", s.preamble);
  visit("postamble", s.postamble);
  visit("group_skip", s.group_skip);
  visit("lethead_prefix", s.lethead_prefix);
  visit("lethead_suffix", s.lethead_suffix);
  visit("setpage_prefix", s.setpage_prefix);
  visit("setpage_suffix", s.setpage_suffix);
  for (const auto& row : s.item)
    for (const auto& cell : row) visit("item", cell);
  visit("encap_prefix", s.encap_prefix);
  visit("encap_infix", s.encap_infix);
  visit("encap_suffix", s.encap_suffix);
  for (const auto& d : s.delim) visit("delim", d);
  visit("delim_n", s.delim_n);
  visit("delim_r", s.delim_r);
  visit("indent_space", s.indent_space);
  visit("page_compositor", s.page_compositor);
  visit("page_precedence", s.page_precedence);
  visit("keyword", s.keyword);
  visit("symhead_positive", s.symhead_positive);
  visit("symhead_negative", s.symhead_negative);
  visit("numhead_positive", s.numhead_positive);
  visit("numhead_negative", s.numhead_negative);
  visit("suffix_2p", s.suffix_2p);
  visit("suffix_3p", s.suffix_3p);
  visit("suffix_mp", s.suffix_mp);
  visit("delim_t", s.delim_t);
}

// Every setting in one printed form, for comparing two readings.
inline std::string describe_style(const StyleSettings& s) {
  std::string out;
  for_each_style_string(s, [&](const char* name, const std::string& text) {
    out += name;
    out += '=' + std::to_string(text.size()) + ':' + text + '\n';
  });
  for (char c : {s.arg_open, s.arg_close, s.level, s.range_open, s.range_close, s.quote, s.actual, s.encap, s.escape})
    out += c;
  for (int64_t n :
       {int64_t{s.lethead_flag}, int64_t{s.line_max}, int64_t{s.indent_length}, s.preamble_lines, s.postamble_lines,
        s.group_skip_lines, s.lethead_prefix_lines, s.lethead_suffix_lines, s.setpage_lines})
    out += ' ' + std::to_string(n);
  for (const auto& row : s.item_lines)
    for (int64_t n : row) out += ' ' + std::to_string(n);
  for (int32_t base : s.page_kind_base) out += ' ' + std::to_string(base);
  return out;
}

// What must hold of the settings whatever the style file held.
inline void check_style_invariants(const StyleSettings& s) {
  // Every newline count matches its string; the start-page command counts
  // prefix and suffix together.
  FUZZ_CHECK(s.preamble_lines == count_newlines(s.preamble));
  FUZZ_CHECK(s.postamble_lines == count_newlines(s.postamble));
  FUZZ_CHECK(s.group_skip_lines == count_newlines(s.group_skip));
  FUZZ_CHECK(s.lethead_prefix_lines == count_newlines(s.lethead_prefix));
  FUZZ_CHECK(s.lethead_suffix_lines == count_newlines(s.lethead_suffix));
  FUZZ_CHECK(s.setpage_lines == count_newlines(s.setpage_prefix) + count_newlines(s.setpage_suffix));
  for (int row = 0; row < 3; ++row)
    for (int level = 0; level < 3; ++level) FUZZ_CHECK(s.item_lines[row][level] == count_newlines(s.item[row][level]));
  // The two unnamed level-0 cells of the item table can never be set.
  FUZZ_CHECK(s.item[1][0].empty() && s.item[2][0].empty());

  FUZZ_CHECK(s.line_max > 0);
  FUZZ_CHECK(s.indent_length >= 0);
  FUZZ_CHECK(s.quote != s.escape);

  // No string setting holds more than a style string can.
  for_each_style_string(s, [](const char* name, const std::string& text) {
    if (text.size() > kStyleStringMax) {
      std::fprintf(stderr, "style string %s has %zu characters\n", name, text.size());
      check_failed(__FILE__, __LINE__, "text.size() <= kStyleStringMax");
    }
  });

  // The kind bases lay the five value ranges end to end from 0: sorted by
  // base, each kind starts where the previous one's range ends.
  constexpr std::array<int32_t, kPageKinds> kWidth = {10000, 10000, 10000, 26, 26};
  std::array<int, kPageKinds> kinds = {0, 1, 2, 3, 4};
  std::sort(kinds.begin(), kinds.end(), [&](int a, int b) { return s.page_kind_base[a] < s.page_kind_base[b]; });
  int32_t next = 0;
  for (int kind : kinds) {
    FUZZ_CHECK(s.page_kind_base[kind] == next);
    next += kWidth[kind];
  }
}

// What must hold of every accepted entry, before the sort has marked any
// duplicate.
inline void check_entry_invariants(const IndexEntry& e, const StyleSettings& s) {
  // The first sort text is never empty, and no level is missing between
  // two present ones.
  FUZZ_CHECK(!e.sort_key(0).empty());
  if (e.sort_key(1).empty()) FUZZ_CHECK(e.actual_key(1).empty() && e.sort_key(2).empty());
  if (e.sort_key(2).empty()) FUZZ_CHECK(e.actual_key(2).empty());
  FUZZ_CHECK(e.key_class() == key_class_of(e.sort_key(0)));

  // The key texts come from one first argument of at most 1023 characters
  // and never grow when split; the page text holds at most 15.
  size_t key_bytes = e.page_encap().size();
  for (int level = 0; level < 3; ++level) key_bytes += e.sort_key(level).size() + e.actual_key(level).size();
  FUZZ_CHECK(key_bytes <= 1023);
  FUZZ_CHECK(!e.page_text().empty() && e.page_text().size() <= 15);
  // Blanks never enter the page argument.
  FUZZ_CHECK(e.page_text().find_first_of(" \t") == std::string_view::npos);
  // A line end always ends a line: no text of an entry holds one.
  for (int which = 0; which < kEntryTexts; ++which) FUZZ_CHECK(e.text(which).find('\n') == std::string_view::npos);

  // One to ten encoded fields; the first is of the entry's page kind.
  FUZZ_CHECK(e.page_fields().size() >= 1 && e.page_fields().size() <= kMaxPageFields);
  FUZZ_CHECK(e.page_kind() >= 0 && e.page_kind() < kPageKinds);
  for (int32_t field : e.page_fields()) FUZZ_CHECK(field >= 0);
  FUZZ_CHECK(e.page_fields()[0] >= s.page_kind_base[e.page_kind()]);
}

// With blank compression, and no quote in the file to protect a blank,
// every key field is free of blanks at its ends, of tabs and of runs.
inline void check_compressed_blanks(const IndexEntry& e) {
  for (int which = 0; which <= kEncap; ++which) {
    std::string_view text = e.text(which);
    FUZZ_CHECK(text.find('\t') == std::string_view::npos);
    FUZZ_CHECK(text.find("  ") == std::string_view::npos);
    FUZZ_CHECK(!text.starts_with(' ') && !text.ends_with(' '));
  }
}

// The entries of a store in input order.
inline std::vector<IndexEntry*> in_input_order(EntryStore& entries) {
  std::vector<IndexEntry*> list;
  entries.for_each_entry([&](IndexEntry& e) { list.push_back(&e); });
  return list;
}

// Every accepted entry in one printed form, for comparing two scans.
inline std::string describe_entries(EntryStore& entries) {
  std::string out;
  entries.for_each_entry([&](const IndexEntry& e) {
    out += std::to_string(e.source_line) + ':';
    for (int which = 0; which < kEntryTexts; ++which) {
      std::string_view text = e.text(which);
      out += ' ' + std::to_string(text.size()) + ':';
      out += text;
    }
    for (int32_t field : e.page_fields()) out += ' ' + std::to_string(field);
    out +=
        " type " + std::to_string(e.page_kind()) + " class " + std::to_string(static_cast<int>(e.key_class())) + '\n';
  });
  return out;
}

}  // namespace idxsort::fuzz
