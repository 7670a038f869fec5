// The files a run writes, at the edges: a folder that takes no new file, a
// link planted by another user, threads that cannot start or memory that
// runs out in one, two runs writing one pair at once, a signal at the
// moment a temporary is created, and a replaced file with set-id bits.
// Every run must end with either the old files byte for byte and a clear
// message (status 1, or death by the signal), or both new files whole and
// equal to a run without the fault; never a temporary left behind.
//
// Some cases need the superuser (to become nobody, whom permissions bind,
// to own a link as another user, to mount a small file system); each
// checks what the machine allows and says why when it skips.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "fault/folder.h"

namespace idxsort_test {
namespace {

const std::string kUsage = "Usage: idxsort [-ilLqrc] [-s sty] [-o ind] [-t log] [-p no] [idx0 idx1 ...]\n";
const fs::path kExamples = IDXSORT_EXAMPLES;
constexpr const char* kOldIndex = "the previous index\n";
constexpr const char* kOldTranscript = "the previous transcript\n";

// Every name under `dir`, depth first, with its content ("-> target" for a
// link, "/" for a folder).
FolderState tree_state(const fs::path& dir) {
  FolderState state;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    if (e.is_symlink())
      state[name] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      state[name] = "/";
    else
      state[name] = read_file(e.path());
  }
  return state;
}

// The names under `dir` that are temporaries or lock files of a run.
std::vector<std::string> leftovers(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string()[0] == '.') found.push_back(e.path().string());
  return found;
}

// The fault shim preloaded into a run. The sanitizer's runtime must come
// first among the libraries; with the shim preloaded it cannot, which is
// harmless here.
void add_shim(Launch& launch) {
  launch.env.push_back(std::string("LD_PRELOAD=") + IDXSORT_FAULT_SHIM);
  const char* asan = getenv("ASAN_OPTIONS");
  launch.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                       "verify_asan_link_order=0");
}

Outcome run_in(const fs::path& dir, std::vector<std::string> args, const Launch& launch = {}) {
  args.insert(args.begin(), "idxsort");
  int err_fd = -1;
  pid_t pid = start(args, dir, launch, err_fd);
  return wait_for(pid, err_fd);
}

bool exited(pid_t pid, int& status) { return waitpid(pid, &status, WNOHANG) == pid; }

void pause_briefly() {
  struct timespec pause = {0, 1000 * 1000};
  nanosleep(&pause, nullptr);
}

// ---------------------------------------------------------------------------
// A replaced file keeps its permission bits, never its set-id or sticky bits.

