/*
 * Drives OutputFile against real devices, pipes and files and checks what is left on disk at each
 * stage. The usual path is create, write to the stream, close, then commit, which puts the text
 * under the requested name; keep then settles the change, while roll_back undoes it. Tests of
 * write failures use paths that open but refuse data, and look at the results of flush and close.
 * The tests of replacement share a fixture that gives each a new folder and a fixed umask, so that
 * names, contents and modes can be compared exactly.
 */
#include "driver/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace idxsort {
namespace {

// Writes `bytes` bytes and reports whether flushing and closing both worked.
bool write_and_close(OutputFile& out, size_t bytes) {
  std::string block(4096, 'x');
  // Whole blocks are written, so the count is rounded up: asking for 10 bytes writes 4096.
  for (size_t done = 0; done < bytes; done += block.size()) out.stream().write(block.data(), block.size());
  bool flushed = out.flush();
  // Close runs even when the flush failed; joining the two calls directly with && would skip it.
  bool closed = out.close();
  return flushed && closed;
}

TEST(OutputFile, AFullDeviceIsAFailedWrite) {
  // On Linux this device opens normally and refuses each write as if the disk were full, so
  // creation succeeds and the fault must show up in flush or close.
  auto out = OutputFile::create("/dev/full");
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(write_and_close(*out, 10));
}

TEST(OutputFile, AClosedPipeIsAFailedWrite) {
  // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process; once
  // ignored, the write fails with an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  // Opening the /proc path makes a second descriptor for the write end, so the first must stay
  // open until create returns.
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
  // 300000 bytes round up to 74 blocks, 303104 bytes in all.
  EXPECT_EQ(std::ftell(f), 4096 * ((300000 + 4095) / 4096));
  std::fclose(f);
  std::remove(name);
}

TEST(OutputFile, AFolderCannotBeCreated) { EXPECT_EQ(OutputFile::create("/tmp"), nullptr); }

// Every test of replaced files runs in a fresh folder of its own.
class ReplacedFile : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/idxsort-replace-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The umask belongs to the whole process, so TearDown puts the old one back.
    old_umask_ = umask(022);
  }
  void TearDown() override {
    umask(old_umask_);
    fs::remove_all(dir_);
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void put(const std::string& name, const std::string& text, mode_t mode = 0644) const {
    std::ofstream(path(name), std::ios::binary) << text;
    // The mode is set after writing, since the stream creates the file with the umask applied and
    // a mode such as 0444 would bar opening it for writing.
    chmod(path(name).c_str(), mode);
  }
  std::string get(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  mode_t mode(const std::string& name) const {
    struct stat st;
    // The mask drops the file type bits; a missing file gives 0, which matches none of the modes
    // expected here.
    return stat(path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  // The names in the folder `sub` (the test folder itself by default).
  std::vector<std::string> names(const std::string& sub = "") const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir_ / sub)) found.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(found.begin(), found.end());
    return found;
  }
  static void write(OutputFile& out, const std::string& text) {
    out.stream() << text;
    // A failed assertion here returns from this helper only; the calling test goes on.
    ASSERT_TRUE(out.close());
  }

  fs::path dir_;
  mode_t old_umask_ = 0;
};

TEST_F(ReplacedFile, ANewFileAppearsWholeOnlyWhenCommitted) {
  auto out = OutputFile::create(path("book.ind"));
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->writes_temporary());
  write(*out, "index\n");
  // Until then only the temporary exists, named after the file and hidden.
  std::vector<std::string> before = names();
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].rfind(".book.ind.", 0), 0u) << before[0];
  // Only the length is compared, because the last six characters differ from run to run.
  EXPECT_EQ(before[0].size(), std::string(".book.ind.XXXXXX").size());
  ASSERT_TRUE(out->commit());
  out->keep();
  EXPECT_EQ(names(), std::vector<std::string>{"book.ind"});
  EXPECT_EQ(get("book.ind"), "index\n");
  EXPECT_EQ(mode("book.ind"), 0644u);  // 0666 less the umask
}

TEST_F(ReplacedFile, AnExistingFileStaysUntilCommittedAndKeepsItsMode) {
  // 0600 differs from the 0644 a new file would get under this umask, so a lost mode would show.
  put("book.ind", "old\n", 0600);
  auto out = OutputFile::create(path("book.ind"));
  ASSERT_NE(out, nullptr);
  write(*out, "new\n");
  EXPECT_EQ(get("book.ind"), "old\n");
  ASSERT_TRUE(out->commit());
  out->keep();
  EXPECT_EQ(get("book.ind"), "new\n");
  EXPECT_EQ(mode("book.ind"), 0600u);
  EXPECT_EQ(names(), std::vector<std::string>{"book.ind"});
}

