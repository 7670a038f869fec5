// Plain lines are taken at once when they lie whole in the read-ahead
// buffer, and character by character otherwise. Reading the same file in
// blocks of every small size splits lines at every place, so the two ways
// must agree on every entry, error and count.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "input/scanner.h"

using namespace std::string_literals;

namespace idxsort {
namespace {

struct Result {
  std::string transcript;
  std::string entries;  // every entry's texts, fields and line, printed
};

Result scan(const std::string& data, size_t block_size, bool compress_blanks) {
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_transcript(&transcript);
  EntryStore store;
  StyleSettings style;
  InputContext ctx{style, compress_blanks, diag, store};
  std::string copy = data;  // fmemopen wants a writable buffer
  std::FILE* file = copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "r");
  EXPECT_NE(file, nullptr);
  if (block_size == 0) {
    ByteReader in(data);
    scan_index_file(store.add_file_name("paper.idx"), in, ctx);
  } else {
    ByteReader in(file, block_size);
    scan_index_file(store.add_file_name("paper.idx"), in, ctx);
  }
  std::fclose(file);
  Result r{transcript.str(), ""};
  store.for_each_entry([&](const IndexEntry& e) {
    for (int t = 0; t < kEntryTexts; ++t) r.entries += "[" + std::string(e.text(t)) + "]";
    for (int32_t f : e.page_fields()) r.entries += " " + std::to_string(f);
    r.entries += " type " + std::to_string(e.page_kind()) + " line " + std::to_string(e.source_line) + "\n";
  });
  return r;
}

TEST(ReadAhead, LinesTakenAtOnceAgreeWithTheScanByCharacter) {
  const std::string data =
      "\\indexentry{plain}{12}\n"
      "\\indexentry{a@b!c|textbf}{ii-3}\n"
      "\\indexentry{with blank}{7}\n"
      "  \\indexentry{leading}{1}\n"
      "\\indexentry {gap}{1}\n"
      "\\indexentry{nested{x}}{2}\n"
      "\\indexentry{k}{ 3 }\n"
      "\\indexentry{k}{3}  \n"
      "\\indexentry{crlf}{4}\r\n"
      "\\indexentry{lone\rcr}{5}\n"
      "\\indexentry{k}{1234567890abcde}\n"
      "\\indexentry{k}{1234567890abcdef}\n"
      "\\indexentry{" +
      std::string(1023, 'x') +
      "}{1}\n"
      "\\indexentry{" +
      std::string(1024, 'y') +
      "}{1}\n"
      "\\indexentry{bad}{12a}\n"
      "\\indexentry{@null}{1}\n"
      "\\indexentryx{k}{1}\n"
      "\\indexentry{k}{1}\\indexentry{k}{2}\n"
      "\n"
      "\\indexentry{k}{1}x\n"
      "\\indexentry{nul\0key}{9}\n"
      "\\indexentry{unfinished}{1"s;
  for (bool compress : {false, true}) {
    Result whole = scan(data, 0, compress);
    for (size_t block : {1, 2, 3, 5, 8, 13, 64, 1000}) {
      Result blocks = scan(data, block, compress);
      EXPECT_EQ(blocks.transcript, whole.transcript) << "blocks of " << block;
      EXPECT_EQ(blocks.entries, whole.entries) << "blocks of " << block;
    }
  }
}

}  // namespace
}  // namespace idxsort