TEST(ReplacedFile, KeepsItsPermissionBitsButNoSetIdOrStickyBit) {
  fs::path dir = make_folder("modes");
  fs::copy_file(kExamples / "book.idx", dir / "book.idx");
  for (mode_t mode : {04755, 02755, 06711, 01644, 07777, 0640}) {
    write_file(dir / "book.ind", kOldIndex);
    ASSERT_EQ(chmod((dir / "book.ind").c_str(), mode), 0);
    Outcome o = run_in(dir, {"-q", "book"});
    ASSERT_EQ(o.status, 0) << o.err;
    struct stat st;
    ASSERT_EQ(stat((dir / "book.ind").c_str(), &st), 0);
    EXPECT_NE(read_file(dir / "book.ind"), kOldIndex);
    EXPECT_EQ(st.st_mode & 07777, mode & 0777) << std::oct << "replacing a file of mode " << mode;
  }
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Links: one that another user planted in a sticky folder open to everyone
// is not followed; every other link is.

struct LinkCase {
  const char* name;
  mode_t folder_mode;
  uid_t folder_owner;
  uid_t link_owner;
  bool followed;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class PlantedLink : public testing::TestWithParam<LinkCase> {};

TEST_P(PlantedLink, IsFollowedOnlyAsTheSystemsRuleForSharedFoldersSays) {
  if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user can only be made by the superuser";
  const LinkCase& c = GetParam();
  fs::path dir = make_folder("link");
  chmod(dir.c_str(), 0755);
  fs::copy_file(kExamples / "book.idx", dir / "book.idx");
  fs::create_directory(dir / "mine");
  chmod((dir / "mine").c_str(), 0700);
  fs::create_directory(dir / "shared");
  ASSERT_EQ(chown((dir / "shared").c_str(), c.folder_owner, kNoGroup), 0);
  ASSERT_EQ(chmod((dir / "shared").c_str(), c.folder_mode), 0);

  // The output and the transcript in turn are named by a link in the
  // shared folder to a file in a private one.
  struct Role {
    const char* option;
    const char* other_option;
    const char* message;
  };
  for (Role role : {Role{"-o", "-t", "Can't create output file shared/book.x.\n"},
                    Role{"-t", "-o", "Can't create transcript file shared/book.x.\n"}}) {
    write_file(dir / "mine/victim", "mine\n");
    fs::remove(dir / "shared/book.x");
    fs::create_symlink(dir / "mine/victim", dir / "shared/book.x");
    ASSERT_EQ(lchown((dir / "shared/book.x").c_str(), c.link_owner, kNoGroup), 0);
    FolderState before = tree_state(dir);
    Outcome o = run_in(dir, {"-q", role.option, "shared/book.x", role.other_option, "other", "book"});
    FolderState now = tree_state(dir);
    if (c.followed) {
      EXPECT_EQ(o.status, 0) << role.option << ": " << o.err;
      EXPECT_TRUE(fs::is_symlink(dir / "shared/book.x")) << role.option;
      EXPECT_NE(read_file(dir / "mine/victim"), "mine\n") << role.option << ": the link was not followed";
    } else {
      EXPECT_EQ(o.status, 1) << role.option;
      EXPECT_EQ(o.err, role.message + kUsage);
      EXPECT_TRUE(now == before) << role.option << ":" << difference(before, now);
    }
    fs::remove(dir / "other");
  }
  fs::remove_all(dir);
}

const LinkCase kLinkCases[] = {
    {"another_users_link_in_a_sticky_folder_open_to_all", 01777, 0, kNobody, false},
    {"own_link_there", 01777, 0, 0, true},
    {"link_of_the_folders_owner", 01777, kNobody, kNobody, true},
    {"folder_not_sticky", 0777, 0, kNobody, true},
    {"sticky_folder_not_open_to_all", 01775, 0, kNobody, true},
};

INSTANTIATE_TEST_SUITE_P(Links, PlantedLink, testing::ValuesIn(kLinkCases),
                         [](const testing::TestParamInfo<LinkCase>& link) { return std::string(link.param.name); });

TEST(PlantedLink, AnotherUsersLinkFurtherDownAChainIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "a link owned by another user can only be made by the superuser";
  fs::path dir = make_folder("chain");
  fs::copy_file(kExamples / "book.idx", dir / "book.idx");
  fs::create_directory(dir / "shared");
  chmod((dir / "shared").c_str(), 01777);
  write_file(dir / "victim", "mine\n");
  fs::create_symlink("second", dir / "shared/first");  // the run's own
  fs::create_symlink(dir / "victim", dir / "shared/second");
  ASSERT_EQ(lchown((dir / "shared/second").c_str(), kNobody, kNoGroup), 0);
  FolderState before = tree_state(dir);
  Outcome o = run_in(dir, {"-q", "-o", "shared/first", "book"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Can't create output file shared/first.\n" + kUsage);
  FolderState now = tree_state(dir);
  EXPECT_TRUE(now == before) << difference(before, now);
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// A folder that takes no new file: the old files stay as they are until the
// run has ended well, and then get the new contents by copying.

// The folder x.idx, x.ind and x.ilg lie in: one of mode 555 for nobody, or
// a small file system out of inodes for the superuser. Temporaries go to a
// folder of their own, which must be empty after every run.
class NoNewFile : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    root_ = make_folder("nonew");
    chmod(root_.c_str(), 0755);
    files_ = root_ / "files";
    tmp_ = root_ / "tmp";
    fs::create_directory(files_);
    fs::create_directory(tmp_);
    std::string place = GetParam();
    if (place == "read_only_folder") {
      if (!can_run_as_nobody()) GTEST_SKIP() << "a mode does not bind the superuser, who cannot become nobody here";
      launch_.as_nobody = true;
      put_files();
      for (const fs::path& p : {tmp_, files_ / "x.ind", files_ / "x.ilg"})
        ASSERT_EQ(chown(p.c_str(), kNobody, kNoGroup), 0);
      chmod(files_.c_str(), 0555);
    } else {
      if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs the superuser";
      // The root folder and the three files take all four inodes.
      if (mount("idxsort-test", files_.c_str(), "tmpfs", 0, "nr_inodes=4,size=4m") != 0)
        GTEST_SKIP() << "this machine does not allow mounting a tmpfs: " << std::strerror(errno);
      mounted_ = true;
      put_files();
      int probe = open((files_ / "probe").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_LT(probe, 0) << "the file system still takes new files";
    }
    launch_.env.push_back("TMPDIR=" + tmp_.string());
    before_ = tree_state(files_);

    // What a run without the fault leaves.
    fs::path plain = root_ / "plain";
    fs::create_directory(plain);
    fs::copy_file(kExamples / "book.idx", plain / "x.idx");
    Outcome o = run_in(plain, {"-q", "x"});
    ASSERT_EQ(o.status, 0) << o.err;
    new_index_ = read_file(plain / "x.ind");
    new_transcript_ = read_file(plain / "x.ilg");
  }
  void TearDown() override {
    if (mounted_) umount(files_.c_str());
    if (!root_.empty()) {
      chmod(files_.c_str(), 0755);
      fs::remove_all(root_);
    }
  }

  void put_files() {
    fs::copy_file(kExamples / "book.idx", files_ / "x.idx");
    write_file(files_ / "x.ind", kOldIndex);
    write_file(files_ / "x.ilg", kOldTranscript);
  }
  // The old files back in place, written over (the folder takes no new one).
  void restore_old_files() {
    std::ofstream(files_ / "x.ind", std::ios::binary | std::ios::trunc) << kOldIndex;
    std::ofstream(files_ / "x.ilg", std::ios::binary | std::ios::trunc) << kOldTranscript;
  }
  void expect_no_temporary(const std::string& what) {
    EXPECT_TRUE(fs::is_empty(tmp_)) << what << ": a temporary was left behind";
    EXPECT_TRUE(leftovers(files_).empty()) << what;
  }

  fs::path root_, files_, tmp_;
  bool mounted_ = false;
  Launch launch_;
  FolderState before_;
  std::string new_index_, new_transcript_;
};

TEST_P(NoNewFile, TheOldFilesStayUntilTheRunHasEndedWell) {
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string tmpdir;   // in place of the test's own, when not empty
    std::string message;  // empty: the run ends well
  };
  const Row rows[] = {
      {"a run that ends well", {"-q", "x"}, "", ""},
      {"a missing log", {"-q", "-p", "odd", "x"}, "", "Source log file x.log not found\n"},
      {"a style file that cannot be read", {"-q", "-s", "/proc/self/mem", "x"}, "", "Error reading /proc/self/mem.\n"},
      {"no temporary anywhere", {"-q", "x"}, (root_ / "missing").string(), "Can't create output file x.ind.\n"},
  };
  for (const Row& row : rows) {
    restore_old_files();
    Launch launch = launch_;
    if (!row.tmpdir.empty()) launch.env.back() = "TMPDIR=" + row.tmpdir;
    Outcome o = run_in(files_, row.args, launch);
    FolderState now = tree_state(files_);
    if (row.message.empty()) {
      EXPECT_EQ(o.status, 0) << row.what << ": " << o.err;
      EXPECT_EQ(read_file(files_ / "x.ind"), new_index_) << row.what;
      EXPECT_EQ(read_file(files_ / "x.ilg"), new_transcript_) << row.what;
    } else {
      EXPECT_EQ(o.status, 1) << row.what;
      EXPECT_EQ(o.err, row.message + kUsage) << row.what;
      EXPECT_TRUE(now == before_) << row.what << ":" << difference(before_, now);
    }
    expect_no_temporary(row.what);
  }
}

TEST_P(NoNewFile, ASignalAtTheCreationOfATemporaryRemovesIt) {
  Launch launch = launch_;
  add_shim(launch);
  fs::path counts_file = root_ / "counts";
  chmod(root_.c_str(), 0777);  // nobody writes the counts there
  launch.env.push_back("IDXSORT_FAULT_COUNTS=" + counts_file.string());
  restore_old_files();
  ASSERT_EQ(run_in(files_, {"-q", "x"}, launch).status, 0);
  std::string counts = read_file(counts_file);
  long temporaries = std::stol(counts.substr(counts.find("temporary ") + 10));
  EXPECT_EQ(temporaries, 4) << "the new contents and the saved ones of each file";
  for (long n = 1; n <= temporaries; ++n) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      restore_old_files();
      Launch signalled = launch;
      signalled.env.push_back("IDXSORT_SIGNAL_AT_TEMPORARY=" + std::to_string(n) + ":" + std::to_string(sig));
      Outcome o = run_in(files_, {"-q", "x"}, signalled);
      std::string what = "signal " + std::to_string(sig) + " at temporary " + std::to_string(n);
      EXPECT_EQ(o.status, 128 + sig) << what << ": " << o.err;
      FolderState now = tree_state(files_);
      EXPECT_TRUE(now == before_) << what << ":" << difference(before_, now);
      expect_no_temporary(what);
    }
  }
}

// Every write from the Nth on fails, for every N: when the copy over an old
// file fails and so does the copy back, the message names the file and the
// temporary that keeps its old contents, byte for byte.
TEST_P(NoNewFile, ACopyThatCannotBeUndoneSaysWhereTheOldContentsAre) {
  Launch launch = launch_;
  add_shim(launch);
  fs::path counts_file = root_ / "counts";
  chmod(root_.c_str(), 0777);
  launch.env.push_back("IDXSORT_FAULT_COUNTS=" + counts_file.string());
  restore_old_files();
  ASSERT_EQ(run_in(files_, {"-q", "x"}, launch).status, 0);
  std::string counts = read_file(counts_file);
  long writes = std::stol(counts.substr(counts.find("write ") + 6));
  int kept_runs = 0;
  for (long n = 1; n <= writes; ++n) {
    restore_old_files();
    Launch failing = launch;
    failing.env.push_back("IDXSORT_FAULT=write:" + std::to_string(n) + "+");
    Outcome o = run_in(files_, {"-q", "x"}, failing);
    std::string what = "writes failing from " + std::to_string(n);
    EXPECT_EQ(o.status, 1) << what;
    ASSERT_GE(o.err.size(), kUsage.size()) << what;
    EXPECT_EQ(o.err.substr(o.err.size() - kUsage.size()), kUsage) << what;
    const std::string marker = " (previous contents kept in ";
    if (o.err.find(marker) == std::string::npos) {
      EXPECT_TRUE(o.err == "Error writing output file x.ind.\n" + kUsage ||
                  o.err == "Error writing transcript file x.ilg.\n" + kUsage)
          << what << ": " << o.err;
      FolderState now = tree_state(files_);
      EXPECT_TRUE(now == before_) << what << ":" << difference(before_, now);
      expect_no_temporary(what);
      continue;
    }
    ++kept_runs;
    // Each line names a file, and where its old contents are when they
    // could not be put back (a transcript may fail before its copy began,
    // and the output then not be put back).
    std::istringstream lines(o.err.substr(0, o.err.size() - kUsage.size()));
    std::string line;
    while (std::getline(lines, line)) {
      if (line == "Error writing transcript file x.ilg.") continue;
      size_t at = line.find(marker);
      ASSERT_NE(at, std::string::npos) << what << ": " << line;
      std::string file = line.substr(0, at);
      std::string kept = line.substr(at + marker.size(), line.size() - at - marker.size() - 2);
      EXPECT_EQ(line.substr(line.size() - 2), ").") << line;
      EXPECT_EQ(fs::path(kept).parent_path(), tmp_) << line;
      if (file == "Error writing output file x.ind")
        EXPECT_EQ(read_file(kept), kOldIndex) << what;
      else if (file == "Error writing transcript file x.ilg")
        EXPECT_EQ(read_file(kept), kOldTranscript) << what;
      else
        ADD_FAILURE() << what << ": " << line;
      fs::remove(kept);
    }
    expect_no_temporary(what);
  }
  EXPECT_GT(kept_runs, 0) << "no run failed in the copy itself";
}

INSTANTIATE_TEST_SUITE_P(Places, NoNewFile, testing::Values("read_only_folder", "no_free_inodes"),
                         [](const testing::TestParamInfo<const char*>& place) { return std::string(place.param); });

// A copy over an old file that fails midway, on a full file system, puts
// the old contents back; a transcript that cannot be copied puts the output
// back too.
TEST(FullFileSystem, AFailedCopyPutsTheOldContentsBack) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs the superuser";
  fs::path root = make_folder("full");
  fs::path disk = root / "disk", tmp = root / "tmp", out = root / "out";
  for (const fs::path& p : {disk, tmp, out}) fs::create_directory(p);
  // Two pages and three inodes: the two old files fill it.
  if (mount("idxsort-test", disk.c_str(), "tmpfs", 0, "nr_inodes=3,size=8k") != 0) {
    fs::remove_all(root);
    GTEST_SKIP() << "this machine does not allow mounting a tmpfs: " << std::strerror(errno);
  }
  // Many entries for a long index, and many faulty lines for a long
  // transcript.
  std::string index;
  for (int i = 0; i < 3000; ++i) index += "\\indexentry{key" + std::to_string(i) + "}{" + std::to_string(i) + "}\n";
  for (int i = 0; i < 300; ++i) index += "\\indexentry{bad}{x" + std::to_string(i) + "}\n";
  write_file(root / "x.idx", index);
  write_file(disk / "x.ind", kOldIndex);
  write_file(disk / "x.ilg", kOldTranscript);
  write_file(out / "x.ind", kOldIndex);
  FolderState before = tree_state(root);
  before.erase("x.idx");
  struct Row {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Row& row :
       {Row{{"-q", "-o", "disk/x.ind", "-t", "disk/x.ilg", "x"}, "Error writing output file disk/x.ind.\n"},
        Row{{"-q", "-o", "out/x.ind", "-t", "disk/x.ilg", "x"}, "Error writing transcript file disk/x.ilg.\n"}}) {
    Launch launch;
    launch.env.push_back("TMPDIR=" + tmp.string());
    Outcome o = run_in(root, row.args, launch);
    EXPECT_EQ(o.status, 1) << row.message;
    EXPECT_EQ(o.err, row.message + kUsage);
    FolderState now = tree_state(root);
    now.erase("x.idx");
    EXPECT_TRUE(now == before) << row.message << difference(before, now);
  }
  umount(disk.c_str());
  fs::remove_all(root);
}

