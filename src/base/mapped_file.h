// A regular file read through a read-only mapping of it, so that its bytes
// are read where the system keeps them rather than copied into buffers.
//
// A mapped file that shrinks while it is read (another program truncates
// it) would end the process at the first read past its new end; so would a
// read error of the device. Instead, those pages and all after them read as
// NUL bytes, and failed() tells, so that the run ends with a read error.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace idxsort {

class MappedFile {
 public:
  // The regular file open as `fd` (which must stay open as long as the
  // mapping), read from its start, mapped whole; null when it is no regular
  // file, is empty, cannot be mapped, or while another file is mapped (one
  // at a time: the caller then reads the file).
  static std::unique_ptr<MappedFile> map(int fd);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return {data_, size_}; }
  // Whether a part of the file could not be read since it was mapped (the
  // device failed), or the file has shrunk meanwhile: some of its bytes
  // may have read as NUL bytes.
  bool failed() const;
  // Drops the pages of bytes [begin, end) from this process's memory, all
  // but one that goes on past `end`, and returns where that one begins
  // (or `begin`, if none was dropped): the `begin` of the next call. Read
  // again, they come back from the file.
  size_t release(size_t begin, size_t end) const;
  // Has the system map the pages of bytes [begin, end) now, as the first
  // reads of them would; false when a page cannot be read (the file has
  // shrunk below it), which a read of it would meet as NUL bytes.
  bool prepare(size_t begin, size_t end) const;

 private:
  MappedFile(int fd, const char* data, size_t size) : fd_(fd), data_(data), size_(size) {}
  int fd_;
  const char* data_;
  size_t size_;
};

}  // namespace idxsort
