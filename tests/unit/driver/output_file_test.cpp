#include "driver/output_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

namespace idxsort {
namespace {

// Writes `bytes` bytes and reports whether flushing and closing both worked.
bool write_and_close(OutputFile& out, size_t bytes) {
  std::string block(4096, 'x');
  for (size_t done = 0; done < bytes; done += block.size()) out.stream().write(block.data(), block.size());
  bool flushed = out.flush();
  bool closed = out.close();
  return flushed && closed;
}

TEST(OutputFile, AFullDeviceIsAFailedWrite) {
  auto out = OutputFile::create("/dev/full");
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(write_and_close(*out, 10));
}

TEST(OutputFile, AClosedPipeIsAFailedWrite) {
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  auto out = OutputFile::create("/proc/self/fd/" + std::to_string(fds[1]));
  close(fds[1]);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(write_and_close(*out, 1 << 20));
}

TEST(OutputFile, AnOrdinaryFileIsWrittenWhole) {
  char name[] = "/tmp/idxsort-output-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  auto out = OutputFile::create(name);
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(write_and_close(*out, 300000));  // several buffers' worth
  ASSERT_TRUE(out->commit());
  out->keep();
  std::FILE* f = std::fopen(name, "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 4096 * ((300000 + 4095) / 4096));
  std::fclose(f);
  std::remove(name);
}

TEST(OutputFile, AFolderCannotBeCreated) { EXPECT_EQ(OutputFile::create("/tmp"), nullptr); }

}  // namespace
}  // namespace idxsort
