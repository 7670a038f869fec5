// Helpers of the fault and interruption tests: a working folder whose whole
// state (every name and its bytes) can be taken and compared, and a way to
// start the program in it.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace idxsort_test {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Every name in a folder with its content ("-> target" for a link).
using FolderState = std::map<std::string, std::string>;

inline FolderState state_of(const fs::path& dir) {
  FolderState state;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    state[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : read_file(e.path());
  }
  return state;
}

inline void restore(const fs::path& dir, const FolderState& state) {
  for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
  for (const auto& [name, content] : state) {
    if (content.rfind("-> ", 0) == 0)
      fs::create_symlink(content.substr(3), dir / name);
    else
      write_file(dir / name, content);
  }
}

// The names that differ between two states, for a readable failure.
inline std::string difference(const FolderState& a, const FolderState& b) {
  std::string out;
  for (const auto& [name, content] : a) {
    auto it = b.find(name);
    if (it == b.end())
      out += " -" + name;
    else if (it->second != content)
      out += " ~" + name;
  }
  for (const auto& [name, content] : b)
    if (!a.count(name)) out += " +" + name;
  return out;
}

inline fs::path make_folder(const char* what) {
  std::string tmpl = std::string("/tmp/idxsort-") + what + "-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) std::abort();
  return name.data();
}

// The user nobody, that a run of the superuser becomes where a test needs
// a user that permissions bind.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// How a run is started beyond its arguments and folder.
struct Launch {
  std::string stdin_file;                      // none: /dev/null
  std::vector<std::string> env;                // added to the environment
  bool as_nobody = false;                      // the run becomes nobody
  std::vector<std::pair<int, rlim_t>> limits;  // resource limits for the run
};

// Becomes nobody; false when the system does not allow it.
inline bool become_nobody() { return setgroups(0, nullptr) == 0 && setgid(kNoGroup) == 0 && setuid(kNobody) == 0; }

// Whether this test may start runs as nobody (only the superuser can).
inline bool can_run_as_nobody() {
  if (geteuid() != 0) return false;
  pid_t pid = fork();
  if (pid == 0) _exit(become_nobody() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Starts the program in `cwd` with `args` (the program name first), standard
// error into a pipe whose reading end is returned in `err_fd`. Returns the
// process id.
inline pid_t start(const std::vector<std::string>& args, const fs::path& cwd, const Launch& launch, int& err_fd) {
  int err_pipe[2];
  if (pipe(err_pipe) != 0) std::abort();
  // Everything the child needs is made beforehand: under a memory limit it
  // could not allocate.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    int in = open(launch.stdin_file.empty() ? "/dev/null" : launch.stdin_file.c_str(), O_RDONLY);
    dup2(in, 0);
    int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    unsetenv("INDEXSTYLE");
    for (const auto& e : launch.env) putenv(const_cast<char*>(e.c_str()));
    if (launch.as_nobody && !become_nobody()) _exit(125);
    for (const auto& [resource, value] : launch.limits) {
      struct rlimit limit = {value, value};
      if (setrlimit(resource, &limit) != 0) _exit(124);
    }
    execv(IDXSORT_BINARY, argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  err_fd = err_pipe[0];
  return pid;
}

// As above, with standard input from `stdin_file` and `env` added.
inline pid_t start(const std::vector<std::string>& args, const fs::path& cwd, const std::string& stdin_file,
                   const std::vector<std::string>& env, int& err_fd) {
  Launch launch;
  launch.stdin_file = stdin_file;
  launch.env = env;
  return start(args, cwd, launch, err_fd);
}

inline std::string read_all(int fd) {
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}

struct Outcome {
  int status = -1;  // the exit status, or 128 + the signal
  std::string err;
};

inline Outcome wait_for(pid_t pid, int err_fd) {
  Outcome o;
  o.err = read_all(err_fd);
  int status = 0;
  waitpid(pid, &status, 0);
  o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return o;
}

}  // namespace idxsort_test
