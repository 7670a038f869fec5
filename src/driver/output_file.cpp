#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "driver/paths.h"
#include "driver/temporaries.h"

namespace idxsort {

namespace {

constexpr size_t kBufferSize = 1 << 16;

mode_t current_umask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Exchanges the names `a` and `b` atomically; false (errno set) when it
// failed or the system cannot do it.
bool exchange_names(const std::string& a, const std::string& b) {
#ifdef RENAME_EXCHANGE
  return renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)a;
  (void)b;
  errno = EINVAL;
  return false;
#endif
}

// Makes the file of `to` a copy of the file of `from`, both read and written
// from their start; the file of `to` ends where the copy ends. False when a
// read or write failed, the copy then being cut where it failed.
bool copy_file_contents(int from, int to) {
  if (lseek(from, 0, SEEK_SET) != 0 || lseek(to, 0, SEEK_SET) != 0) return false;
  std::vector<char> block(kBufferSize);
  off_t copied = 0;
  for (;;) {
    ssize_t n = ::read(from, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(to, block.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    copied += n;
  }
  return ftruncate(to, copied) == 0;
}

}  // namespace

OutputFile::OutputFile(int fd, bool owned) : fd_(fd), owned_(owned), buffer_(new char[kBufferSize]), stream_(this) {
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

OutputFile::~OutputFile() {
  close();
  if (!committed_)
    drop_temporary();
  else
    keep();
  for (int fd : {replace_fd_, contents_fd_, previous_fd_})
    if (fd >= 0) ::close(fd);
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path) {
  bool refused = false;
  std::string target = follow_links(path, &refused);
  if (refused) return nullptr;
  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  // Devices, FIFOs and anything else that is not a plain file are written
  // directly, as is a folder (which then fails to open).
  if (exists && !S_ISREG(st.st_mode)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(fd, true));
  }
  // An existing file that may not be written is not replaced either.
  if (exists && access(path.c_str(), W_OK) != 0) return nullptr;

  // The file owns its temporaries from the moment they exist.
  std::unique_ptr<OutputFile> file(new OutputFile(-1, true));
  file->target_ = target;
  std::string folder = folder_of(target);
  std::string temporary = (folder == "/" ? "" : folder) + "/." + last_component(target) + ".XXXXXX";
  int fd = create_temporary(temporary, file->slot_);
  if (fd < 0) {
    // The folder takes no new file: the file is replaced by copying.
    return exists ? create_copied(std::move(file), st) : nullptr;
  }
  file->fd_ = fd;
  file->temporary_ = temporary;
  if (exists) {
    // The owner too, where the run may give it (it may not, unless it is
    // the superuser's); then the bits, which a change of owner may clear.
    [[maybe_unused]] int owner_kept = fchown(fd, st.st_uid, st.st_gid);
    fchmod(fd, st.st_mode & 0777);
  } else {
    fchmod(fd, 0666 & ~current_umask());
  }
  return file;
}

// The file stays where it is; the new contents, and at commit the previous
// ones, wait in temporaries elsewhere, readable by the run's user alone.
std::unique_ptr<OutputFile> OutputFile::create_copied(std::unique_ptr<OutputFile> file, const struct stat& st) {
  file->replace_fd_ = ::open(file->target_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat opened;
  if (file->replace_fd_ < 0 || fstat(file->replace_fd_, &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino)
    return nullptr;
  file->previous_mode_ = st.st_mode & 07777;
  const char* tmpdir = std::getenv("TMPDIR");
  std::string folder = tmpdir && *tmpdir ? tmpdir : "/tmp";
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string name = (folder == "/" ? "" : folder) + "/." + last_component(file->target_);
  std::string temporary = name + ".XXXXXX";
  int fd = create_temporary(temporary, file->slot_);
  if (fd < 0) return nullptr;
  file->fd_ = fd;
  file->temporary_ = temporary;
  std::string previous = name + ".previous.XXXXXX";
  file->previous_fd_ = create_temporary(previous, file->previous_slot_);
  if (file->previous_fd_ < 0) return nullptr;
  file->previous_ = previous;
  file->contents_fd_ = ::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (file->contents_fd_ < 0) return nullptr;
  return file;
}

std::unique_ptr<OutputFile> OutputFile::standard_output() {
  return std::unique_ptr<OutputFile>(new OutputFile(STDOUT_FILENO, false));
}

bool OutputFile::write_all(const char* data, size_t size) {
  while (size > 0 && !failed_) {
    ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      failed_ = true;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return !failed_;
}

bool OutputFile::flush() {
  if (fd_ < 0) return !failed_;
  write_all(pbase(), static_cast<size_t>(pptr() - pbase()));
  setp(buffer_.get(), buffer_.get() + kBufferSize);
  return !failed_;
}

bool OutputFile::close() {
  if (fd_ < 0) return !failed_;
  flush();
  if (owned_ && ::close(fd_) != 0) failed_ = true;
  fd_ = -1;
  return !failed_;
}

void OutputFile::drop_temporary() {
  if (!previous_.empty()) {
    unlink(previous_.c_str());
    forget_temporary(previous_slot_);
    previous_slot_ = -1;
    previous_.clear();
  }
  if (temporary_.empty()) return;
  unlink(temporary_.c_str());
  forget_temporary(slot_);
  slot_ = -1;
  temporary_.clear();
}

bool OutputFile::commit() {
  if (committed_) return true;
  if (temporary_.empty()) {
    committed_ = true;
    return true;
  }
  if (replace_fd_ >= 0) return commit_copy();
  if (exchange_names(temporary_, target_)) {
    undo_ = Undo::kExchangeBack;  // the previous file now has the temporary's name
  } else if (errno == ENOENT || errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // No file to exchange with, or no exchange on this system: a plain
    // rename, which only a new file can undo.
    struct stat st;
    bool existed = lstat(target_.c_str(), &st) == 0;
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
      drop_temporary();
      return false;
    }
    forget_temporary(slot_);
    slot_ = -1;
    temporary_.clear();
    undo_ = existed ? Undo::kNone : Undo::kRemove;
  } else {
    drop_temporary();
    return false;
  }
  committed_ = true;
  return true;
}

bool OutputFile::commit_copy() {
  // The previous contents are saved first: nothing has changed if that fails.
  if (!copy_file_contents(replace_fd_, previous_fd_)) {
    drop_temporary();
    return false;
  }
  if (!copy_file_contents(contents_fd_, replace_fd_)) {
    copy_previous_back();
    drop_temporary();  // the saved contents stay when they could not be put back
    return false;
  }
  // The file is replaced: it keeps its permission bits, not the set-id ones.
  if (previous_mode_ & 07000) fchmod(replace_fd_, previous_mode_ & 0777);
  undo_ = Undo::kCopyBack;
  committed_ = true;
  return true;
}

// Copies the saved contents back over the file; when that fails too, they
// stay for good in their temporary, which previous_contents() names.
bool OutputFile::copy_previous_back() {
  if (copy_file_contents(previous_fd_, replace_fd_)) {
    if (previous_mode_ & 07000) fchmod(replace_fd_, previous_mode_);
    return true;
  }
  kept_previous_ = previous_;
  forget_temporary(previous_slot_);
  previous_slot_ = -1;
  previous_.clear();
  return false;
}

bool OutputFile::roll_back() {
  if (!committed_) return true;
  bool restored = true;
  if (undo_ == Undo::kExchangeBack) {
    if (exchange_names(temporary_, target_)) drop_temporary();
  } else if (undo_ == Undo::kRemove) {
    unlink(target_.c_str());
  } else if (undo_ == Undo::kCopyBack) {
    restored = copy_previous_back();
    drop_temporary();
  }
  undo_ = Undo::kNone;
  return restored;
}

void OutputFile::keep() {
  if (!committed_) return;
  if (undo_ == Undo::kExchangeBack || undo_ == Undo::kCopyBack) drop_temporary();
  undo_ = Undo::kNone;
}

OutputFile::int_type OutputFile::overflow(int_type c) {
  if (!flush()) return traits_type::eof();
  if (c != traits_type::eof()) {
    *pptr() = static_cast<char>(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize OutputFile::xsputn(const char* s, std::streamsize n) {
  size_t size = static_cast<size_t>(n);
  size_t room = static_cast<size_t>(epptr() - pptr());
  if (size <= room) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(size));
    return n;
  }
  if (!flush()) return 0;
  if (size >= kBufferSize) return write_all(s, size) ? n : 0;
  std::memcpy(pptr(), s, size);
  pbump(static_cast<int>(size));
  return n;
}

int OutputFile::sync() { return flush() ? 0 : -1; }

}  // namespace idxsort
