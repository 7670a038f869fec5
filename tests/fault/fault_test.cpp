// Fault injection: small runs are repeated with one file operation made to
// fail, every read, write, close and rename of the run in turn. Each run
// must either end well, with exactly the files of a run without faults, or
// fail with status 1 and a message, leaving every file of the folder as it
// was: no file changed, none created, no temporary left.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sstream>

#include "fault/folder.h"

namespace idxsort_test {
namespace {

const std::string kUsage = "Usage: idxsort [-ilLqrc] [-s sty] [-o ind] [-t log] [-p no] [idx0 idx1 ...]\n";

struct Scenario {
  const char* name;
  std::vector<std::string> args;  // after the program name
  std::string stdin_file;         // a name in the folder, or empty
  bool previous_outputs;          // old .ind and .ilg files lie in the folder
};

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

struct Counts {
  long read = 0, write = 0, close = 0, rename = 0;
};

// The environment of a run with the shim preloaded, and `settings` of it.
std::vector<std::string> with_shim(std::vector<std::string> settings) {
  settings.push_back(std::string("LD_PRELOAD=") + IDXSORT_FAULT_SHIM);
  // The sanitizer's runtime must come first among the libraries; with the
  // shim preloaded it cannot, which is harmless here.
  const char* asan = getenv("ASAN_OPTIONS");
  settings.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  return settings;
}

Outcome run(const fs::path& dir, const Scenario& s, const std::string& fault, const fs::path& counts_file) {
  std::vector<std::string> args = {"idxsort"};
  args.insert(args.end(), s.args.begin(), s.args.end());
  std::vector<std::string> env = with_shim({"IDXSORT_FAULT=" + fault, "IDXSORT_FAULT_COUNTS=" + counts_file.string()});
  int err_fd = -1;
  pid_t pid = start(args, dir, s.stdin_file.empty() ? "" : (dir / s.stdin_file).string(), env, err_fd);
  return wait_for(pid, err_fd);
}

Counts read_counts(const fs::path& file) {
  Counts c;
  std::istringstream in(read_file(file));
  std::string word;
  in >> word >> c.read >> word >> c.write >> word >> c.close >> word >> c.rename;
  return c;
}

class FaultInjection : public testing::TestWithParam<Scenario> {};

TEST_P(FaultInjection, EveryFailedCallLeavesTheFilesAsTheyWere) {
  const Scenario& s = GetParam();
  fs::path dir = make_folder("fault");
  fs::path counts_file = dir.string() + ".counts";
  fs::path examples = IDXSORT_EXAMPLES;
  fs::copy_file(examples / "book.idx", dir / "book.idx");
  fs::copy_file(examples / "book.log", dir / "book.log");
  fs::copy_file(examples / "faults.idx", dir / "faults.idx");
  fs::copy_file(examples / "letter-headings.ist", dir / "headings.ist");
  if (s.previous_outputs) {
    write_file(dir / "book.ind", "the previous index\n");
    write_file(dir / "book.ilg", "the previous transcript\n");
    write_file(dir / "out.ind", "the previous index\n");
    write_file(dir / "out.ilg", "the previous transcript\n");
  }
  FolderState before = state_of(dir);

  // A run without faults gives the files a good run leaves, and the counts.
  Outcome clean = run(dir, s, "none", counts_file);
  ASSERT_EQ(clean.status, 0) << clean.err;
  FolderState after = state_of(dir);
  ASSERT_NE(after, before);
  Counts counts = read_counts(counts_file);
  ASSERT_GT(counts.read, 0);
  ASSERT_GT(counts.write, 0);
  ASSERT_GT(counts.rename, 0);

  struct Kind {
    const char* name;
    long count;
    bool always_fatal;  // every failure of this kind must end the run
  };
  // A failed close of a file that has been read loses nothing; every other
  // failure must end the run.
  for (Kind kind : {Kind{"read", counts.read, true}, Kind{"write", counts.write, true},
                    Kind{"close", counts.close, false}, Kind{"rename", counts.rename, true}}) {
    int failed_runs = 0;
    for (long n = 1; n <= kind.count; ++n) {
      std::string fault = std::string(kind.name) + ":" + std::to_string(n);
      restore(dir, before);
      Outcome o = run(dir, s, fault, counts_file);
      FolderState now = state_of(dir);
      if (o.status == 0) {
        EXPECT_FALSE(kind.always_fatal) << fault << " went unnoticed";
        EXPECT_EQ(now, after) << fault << ":" << difference(after, now);
        continue;
      }
      ++failed_runs;
      EXPECT_EQ(o.status, 1) << fault;
      EXPECT_GT(o.err.size(), kUsage.size()) << fault << ": no message";
      EXPECT_TRUE(o.err.size() >= kUsage.size() &&
                  o.err.compare(o.err.size() - kUsage.size(), kUsage.size(), kUsage) == 0)
          << fault << ": " << o.err;
      EXPECT_EQ(now, before) << fault << ":" << difference(before, now) << "\n" << o.err;
    }
    if (std::string(kind.name) == "close") {
      EXPECT_GT(failed_runs, 0) << "a failed close of an output went unnoticed";
    }
  }
  fs::remove_all(dir);
  fs::remove(counts_file);
}

// Runs the program in `dir` with standard input from `input` and standard
// error into err.txt, after closing the standard descriptors in `closed`.
// A `memory_limit` other than 0 bounds the program's address space; an
// `output_fd` is standard output.
int run_with_closed(const fs::path& dir, std::vector<std::string> args, std::vector<int> closed,
                    const std::string& input = "/dev/null", rlim_t memory_limit = 0, int output_fd = -1) {
  // Everything the child needs is made beforehand: under a memory limit it
  // could not allocate.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string err_file = (dir / "err.txt").string();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = open(input.c_str(), O_RDONLY);
    dup2(in, 0);
    close(in);
    int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    if (output_fd >= 0) dup2(output_fd, 1);
    for (int fd : closed) close(fd);
    if (memory_limit) {
      struct rlimit limit = {memory_limit, memory_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execv(IDXSORT_BINARY, argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(ClosedDescriptors, NoFileTakesTheNumberOfAClosedStandardDescriptor) {
  fs::path dir = make_folder("closed");
  fs::copy_file(fs::path(IDXSORT_EXAMPLES) / "book.idx", dir / "book.idx");
  struct Row {
    std::vector<int> closed;
    std::vector<std::string> args;
  };
  // Progress texts for a standard error that was closed, or the index read
  // through a standard input that was closed (empty, like /dev/null), must
  // not land in the index or the transcript.
  for (const Row& row : {Row{{1, 2}, {"idxsort", "book"}}, Row{{0}, {"idxsort", "-i", "book"}},
                         Row{{0, 1, 2}, {"idxsort", "-i", "book"}}}) {
    ASSERT_EQ(run_with_closed(dir, row.args, {}), 0);
    std::string index = read_file(dir / "book.ind");
    std::string transcript = read_file(dir / "book.ilg");
    ASSERT_FALSE(index.empty());
    fs::remove(dir / "book.ind");
    fs::remove(dir / "book.ilg");
    EXPECT_EQ(run_with_closed(dir, row.args, row.closed), 0) << row.closed.size();
    EXPECT_EQ(read_file(dir / "book.ind"), index) << row.closed.size();
    EXPECT_EQ(read_file(dir / "book.ilg"), transcript) << row.closed.size();
  }
  // An index to be written to a standard output that was closed is a failed
  // write.
  EXPECT_EQ(run_with_closed(dir, {"idxsort", "-q", "-t", "t.ilg"}, {1}, "book.idx"), 1);
  EXPECT_EQ(read_file(dir / "err.txt"), "Error writing output file stdout.\n" + kUsage);
  EXPECT_FALSE(fs::exists(dir / "t.ilg"));
  fs::remove_all(dir);
}

TEST(ClosedPipe, AnIndexForAClosedPipeFailsAndKeepsTheOldTranscript) {
  fs::path dir = make_folder("pipe");
  fs::copy_file(fs::path(IDXSORT_EXAMPLES) / "book.idx", dir / "book.idx");
  write_file(dir / "t.ilg", "the previous transcript\n");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads the index
  EXPECT_EQ(run_with_closed(dir, {"idxsort", "-q", "-t", "t.ilg"}, {}, (dir / "book.idx").string(), 0, fds[1]), 1);
  close(fds[1]);
  EXPECT_EQ(read_file(dir / "err.txt"), "Error writing output file stdout.\n" + kUsage);
  FolderState now = state_of(dir);
  EXPECT_EQ(now.size(), 3u) << difference({}, now);  // book.idx, err.txt, t.ilg
  EXPECT_EQ(now["t.ilg"], "the previous transcript\n");
  fs::remove_all(dir);
}

// Another program truncates the index file while the run reads it: the run
// fails with the read error and leaves the previous files as they were,
// whether the file keeps a part of its last page or loses pages.
TEST(ShrinkingFile, AnIndexTruncatedWhileReadFailsAndKeepsThePreviousFiles) {
  std::string index;
  for (int i = 0; i < 20000; ++i)
    index += "\\indexentry{key" + std::to_string(i % 700) + "}{" + std::to_string(i) + "}\n";
  for (size_t kept : {size_t{100}, index.size() / 2, index.size() - 1}) {
    fs::path dir = make_folder("shrinking");
    write_file(dir / "big.idx", index);
    write_file(dir / "big.ind", "the previous index\n");
    write_file(dir / "big.ilg", "the previous transcript\n");
    std::vector<std::string> env = with_shim({"IDXSORT_TRUNCATE_MAPPED=" + std::to_string(kept)});
    int err_fd = -1;
    pid_t pid = start({"idxsort", "-q", "big"}, dir, "", env, err_fd);
    Outcome o = wait_for(pid, err_fd);
    EXPECT_EQ(o.status, 1) << kept;
    EXPECT_EQ(o.err, "Error reading big.idx.\n" + kUsage) << kept;
    FolderState now = state_of(dir);
    EXPECT_EQ(now.size(), 3u) << kept << difference({}, now);
    EXPECT_EQ(now["big.ind"], "the previous index\n") << kept;
    EXPECT_EQ(now["big.ilg"], "the previous transcript\n") << kept;
    EXPECT_EQ(now["big.idx"].size(), kept);
    fs::remove_all(dir);
  }
}

#ifndef IDXSORT_SANITIZED  // the sanitizer's runtime needs a vast address space
TEST(MemoryRunningOut, LeavesThePreviousFilesAsTheyWere) {
  fs::path dir = make_folder("memory");
  std::string index;
  for (int i = 0; i < 300000; ++i)
    index += "\\indexentry{key" + std::to_string(i * 7919L % 300007) + "}{" + std::to_string(i % 999 + 1) + "}\n";
  write_file(dir / "big.idx", index);
  write_file(dir / "big.ind", "the previous index\n");
  write_file(dir / "big.ilg", "the previous transcript\n");
  FolderState before = state_of(dir);
  before.erase("err.txt");
  // Room for the program's own image and 16 MiB more: too little for the
  // entries of this index.
  size_t limit = static_cast<size_t>(fs::file_size(IDXSORT_BINARY)) + (16 << 20);
  EXPECT_EQ(run_with_closed(dir, {"idxsort", "-q", "big"}, {}, "/dev/null", limit), 1);
  EXPECT_EQ(read_file(dir / "err.txt"), "Not enough core...abort.\n" + kUsage);
  FolderState now = state_of(dir);
  now.erase("err.txt");
  EXPECT_EQ(now.size(), before.size()) << difference(before, now);
  EXPECT_TRUE(now == before) << difference(before, now);
  fs::remove_all(dir);
}
#endif

const Scenario kScenarios[] = {
    // Two index files, a style file and the log; the old index and
    // transcript are replaced.
    {"files_style_and_log", {"-q", "-s", "headings.ist", "-p", "odd", "book", "faults"}, "", true},
    // New files: a failed run creates none.
    {"new_outputs", {"-q", "book"}, "", false},
    // A named file and standard input, into named outputs.
    {"stdin_into_named_outputs", {"-q", "-i", "-o", "out.ind", "-t", "out.ilg", "faults.idx"}, "book.idx", true},
};

std::string scenario_name(const testing::TestParamInfo<Scenario>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Runs, FaultInjection, testing::ValuesIn(kScenarios), scenario_name);

}  // namespace
}  // namespace idxsort_test