// ---------------------------------------------------------------------------
// Threads that cannot start, and memory that runs out in one, on a run
// ordered by language (whose order keys are made on threads). The limit on
// processes binds no superuser: a superuser's runs become nobody.

#ifdef IDXSORT_SANITIZED
constexpr long kEntries = 200000;  // the instrumented program is far slower
#else
constexpr long kEntries = 1000000;
#endif

class ThreadsAndMemory : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new fs::path(make_folder("threads"));
    chmod(dir_->c_str(), 0777);
    std::FILE* f = std::fopen((*dir_ / "big.idx").c_str(), "w");
    unsigned long x = 12345;
    for (long i = 0; i < kEntries; ++i) {
      x = x * 6364136223846793005UL + 1442695040888963407UL;
      std::fprintf(f, "\\indexentry{k%lu!s%lu}{%lu}\n", (x >> 33) % 300000, (x >> 20) % 20, (x >> 40) % 3000 + 1);
    }
    std::fclose(f);
    chmod((*dir_ / "big.idx").c_str(), 0644);
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }

  void SetUp() override {
    launch_.as_nobody = geteuid() == 0;
    if (launch_.as_nobody && !can_run_as_nobody()) GTEST_SKIP() << "the superuser cannot become nobody here";
    Outcome clean = run_in(*dir_, {"-q", "-L", "big"}, launch_);
    ASSERT_EQ(clean.status, 0) << clean.err;
    new_index_ = read_file(*dir_ / "big.ind");
    new_transcript_ = read_file(*dir_ / "big.ilg");
  }

  // Runs under `limits`; true when the run ended well. Either way the files
  // must be right and no temporary left.
  bool run_limited(const std::string& what, const std::vector<std::pair<int, rlim_t>>& limits) {
    write_file(*dir_ / "big.ind", kOldIndex);
    write_file(*dir_ / "big.ilg", kOldTranscript);
    Launch launch = launch_;
    launch.limits = limits;
    Outcome o = run_in(*dir_, {"-q", "-L", "big"}, launch);
    // (The files are large: they are compared, never printed.)
    if (o.status == 0) {
      EXPECT_TRUE(read_file(*dir_ / "big.ind") == new_index_) << what;
      EXPECT_TRUE(read_file(*dir_ / "big.ilg") == new_transcript_) << what;
    } else {
      EXPECT_EQ(o.status, 1) << what << ": " << o.err;
      EXPECT_EQ(o.err, "Not enough core...abort.\n" + kUsage) << what;
      EXPECT_TRUE(read_file(*dir_ / "big.ind") == kOldIndex) << what;
      EXPECT_TRUE(read_file(*dir_ / "big.ilg") == kOldTranscript) << what;
    }
    std::vector<std::string> left = leftovers(*dir_);
    EXPECT_TRUE(left.empty()) << what << ": " << left.front() << " was left behind";
    return o.status == 0;
  }

  static fs::path* dir_;
  Launch launch_;
  std::string new_index_, new_transcript_;
};

