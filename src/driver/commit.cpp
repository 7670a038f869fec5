#include "driver/commit.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>

#include "base/diagnostics.h"
#include "base/message_format.h"
#include "driver/paths.h"
#include "driver/temporaries.h"

namespace idxsort {

namespace {

constexpr auto kLockWait = std::chrono::seconds(10);

// A lock held on a lock file until the holder ends, which then removes
// the file. The file is opened without following a link (it lies beside
// the output, maybe in a folder open to everyone) and must be a plain file.
// A lock file is only removed by the run holding it, so a run that gets
// the lock of a file no longer under the name has lost a race with that
// removal and starts again on the name.
class CommitLock {
 public:
  explicit CommitLock(const std::string& path) : path_(path) {
    auto deadline = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
      struct stat st;
      if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) failed();
      while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) failed();
        if (std::chrono::steady_clock::now() >= deadline) failed();
        struct timespec pause = {0, 10'000'000};  // 10 ms
        nanosleep(&pause, nullptr);
      }
      struct stat named;
      if (lstat(path.c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino) return;
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~CommitLock() {
    unlink(path_.c_str());
    ::close(fd_);  // which releases the lock
  }
  CommitLock(const CommitLock&) = delete;
  CommitLock& operator=(const CommitLock&) = delete;

 private:
  [[noreturn]] void failed() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    fatal_error(format_message("Can't lock file %s.\n", {path_}));
  }

  std::string path_;
  int fd_ = -1;
};

// The message of a file that could not be put in place (or back).
std::string not_committed(const OutputFile& file, const char* kind, const std::string& name) {
  if (!file.previous_contents().empty())
    return format_message("Error writing %s file %s (previous contents kept in %s).\n",
                          {kind, name, file.previous_contents()});
  return format_message("Error writing %s file %s.\n", {kind, name});
}

}  // namespace

std::string lock_file_of(const std::string& target) {
  std::string path;
  if (target.find('/') != std::string::npos) {
    std::string folder = folder_of(target);
    if (folder != "/") path.append(folder);
    path.push_back('/');
  }
  path.push_back('.');
  path.append(last_component(target));
  path.append(".lock");
  return path;
}

void commit_outputs(OutputFile& output, const std::string& output_name, OutputFile* transcript,
                    const std::string& transcript_name) {
  // The lock is waited for before interruptions are held back, so that a
  // run stopped while it waits ends at once, its temporaries removed.
  const OutputFile* renamed = output.replaces_by_rename()                      ? &output
                              : transcript && transcript->replaces_by_rename() ? transcript
                                                                               : nullptr;
  std::optional<CommitLock> lock;
  if (renamed) lock.emplace(lock_file_of(renamed->target()));
  SignalHold hold;
  if (!output.commit()) fatal_error(not_committed(output, "output", output_name));
  if (transcript && !transcript->commit()) {
    std::string message = not_committed(*transcript, "transcript", transcript_name);
    // An output that cannot be put back is named too, with its old contents.
    if (!output.roll_back()) message += not_committed(output, "output", output_name);
    fatal_error(message);
  }
  output.keep();
  if (transcript) transcript->keep();
}

}  // namespace idxsort
