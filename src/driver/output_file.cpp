#include "driver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
}

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path) {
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

  std::string target = follow_links(path);
  std::string folder = folder_of(target);
  std::string name = (folder == "/" ? "" : folder) + "/." + last_component(target) + ".XXXXXX";
  std::vector<char> temporary(name.begin(), name.end());
  temporary.push_back('\0');
  int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    if (!exists) return nullptr;
    // The folder takes no new file: the file is written in place.
    fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(fd, true));
  }
  std::unique_ptr<OutputFile> file(new OutputFile(fd, true));
  file->target_ = target;
  file->temporary_ = temporary.data();
  file->slot_ = register_temporary(file->temporary_);
  if (exists) {
    // The owner too, where the run may give it (it may not, unless it is
    // the superuser's); then the bits, which a change of owner may clear.
    [[maybe_unused]] int owner_kept = fchown(fd, st.st_uid, st.st_gid);
    fchmod(fd, st.st_mode & 07777);
  } else {
    fchmod(fd, 0666 & ~current_umask());
  }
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

void OutputFile::roll_back() {
  if (!committed_) return;
  if (undo_ == Undo::kExchangeBack) {
    if (exchange_names(temporary_, target_)) drop_temporary();
  } else if (undo_ == Undo::kRemove) {
    unlink(target_.c_str());
  }
  undo_ = Undo::kNone;
}

void OutputFile::keep() {
  if (!committed_) return;
  if (undo_ == Undo::kExchangeBack) drop_temporary();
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
