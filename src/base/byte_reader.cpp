#include "base/byte_reader.h"

namespace idxsort {

ByteReader::ByteReader(std::string_view data) : pos_(data.data()), end_(data.data() + data.size()) {}

ByteReader::ByteReader(std::FILE* file, size_t block_size)
    : file_(file), block_size_(block_size), block_(new char[block_size]) {
  pos_ = end_ = block_.get();
}

bool ByteReader::refill() {
  if (!file_ || failed_) return false;
  size_t n = std::fread(block_.get(), 1, block_size_, file_);
  pos_ = block_.get();
  end_ = pos_ + n;
  // The error shows after any block, also a short one: a later read may
  // succeed again and must not be taken for the rest of the file.
  if (std::ferror(file_)) {
    failed_ = true;
    end_ = pos_;
    if (on_error_) on_error_();
    return false;
  }
  return n > 0;
}

// A carriage return was read: it disappears when a line feed follows.
int ByteReader::after_carriage_return() {
  if (pos_ == end_ && !refill()) return '\r';
  if (*pos_ == '\n') {
    ++pos_;
    return '\n';
  }
  return '\r';
}

}  // namespace idxsort