fs::path* ThreadsAndMemory::dir_ = nullptr;

TEST_F(ThreadsAndMemory, NoProcessMayStartAndTheRunEndsWell) {
#ifdef IDXSORT_SANITIZED
  // The leak check at the end of an instrumented run needs a thread of its
  // own, which this limit refuses; the run itself is what is tested.
  const char* asan = getenv("ASAN_OPTIONS");
  launch_.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0");
#endif
  EXPECT_TRUE(run_limited("no process may start", {{RLIMIT_NPROC, 1}}));
}

TEST_F(ThreadsAndMemory, NoRoomForAThreadsStackAndTheRunEndsWell) {
#ifdef IDXSORT_SANITIZED
  GTEST_SKIP() << "a limit on address space cannot work under the sanitizer, whose runtime needs a vast one";
#endif
  // Stacks of 1 GiB for every thread, in 900 MiB: no thread starts.
  EXPECT_TRUE(run_limited("no room for a thread's stack", {{RLIMIT_STACK, 1UL << 30}, {RLIMIT_AS, 900UL << 20}}));
}

TEST_F(ThreadsAndMemory, MemoryRunningOutAnywhereEndsTheRunCleanly) {
#ifdef IDXSORT_SANITIZED
  GTEST_SKIP() << "a limit on address space cannot work under the sanitizer, whose runtime needs a vast one";
#endif
  // From too little to read the index to enough for every thread: each run
  // ends well or runs out of memory cleanly, whichever stage it was in.
  int ran_out = 0;
  for (rlim_t mib = 150; mib <= 450; mib += 50)
    if (!run_limited("an address space of " + std::to_string(mib) + " MiB", {{RLIMIT_AS, mib << 20}})) ++ran_out;
  EXPECT_GT(ran_out, 0) << "no address space was too small: the limits no longer test memory running out";
}

