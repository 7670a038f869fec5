#include "base/mapped_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/byte_reader.h"
#include "read_all.h"

namespace idxsort {
namespace {

// A file of its own in the temporary folder, removed at the end.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& content) {
    const char* folder = std::getenv("TMPDIR");
    path_ = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/mapped_file_test_XXXXXX";
    int fd = mkstemp(path_.data());
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }
  ~TemporaryFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using testing::read_all;

// The same, taking the bytes buffered a window at a time where no carriage
// return is among them, as the scanner of whole lines does.
std::string read_in_windows(ByteReader& in, size_t window) {
  std::string bytes;
  in.set_window(window);
  for (;;) {
    std::string_view buf = in.peek();
    if (buf.empty()) return bytes;
    size_t plain = buf.find('\r');
    if (plain == std::string_view::npos) plain = buf.size();
    bytes.append(buf.substr(0, plain));
    in.skip(plain);
    if (plain < buf.size()) bytes.push_back(static_cast<char>(in.get()));
  }
}

TEST(MappedFile, AFileReadThroughItsMappingReadsAsTheStream) {
  std::string long_lines;
  for (int i = 0; i < 3000; ++i)
    long_lines += "\\indexentry{key " + std::to_string(i) + "}{" + std::to_string(i) + "}\r\n";
  // Contents at the edges of blocks (of 4 bytes) and windows, and of the
  // byte-order mark and carriage returns.
  const std::string mark = "\xef\xbb\xbf";
  const std::string contents[] = {
      "a",
      "abc\n",
      mark,
      mark + "x\n",
      "\xef\xbb",
      "ab\r\ncd\r",
      "abc\r\n\r\nxy",
      long_lines,
      "\r\r\n\n",
      std::string("a\0b\n", 4),
      std::string(9, 'x') + "\r\n",
  };
  for (const std::string& content : contents) {
    for (size_t block : {size_t{4}, ByteReader::kBlockSize}) {
      TemporaryFile file(content);
      std::FILE* stream = std::fopen(file.path().c_str(), "rb");
      ASSERT_NE(stream, nullptr);
      ByteReader by_stream(stream, block);
      int stream_errors = 0;
      std::string expected = read_all(by_stream, stream_errors);
      std::fclose(stream);

      int fd = open(file.path().c_str(), O_RDONLY);
      std::unique_ptr<MappedFile> mapped = MappedFile::map(fd);
      ASSERT_NE(mapped, nullptr);
      ByteReader by_mapping(*mapped, block);
      int errors = 0;
      EXPECT_EQ(read_all(by_mapping, errors), expected) << content.substr(0, 40) << " block " << block;
      EXPECT_EQ(errors, 0);
      EXPECT_FALSE(mapped->failed());
      for (size_t window : {size_t{5}, size_t{1} << 12}) {
        ByteReader windowed(*mapped, block);
        EXPECT_EQ(read_in_windows(windowed, window), expected) << content.substr(0, 40) << " window " << window;
      }
      close(fd);
    }
  }
}

TEST(MappedFile, OnlyARegularFileFromItsStartIsMappedAndOneAtATime) {
  TemporaryFile empty("");
  int fd = open(empty.path().c_str(), O_RDONLY);
  EXPECT_EQ(MappedFile::map(fd), nullptr) << "an empty file";
  close(fd);

  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  EXPECT_EQ(MappedFile::map(pipe_ends[0]), nullptr) << "a pipe";
  close(pipe_ends[0]);
  close(pipe_ends[1]);

  TemporaryFile file("abc\n");
  fd = open(file.path().c_str(), O_RDONLY);
  ASSERT_EQ(lseek(fd, 1, SEEK_SET), 1);
  EXPECT_EQ(MappedFile::map(fd), nullptr) << "a file read from its second byte on";
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  {
    std::unique_ptr<MappedFile> first = MappedFile::map(fd);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->bytes(), "abc\n");
    EXPECT_EQ(MappedFile::map(fd), nullptr) << "while another is mapped";
  }
  EXPECT_NE(MappedFile::map(fd), nullptr) << "once the first is gone";
  close(fd);
}

