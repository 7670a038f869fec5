#include "driver/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace idxsort {

namespace {
constexpr size_t kBufferSize = 1 << 16;
}

OutputFile::OutputFile(int fd, bool owned) : fd_(fd), owned_(owned), buffer_(new char[kBufferSize]), stream_(this) {
  setp(buffer_.get(), buffer_.get() + kBufferSize);
}

OutputFile::~OutputFile() { close(); }

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  return std::unique_ptr<OutputFile>(new OutputFile(fd, true));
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