// ---------------------------------------------------------------------------
// Two runs writing one pair at once. The first is held by the shim between
// its two renames; the second must wait for it, so the pair in place comes
// from one run.

class ConcurrentRuns : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_folder("race");
    control_ = make_folder("race-control");
    fs::copy_file(kExamples / "book.idx", dir_ / "a.idx");
    fs::copy_file(kExamples / "faults.idx", dir_ / "b.idx");
    for (const char* name : {"a", "b"}) {
      put_old_files();
      Outcome o = run_in(dir_, args(name));
      ASSERT_EQ(o.status, 0) << o.err;
      pairs_[name] = {read_file(dir_ / "same.ind"), read_file(dir_ / "same.ilg")};
    }
    ASSERT_NE(pairs_["a"].first, pairs_["b"].first);
    ASSERT_NE(pairs_["a"].second, pairs_["b"].second);
    put_old_files();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    fs::remove_all(control_);
  }

  static std::vector<std::string> args(const char* name) { return {"-q", "-o", "same.ind", "-t", "same.ilg", name}; }
  void put_old_files() {
    write_file(dir_ / "same.ind", kOldIndex);
    write_file(dir_ / "same.ilg", kOldTranscript);
  }
  std::pair<std::string, std::string> pair_in_place() {
    return {read_file(dir_ / "same.ind"), read_file(dir_ / "same.ilg")};
  }

  // Starts run a and returns once it has made its first rename and waits.
  pid_t start_held_run(int& err_fd) {
    Launch held;
    add_shim(held);
    held.env.push_back("IDXSORT_PAUSE_AFTER_RENAME=1:" + release().string());
    std::vector<std::string> a = args("a");
    a.insert(a.begin(), "idxsort");
    pid_t pid = start(a, dir_, held, err_fd);
    int status = 0;
    while (!fs::exists(release().string() + ".paused")) {
      if (exited(pid, status)) {
        ADD_FAILURE() << "the held run ended before its second rename";
        return -1;
      }
      pause_briefly();
    }
    return pid;
  }
  fs::path release() const { return control_ / "release"; }

  fs::path dir_, control_;
  std::map<std::string, std::pair<std::string, std::string>> pairs_;
};