TEST_F(ReplacedFile, AFileNotCommittedLeavesNothingChanged) {
  put("book.ind", "old\n");
  {
    auto out = OutputFile::create(path("book.ind"));
    auto fresh = OutputFile::create(path("new.ind"));
    ASSERT_NE(out, nullptr);
    ASSERT_NE(fresh, nullptr);
    out->stream() << std::string(200000, 'x');  // some of it written out already
    fresh->stream() << "y";
  }
  // Both objects went out of scope without a commit, and their destruction must have removed the
  // temporaries.
  EXPECT_EQ(get("book.ind"), "old\n");
  EXPECT_EQ(names(), std::vector<std::string>{"book.ind"});
}

TEST_F(ReplacedFile, ACommitIsUndoneByRollingBack) {
  put("book.ind", "old\n", 0640);
  auto out = OutputFile::create(path("book.ind"));
  auto fresh = OutputFile::create(path("new.ind"));
  write(*out, "new\n");
  write(*fresh, "new\n");
  ASSERT_TRUE(out->commit());
  ASSERT_TRUE(fresh->commit());
  EXPECT_EQ(get("book.ind"), "new\n");
  out->roll_back();
  fresh->roll_back();
  // Rolling back restores the replaced file with its text and mode, and removes the one that did
  // not exist before.
  EXPECT_EQ(get("book.ind"), "old\n");
  EXPECT_EQ(mode("book.ind"), 0640u);
  EXPECT_EQ(names(), std::vector<std::string>{"book.ind"});
}

TEST_F(ReplacedFile, ALinkIsFollowedAndStays) {
  fs::create_directory(dir_ / "sub");
  put("sub/real.ind", "old\n");
  fs::create_symlink("sub/real.ind", dir_ / "link.ind");
  // The target does not exist yet; the commit must create it in sub rather than put a file in
  // place of the link.
  fs::create_symlink("sub/made.ind", dir_ / "dangling.ind");
  auto out = OutputFile::create(path("link.ind"));
  auto made = OutputFile::create(path("dangling.ind"));
  ASSERT_NE(out, nullptr);
  ASSERT_NE(made, nullptr);
  // The temporaries lie beside the targets, so the renames stay in one folder.
  EXPECT_EQ(fs::path(out->temporary_path()).parent_path(), fs::path(path("sub")));
  EXPECT_EQ(fs::path(made->temporary_path()).parent_path(), fs::path(path("sub")));
  write(*out, "new\n");
  write(*made, "made\n");
  ASSERT_TRUE(out->commit());
  ASSERT_TRUE(made->commit());
  out->keep();
  made->keep();
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.ind"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling.ind"));
  EXPECT_EQ(get("sub/real.ind"), "new\n");
  EXPECT_EQ(get("sub/made.ind"), "made\n");
  EXPECT_EQ(names("sub"), (std::vector<std::string>{"made.ind", "real.ind"}));
}

TEST_F(ReplacedFile, DevicesAreWrittenDirectly) {
  auto out = OutputFile::create("/dev/null");
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(out->writes_temporary());
  write(*out, "x");
  EXPECT_TRUE(out->commit());
}

TEST_F(ReplacedFile, AFileThatMayNotBeWrittenIsNotReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  put("locked.ind", "old\n", 0444);
  // A rename needs write permission on the folder alone, so create itself has to refuse a file
  // whose own mode forbids writing.
  EXPECT_EQ(OutputFile::create(path("locked.ind")), nullptr);
  // A folder that takes no new file: the writable file in it is replaced by
  // copying, and only when committed.
  fs::create_directory(dir_ / "closed");
  put("closed/book.ind", "old\n");
  // Without write permission on the folder no temporary can be made or renamed there, though
  // book.ind itself stays writable.
  chmod(path("closed").c_str(), 0555);
  auto out = OutputFile::create(path("closed/book.ind"));
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->writes_temporary());
  EXPECT_FALSE(out->replaces_by_rename());
  write(*out, "new\n");
  EXPECT_EQ(get("closed/book.ind"), "old\n");
  ASSERT_TRUE(out->commit());
  EXPECT_EQ(get("closed/book.ind"), "new\n");
  // Even after a commit by copying, the old text can still be brought back.
  EXPECT_TRUE(out->roll_back());
  EXPECT_EQ(get("closed/book.ind"), "old\n");
  EXPECT_EQ(OutputFile::create(path("closed/other.ind")), nullptr);
  // TearDown can delete the folder's contents only once it is writable again.
  chmod(path("closed").c_str(), 0755);
}

}  // namespace
}  // namespace idxsort
