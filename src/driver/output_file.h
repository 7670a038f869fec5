// A buffered output stream on a file descriptor that remembers whether any
// write failed, so that a full disk or a closed pipe is never reported as
// a written index.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace idxsort {

class OutputFile : public std::streambuf {
 public:
  // Creates or empties `path`; null when it cannot be created.
  static std::unique_ptr<OutputFile> create(const std::string& path);
  // Writes to standard output (not closed at the end).
  static std::unique_ptr<OutputFile> standard_output();

  ~OutputFile() override;

  std::ostream& stream() { return stream_; }
  // Writes out the buffer; false when any write so far has failed.
  bool flush();
  // Flushes and closes; false when any write or the close failed.
  bool close();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  OutputFile(int fd, bool owned);
  bool write_all(const char* data, size_t size);

  int fd_;
  bool owned_;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::ostream stream_;
};

}  // namespace idxsort