TEST_F(ConcurrentRuns, TheSecondRunWaitsForTheFirstToPutItsPairInPlace) {
  int a_err = -1, b_err = -1;
  pid_t a = start_held_run(a_err);
  ASSERT_GT(a, 0);
  Launch waiting;
  add_shim(waiting);
  fs::path waits = control_ / "b-waits";
  waiting.env.push_back("IDXSORT_LOCK_WAITING=" + waits.string());
  std::vector<std::string> b_args = args("b");
  b_args.insert(b_args.begin(), "idxsort");
  pid_t b = start(b_args, dir_, waiting, b_err);
  // Run b either waits for the lock or, where nothing holds it back, ends.
  int b_status = 0;
  bool b_ended = false;
  while (!fs::exists(waits) && !(b_ended = exited(b, b_status))) pause_briefly();
  write_file(release(), "");
  Outcome first = wait_for(a, a_err);
  EXPECT_EQ(first.status, 0) << first.err;
  if (b_ended) {
    close(b_err);
    ADD_FAILURE() << "the second run did not wait for the first";
  } else {
    Outcome second = wait_for(b, b_err);
    EXPECT_EQ(second.status, 0) << second.err;
  }
  EXPECT_TRUE(pair_in_place() == pairs_["b"]) << "the pair in place is mixed or not the last run's";
  EXPECT_TRUE(leftovers(dir_).empty()) << leftovers(dir_).front();
}