// The kilobytes of the mapping at `address` in this process's memory.
long resident_kilobytes(const void* address) {
  std::FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (maps == nullptr) return -1;
  char line[512];
  bool found = false;
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long begin = 0;
    if (!found) {
      found = std::sscanf(line, "%lx-", &begin) == 1 && begin == reinterpret_cast<unsigned long>(address);
    } else if (std::sscanf(line, "Rss: %ld kB", &kilobytes) == 1) {
      break;
    }
  }
  std::fclose(maps);
  return kilobytes;
}

TEST(MappedFile, ThePagesOfTheBytesTakenAreGivenBack) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  // Far larger than the system's largest pages of files (2 MiB here).
  const size_t pages = (size_t{64} << 20) / page;
  TemporaryFile file(std::string(pages * page, 'x'));
  int fd = open(file.path().c_str(), O_RDONLY);
  std::unique_ptr<MappedFile> mapped = MappedFile::map(fd);
  ASSERT_NE(mapped, nullptr);
  ByteReader in(*mapped, page);
  const size_t window = size_t{1} << 20;
  in.set_window(window);
  long most = 0;
  for (size_t taken = 0; taken < pages * page;) {
    std::string_view buf = in.peek();
    ASSERT_FALSE(buf.empty());
    EXPECT_EQ(buf.front(), 'x');
    in.read_ahead();
    in.skip(buf.size());
    taken += buf.size();
    most = std::max(most, resident_kilobytes(mapped->bytes().data()));
  }
  ASSERT_GE(most, 0) << "no such mapping";
  // This window and the next, read ahead, and the pages the system maps
  // around them: far less than the file.
  EXPECT_LE(static_cast<size_t>(most) * 1024, pages * page / 4);
  close(fd);
}

// Another program truncates the file while it is read: the pages past its
// new end read as NUL bytes instead of ending the process, and the reader
// meets a read error, once, where it reads them.
TEST(MappedFile, AFileThatShrinksWhileReadIsAReadError) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::string content(4 * page, 'x');
  for (bool read_directly : {false, true}) {
    TemporaryFile file(content);
    int fd = open(file.path().c_str(), O_RDONLY);
    std::unique_ptr<MappedFile> mapped = MappedFile::map(fd);
    ASSERT_NE(mapped, nullptr);
    ByteReader in(*mapped, page);
    int errors = 0;
    in.set_error_handler([&] { ++errors; });
    EXPECT_EQ(in.peek().size(), page);
    in.skip(page);
    ASSERT_EQ(truncate(file.path().c_str(), static_cast<off_t>(page / 2)), 0);
    if (read_directly) {
      // The bytes of a page read straight from the mapping, as a thread
      // scanning a window does.
      const char* past_end = mapped->bytes().data() + 2 * page;
      EXPECT_EQ(*static_cast<const volatile char*>(past_end), '\0');
      EXPECT_TRUE(mapped->failed());
    }
    EXPECT_EQ(in.peek(), "") << (read_directly ? "read directly" : "read through the reader");
    EXPECT_EQ(in.get(), ByteReader::kEof);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(in.failed());
    close(fd);
  }
  // Truncated once the next window's pages are mapped ahead: the reader
  // hands the window over, its bytes read as NUL bytes, and the mapping
  // tells that the file is no longer what was read.
  TemporaryFile file(content);
  int fd = open(file.path().c_str(), O_RDONLY);
  std::unique_ptr<MappedFile> mapped = MappedFile::map(fd);
  ASSERT_NE(mapped, nullptr);
  ByteReader in(*mapped, page);
  EXPECT_EQ(in.peek().size(), page);
  in.read_ahead();
  in.skip(page);
  ASSERT_EQ(truncate(file.path().c_str(), static_cast<off_t>(page / 2)), 0);
  EXPECT_EQ(in.peek(), std::string(page, '\0'));
  EXPECT_TRUE(mapped->failed());
  close(fd);
}

}  // namespace
}  // namespace idxsort
