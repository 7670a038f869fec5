// End-to-end golden cases. Every folder under cases/ is one run of the
// program:
//
//   cmd      the arguments, one line; words are split at blanks, and 'quoted'
//            or "quoted" words keep their blanks ('' is an empty argument)
//   in/      files copied into an empty working folder before the run
//            (a symbolic link to a file outside in/ is copied as that
//            file; a link within in/, or a dangling one, as a link)
//   setup    a shell script run in the working folder after in/ is copied
//            (to make inputs too large to keep, links, modes ...)
//   stdin    standard input (empty when absent)
//   stdin-file  a name in the working folder, one line: standard input is
//            that file itself, opened for reading, instead of a pipe
//   env      NAME=VALUE lines set in the environment (INDEXSTYLE is unset
//            unless a case sets it)
//   out/     files that must exist afterwards, with exactly this content
//   absent   names, one a line, that must not exist afterwards
//   stdout   expected standard output (empty when absent)
//   stderr   expected standard error (empty when absent)
//   stderr-to   one word: standard error is not a pipe to the runner but
//            "full" (/dev/full: every write fails) or "closed" (closed at
//            start); then nothing of it is checked and `stderr` is absent
//   status   expected exit status (0 when absent)
//
// Besides, no file whose name begins with "." may be left in the working
// folder unless in/ holds it: a run never leaves a temporary behind.
//
// A new case is a new folder.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n')) ++i;
    if (i >= line.size()) break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\n') {
      if (line[i] == '\'' || line[i] == '"') {
        char q = line[i++];
        while (i < line.size() && line[i] != q) word.push_back(line[i++]);
        ++i;
      } else {
        word.push_back(line[i++]);
      }
    }
    words.push_back(word);
  }
  return words;
}

// Renders control characters visibly so that a mismatch is readable.
std::string visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\n')
      out += "\\n\n";
    else if (c == '\t')
      out += "\\t";
    else if (c < 32 || c >= 127) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

struct Result {
  std::string out, err;
  int status = -1;
};

// What standard error of the run is: a pipe to the runner, or one of the
// places of `stderr-to`.
enum class ErrorStream { kPipe, kFull, kClosed };

ErrorStream error_stream_of(const std::string& word) {
  const std::pair<const char*, ErrorStream> places[] = {{"full", ErrorStream::kFull}, {"closed", ErrorStream::kClosed}};
  for (const auto& [name, place] : places)
    if (word == name) return place;
  ADD_FAILURE() << "stderr-to names no place: " << word;
  return ErrorStream::kPipe;
}

