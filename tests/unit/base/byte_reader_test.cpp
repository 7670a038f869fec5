#include "base/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "read_all.h"

namespace idxsort {
namespace {

// A stream whose every read gives `chunk` bytes of 'x' per read and fails the read
// numbered `failing` (counted from 1); later reads succeed again.
struct FlakySource {
  int reads = 0;
  int failing = 0;
  size_t chunk = 4;
  size_t left = 12;
};

ssize_t flaky_read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<FlakySource*>(cookie);
  if (++s->reads == s->failing) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min({size, s->chunk, s->left});
  std::memset(buf, 'x', n);
  s->left -= n;
  return static_cast<ssize_t>(n);
}

std::FILE* open_flaky(FlakySource& source) {
  cookie_io_functions_t io{flaky_read, nullptr, nullptr, nullptr};
  return fopencookie(&source, "r", io);
}

using testing::read_all;

TEST(ByteReader, AReadErrorIsReportedOnceAndEndsTheInput) {
  struct Row {
    int failing;             // which read fails (0: none)
    size_t bytes_delivered;  // what the reader returns before its end
  };
  // The reader reads blocks of 4 bytes; a later read that would succeed
  // again is never taken for more of the file.
  for (Row row : {Row{0, 12}, Row{1, 0}, Row{2, 4}, Row{4, 12}}) {
    FlakySource source;
    source.failing = row.failing;
    std::FILE* f = open_flaky(source);
    ByteReader in(f, 4);
    int errors = 0;
    std::string bytes = read_all(in, errors);
    bool fails = row.failing != 0 && row.failing <= 4;  // the 4th read is the one that finds the end
    EXPECT_EQ(bytes.size(), row.bytes_delivered) << "failing read " << row.failing;
    EXPECT_EQ(errors, fails ? 1 : 0) << "failing read " << row.failing;
    EXPECT_EQ(in.failed(), fails) << "failing read " << row.failing;
    EXPECT_EQ(in.get(), ByteReader::kEof);
    std::fclose(f);
  }
}

// A stream that gives `size` bytes of 'x', at most `step` a read, and
// counts its reads.
struct CountedSource {
  size_t left = 0;
  size_t step = 1000;
  int reads = 0;
};

ssize_t counted_read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<CountedSource*>(cookie);
  ++s->reads;
  size_t n = std::min({size, s->step, s->left});
  std::memset(buf, 'x', n);
  s->left -= n;
  return static_cast<ssize_t>(n);
}

// Takes every byte of `in`, window by window, reading each next window
// ahead as soon as the one before is buffered.
std::string read_all_ahead(ByteReader& in) {
  std::string bytes;
  for (std::string_view buf; !(buf = in.peek()).empty();) {
    in.read_ahead();
    bytes += buf;
    in.skip(buf.size());
  }
  return bytes;
}

// A window changes how far the reader reads ahead, never which reads the
// stream sees: as many as without it, also when the last block is whole (no
// read past the one that found the end), and the same bytes; the same when
// each window is read ahead.
TEST(ByteReader, AWindowMakesTheReadsOfBlocks) {
  auto reads = [](size_t size, size_t window, bool ahead, std::string& bytes) {
    CountedSource source{size};
    cookie_io_functions_t io{counted_read, nullptr, nullptr, nullptr};
    std::FILE* f = fopencookie(&source, "r", io);
    ByteReader in(f, 1000);
    in.set_window(window);
    int errors = 0;
    bytes = ahead ? read_all_ahead(in) : read_all(in, errors);
    EXPECT_EQ(in.get(), ByteReader::kEof);
    std::fclose(f);
    return source.reads;
  };
  for (size_t size : {0, 1, 999, 1000, 1001, 5000, 6000, 6001}) {
    std::string want, got;
    int without = reads(size, 0, false, want);
    EXPECT_EQ(want, std::string(size, 'x'));
    for (size_t window : {1000, 1999, 2000, 3000, 3500, 10000}) {
      for (bool ahead : {false, true}) {
        SCOPED_TRACE(std::to_string(size) + " bytes, windows of " + std::to_string(window) +
                     (ahead ? ", read ahead" : ""));
        EXPECT_EQ(reads(size, window, ahead, got), without);
        EXPECT_EQ(got, want);
      }
    }
  }
}

