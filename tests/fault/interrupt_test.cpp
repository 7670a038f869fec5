// Interruption: a large run is stopped by a signal while it reads, sorts and
// writes. SIGINT, SIGTERM, SIGHUP and SIGPIPE must leave the previous index and
// transcript whole and no temporary behind, and end the program as the
// signal does; SIGKILL may leave a temporary, but never a damaged file.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include "fault/folder.h"

namespace idxsort_test {
namespace {

#ifdef IDXSORT_SANITIZED
constexpr long kEntries = 200000;  // the instrumented program is far slower
#else
constexpr long kEntries = 2000000;
#endif

const char* const kPhases[] = {"Scanning input file", "Sorting entries", "Generating output file"};

// The previous outputs and a large raw index, written once per test.
class Interruption : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(make_folder("interrupt"));
    std::FILE* f = std::fopen((*dir_ / "big.idx").c_str(), "w");
    unsigned long x = 12345;
    for (long i = 0; i < kEntries; ++i) {
      x = x * 6364136223846793005UL + 1442695040888963407UL;
      std::fprintf(f, "\\indexentry{k%lu!s%lu}{%lu}\n", (x >> 33) % 200000, (x >> 20) % 20, (x >> 40) % 3000 + 1);
    }
    std::fclose(f);
    input_size_ = fs::file_size(*dir_ / "big.idx");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  // The folder without the input, which no run may touch.
  static FolderState outputs() {
    EXPECT_EQ(fs::file_size(*dir_ / "big.idx"), input_size_);
    FolderState state;
    for (const auto& e : fs::directory_iterator(*dir_))
      if (e.path().filename() != "big.idx") state[e.path().filename().string()] = read_file(e.path());
    return state;
  }
  static void put_previous_outputs() {
    for (const auto& e : fs::directory_iterator(*dir_))
      if (e.path().filename() != "big.idx") fs::remove(e.path());
    write_file(*dir_ / "big.ind", "the previous index\n");
    write_file(*dir_ / "big.ilg", "the previous transcript\n");
  }

  // Runs the program and sends `sig` as soon as standard error shows
  // `phase` (no signal when `phase` is null).
  static Outcome run(const char* phase, int sig, const std::vector<std::string>& args = {"idxsort", "big"}) {
    int err_fd = -1;
    pid_t pid = start(args, *dir_, "", {}, err_fd);
    std::string err;
    char buf[4096];
    ssize_t n;
    bool sent = false;
    while ((n = read(err_fd, buf, sizeof buf)) > 0) {
      err.append(buf, static_cast<size_t>(n));
      if (phase && !sent && err.find(phase) != std::string::npos) {
        kill(pid, sig);
        sent = true;
      }
    }
    Outcome o = wait_for(pid, err_fd);
    o.err = err;
    return o;
  }

  static fs::path* dir_;
  static uintmax_t input_size_;
};

fs::path* Interruption::dir_ = nullptr;
uintmax_t Interruption::input_size_ = 0;

TEST_F(Interruption, ACaughtSignalLeavesThePreviousFilesWhole) {
  put_previous_outputs();
  FolderState before = outputs();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    for (const char* phase : kPhases) {
      put_previous_outputs();
      Outcome o = run(phase, sig);
      EXPECT_EQ(o.status, 128 + sig) << strsignal(sig) << " while \"" << phase << "\"";
      FolderState now = outputs();
      EXPECT_TRUE(now == before) << strsignal(sig) << " while \"" << phase << "\":" << difference(before, now);
    }
  }
}

TEST_F(Interruption, AKilledRunLeavesEachFileOldOrNewButWhole) {
  put_previous_outputs();
  FolderState before = outputs();
  Outcome done = run(nullptr, 0);
  ASSERT_EQ(done.status, 0) << done.err;
  FolderState after = outputs();
  ASSERT_EQ(after.size(), 2u);
  for (const char* phase : kPhases) {
    put_previous_outputs();
    Outcome o = run(phase, SIGKILL);
    EXPECT_EQ(o.status, 128 + SIGKILL) << phase;
    for (const auto& [name, content] : outputs()) {
      if (name[0] == '.') {
        // A temporary, named after the file it was to replace.
        EXPECT_TRUE(name.rfind(".big.ind.", 0) == 0 || name.rfind(".big.ilg.", 0) == 0) << name;
        continue;
      }
      ASSERT_TRUE(before.count(name)) << name << " appeared";
      EXPECT_TRUE(content == before[name] || content == after[name]) << name << " damaged, killed while " << phase;
    }
  }
}

TEST_F(Interruption, TwoRunsWritingOneFileAtOnceLeaveItWhole) {
  // The two runs write different indexes (the second with a start page) to
  // one name; what is left must be one of them, whole.
  const std::vector<std::string> first = {"idxsort", "-q", "-o", "same.ind", "-t", "first.ilg", "big"};
  const std::vector<std::string> second = {"idxsort", "-q", "-p", "7", "-o", "same.ind", "-t", "second.ilg", "big"};
  put_previous_outputs();
  ASSERT_EQ(run(nullptr, 0, first).status, 0);
  std::string first_index = read_file(*dir_ / "same.ind");
  ASSERT_EQ(run(nullptr, 0, second).status, 0);
  std::string second_index = read_file(*dir_ / "same.ind");
  ASSERT_TRUE(first_index != second_index);
  fs::remove(*dir_ / "same.ind");
  int first_err = -1, second_err = -1;
  pid_t a = start(first, *dir_, "", {}, first_err);
  pid_t b = start(second, *dir_, "", {}, second_err);
  EXPECT_EQ(wait_for(a, first_err).status, 0);
  EXPECT_EQ(wait_for(b, second_err).status, 0);
  std::string left = read_file(*dir_ / "same.ind");
  EXPECT_TRUE(left == first_index || left == second_index) << "a mixed file of " << left.size() << " bytes";
  for (const auto& [name, content] : outputs()) EXPECT_NE(name[0], '.') << name << " was left behind";
}

}  // namespace
}  // namespace idxsort_test