TEST_F(ConcurrentRuns, ALockNotTakenWithinTenSecondsEndsTheRunWithTheFilesAsTheyAre) {
  int a_err = -1;
  pid_t a = start_held_run(a_err);
  ASSERT_GT(a, 0);
  // Run a has put its index in place and holds the lock.
  auto held = pair_in_place();
  ASSERT_EQ(held.first, pairs_["a"].first);
  time_t began = time(nullptr);
  Outcome second = run_in(dir_, args("b"));
  EXPECT_GE(time(nullptr) - began, 9);
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, "Can't lock file .same.ind.lock.\n" + kUsage);
  EXPECT_TRUE(pair_in_place() == held) << "the second run changed a file";
  // The held run's lock file, its transcript's temporary and its old index
  // (kept under a temporary's name until the pair is in place); none of the
  // second run's.
  EXPECT_EQ(leftovers(dir_).size(), 3u);
  write_file(release(), "");
  Outcome first = wait_for(a, a_err);
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_TRUE(pair_in_place() == pairs_["a"]);
  EXPECT_TRUE(leftovers(dir_).empty()) << leftovers(dir_).front();
}

// ---------------------------------------------------------------------------
// A signal right as a temporary is created, before the run could note it.

TEST(Interruption, ASignalAtTheCreationOfATemporaryRemovesIt) {
  fs::path dir = make_folder("created");
  fs::path counts_file = dir.string() + ".counts";
  fs::copy_file(kExamples / "book.idx", dir / "book.idx");
  write_file(dir / "book.ind", kOldIndex);
  write_file(dir / "book.ilg", kOldTranscript);
  FolderState before = state_of(dir);
  Launch launch;
  add_shim(launch);
  launch.env.push_back("IDXSORT_FAULT_COUNTS=" + counts_file.string());
  ASSERT_EQ(run_in(dir, {"-q", "book"}, launch).status, 0);
  std::string counts = read_file(counts_file);
  long temporaries = std::stol(counts.substr(counts.find("temporary ") + 10));
  ASSERT_EQ(temporaries, 2) << "the index and the transcript";
  for (long n = 1; n <= temporaries; ++n) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      restore(dir, before);
      Launch signalled = launch;
      signalled.env.push_back("IDXSORT_SIGNAL_AT_TEMPORARY=" + std::to_string(n) + ":" + std::to_string(sig));
      Outcome o = run_in(dir, {"-q", "book"}, signalled);
      EXPECT_EQ(o.status, 128 + sig) << strsignal(sig) << " at temporary " << n << ": " << o.err;
      FolderState now = state_of(dir);
      EXPECT_TRUE(now == before) << strsignal(sig) << " at temporary " << n << ":" << difference(before, now);
    }
  }
  fs::remove_all(dir);
  fs::remove(counts_file);
}

}  // namespace
}  // namespace idxsort_test