// With a window, a read that fails after others have given bytes is
// reported once those bytes are taken, as it is without a window; also
// when it was made ahead.
TEST(ByteReader, AFailedReadInAWindowComesAfterTheBytesBeforeIt) {
  for (int failing : {2, 3, 4, 5, 6}) {
    FlakySource source;
    source.failing = failing;
    source.left = 20;
    std::FILE* f = open_flaky(source);
    ByteReader in(f, 4);
    in.set_window(8);
    int errors = 0;
    in.set_error_handler([&] { ++errors; });
    std::string bytes;
    for (std::string_view buf; !(buf = in.peek()).empty();) {
      in.read_ahead();
      EXPECT_EQ(errors, 0) << "failing read " << failing << ", after " << bytes.size() << " bytes";
      bytes += buf;
      in.skip(buf.size());
    }
    EXPECT_EQ(bytes.size(), 4u * (failing - 1)) << "failing read " << failing;
    EXPECT_EQ(errors, 1) << "failing read " << failing;
    EXPECT_TRUE(in.failed());
    std::fclose(f);
  }
  for (int failing : {1, 2, 3, 4}) {
    FlakySource source;
    source.failing = failing;
    std::FILE* f = open_flaky(source);
    ByteReader in(f, 4);
    in.set_window(12);
    int errors = 0;
    in.set_error_handler([&] { ++errors; });
    std::string bytes;
    int c;
    while (bytes.size() < 12 && (c = in.get()) != ByteReader::kEof) {
      bytes.push_back(static_cast<char>(c));
      // The failure is told only when the bytes before it are used up.
      EXPECT_EQ(errors, 0) << "failing read " << failing << ", after " << bytes.size() << " bytes";
    }
    EXPECT_EQ(bytes.size(), failing <= 3 ? 4 * (failing - 1) : 12u) << "failing read " << failing;
    EXPECT_EQ(in.get(), ByteReader::kEof);
    EXPECT_EQ(errors, failing <= 4 ? 1 : 0) << "failing read " << failing;
    EXPECT_TRUE(in.failed());
    std::fclose(f);
  }
}

TEST(ByteReader, AFolderCannotBeRead) {
  std::FILE* f = std::fopen("/", "rb");
  ASSERT_NE(f, nullptr);
  ByteReader in(f);
  int errors = 0;
  EXPECT_EQ(read_all(in, errors), "");
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(in.failed());
  std::fclose(f);
}

// A stream of `bytes` in a temporary file, read back in blocks of any size.
std::FILE* stream_of(const std::string& bytes) {
  std::FILE* f = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::rewind(f);
  return f;
}

TEST(ByteReader, AByteOrderMarkAtTheVeryStartIsSkipped) {
  const std::string bom = "\xef\xbb\xbf";
  struct Row {
    std::string file, read;
  };
  const Row rows[] = {
      {bom + "a\nb", "a\nb"},           {bom, ""}, {bom + "\r\n", "\n"},  // the line end after it is still one
      {bom + bom + "a", bom + "a"},                                       // only the first
      {"a" + bom, "a" + bom},                                             // not at the start: text
      {"\xef\xbb", "\xef\xbb"},                                           // part of a mark is text
      {"\xef\xbb\xbe", "\xef\xbb\xbe"},                                   // another character
      {"\xef\xbb\xbf\xef", "\xef"},     {"", ""},
  };
  for (const Row& row : rows) {
    int errors = 0;
    ByteReader memory(row.file);
    EXPECT_EQ(read_all(memory, errors), row.read) << "memory, " << row.file;
    // Blocks shorter than the mark, as long, and longer: the first block
    // holds the whole mark whatever the block size.
    for (size_t block : {1, 2, 3, 4, 64}) {
      // Without a window, and with windows of a few blocks.
      for (size_t window : {size_t{0}, 2 * block, 3 * block + 1}) {
        std::FILE* f = stream_of(row.file);
        ByteReader stream(f, block);
        stream.set_window(window);
        EXPECT_EQ(read_all(stream, errors), row.read)
            << "blocks of " << block << ", windows of " << window << ", " << row.file;
        EXPECT_EQ(errors, 0);
        std::fclose(f);
      }
    }
  }
}

// The fast path of the scanner reads what is buffered: the mark is not in it.
TEST(ByteReader, AByteOrderMarkIsNotAmongTheBufferedBytes) {
  std::FILE* f = stream_of("\xef\xbb\xbf\\indexentry{a}{1}\n");
  ByteReader in(f, 3);
  EXPECT_EQ(in.get(), '\\');
  std::fclose(f);
  ByteReader memory(
      "\xef\xbb\xbf"
      "abc");
  EXPECT_EQ(memory.buffered(), "abc");
}

}  // namespace
}  // namespace idxsort