// Writes `data` to `fd` on a thread of its own while the outputs are read.
// When `stdin_file` is not empty, standard input is that file instead.
Result run_program(const std::vector<std::string>& args, const fs::path& cwd, const std::string& input,
                   const std::vector<std::pair<std::string, std::string>>& env, const fs::path& stdin_file,
                   ErrorStream error_stream) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    if (stdin_file.empty()) {
      dup2(in_pipe[0], 0);
    } else {
      int fd = open(stdin_file.c_str(), O_RDONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 0);
      close(fd);
    }
    dup2(out_pipe[1], 1);
    if (error_stream == ErrorStream::kPipe) {
      dup2(err_pipe[1], 2);
    } else if (error_stream == ErrorStream::kFull) {
      int fd = open("/dev/full", O_WRONLY);
      if (fd < 0) _exit(126);
      dup2(fd, 2);
      close(fd);
    } else {
      close(2);
    }
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    unsetenv("INDEXSTYLE");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(IDXSORT_BINARY, argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  std::thread feeder([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in_pipe[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(in_pipe[1]);
  });
  Result r;
  std::thread err_reader([&] {
    char buf[65536];
    ssize_t n;
    while ((n = read(err_pipe[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
  });
  char buf[65536];
  ssize_t n;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  err_reader.join();
  feeder.join();
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

std::vector<std::string> case_names() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(IDXSORT_CASES))
    if (entry.is_directory()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Copies the case's in/ folder into the working folder (see the header).
void copy_inputs(const fs::path& in, const fs::path& work) {
  for (auto it = fs::recursive_directory_iterator(in); it != fs::recursive_directory_iterator(); ++it) {
    fs::path to = work / it->path().lexically_relative(in);
    if (it->is_symlink()) {
      fs::path text = fs::read_symlink(it->path());
      bool inside = text.is_relative() && text.string().find("..") == std::string::npos;
      if (inside || !fs::exists(it->path())) {
        fs::create_symlink(text, to);
        continue;
      }
    }
    if (fs::is_directory(it->path()))
      fs::create_directories(to);
    else
      fs::copy_file(it->path(), to);
  }
}

class GoldenCase : public testing::TestWithParam<std::string> {};

TEST_P(GoldenCase, Matches) {
  fs::path dir = fs::path(IDXSORT_CASES) / GetParam();
  ASSERT_TRUE(path_exists(dir / "cmd")) << "case without cmd file";

  char tmpl[] = "/tmp/idxsort-e2e-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path work = tmpl;
  if (path_exists(dir / "in")) copy_inputs(dir / "in", work);
  if (path_exists(dir / "setup")) {
    std::string command = "cd '" + work.string() + "' && /bin/sh '" + (dir / "setup").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << "setup failed";
  }

  std::vector<std::string> args = {"idxsort"};
  for (auto& w : split_words(read_file(dir / "cmd"))) args.push_back(w);
  std::vector<std::pair<std::string, std::string>> env;
  if (path_exists(dir / "env")) {
    std::istringstream lines(read_file(dir / "env"));
    std::string line;
    while (std::getline(lines, line)) {
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      env.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
  }
  std::string input = path_exists(dir / "stdin") ? read_file(dir / "stdin") : "";

  fs::path stdin_file;
  if (path_exists(dir / "stdin-file")) {
    std::string name = read_file(dir / "stdin-file");
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.pop_back();
    stdin_file = work / name;
  }

  ErrorStream error_stream = ErrorStream::kPipe;
  if (path_exists(dir / "stderr-to")) {
    ASSERT_FALSE(path_exists(dir / "stderr")) << "stderr is not checked with stderr-to";
    std::string word = read_file(dir / "stderr-to");
    while (!word.empty() && (word.back() == '\n' || word.back() == ' ')) word.pop_back();
    error_stream = error_stream_of(word);
  }

  Result r = run_program(args, work, input, env, stdin_file, error_stream);

  int expected_status = path_exists(dir / "status") ? std::atoi(read_file(dir / "status").c_str()) : 0;
  EXPECT_EQ(r.status, expected_status);
  EXPECT_EQ(visible(r.out), visible(path_exists(dir / "stdout") ? read_file(dir / "stdout") : "")) << "standard output";
  EXPECT_EQ(visible(r.err), visible(path_exists(dir / "stderr") ? read_file(dir / "stderr") : "")) << "standard error";
  if (path_exists(dir / "out")) {
    for (const auto& entry : fs::recursive_directory_iterator(dir / "out")) {
      if (!entry.is_regular_file()) continue;
      fs::path rel = fs::relative(entry.path(), dir / "out");
      if (!path_exists(work / rel)) {
        ADD_FAILURE() << rel << " was not written";
        continue;
      }
      EXPECT_EQ(visible(read_file(work / rel)), visible(read_file(entry.path()))) << rel;
    }
  }
  // No run leaves a hidden file behind (a temporary it was writing).
  for (const auto& entry : fs::directory_iterator(work)) {
    std::string name = entry.path().filename().string();
    if (name[0] == '.' && !path_exists(dir / "in" / name)) ADD_FAILURE() << name << " was left behind";
  }
  if (path_exists(dir / "absent")) {
    std::istringstream lines(read_file(dir / "absent"));
    std::string name;
    while (std::getline(lines, name)) {
      if (name.empty()) continue;
      EXPECT_FALSE(path_exists(work / name)) << name << " must not exist";
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
  std::string name;
  for (char c : info.param) name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenCase, testing::ValuesIn(case_names()), test_name);

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
