#include "base/byte_reader.h"

#include <algorithm>

namespace idxsort {

ByteReader::ByteReader(std::string_view data) : pos_(data.data()), end_(data.data() + data.size()) {
  skip_byte_order_mark();
  at_start_ = false;
}

// The block holds at least a byte-order mark, which the first read takes
// whole.
ByteReader::ByteReader(std::FILE* file, size_t block_size)
    : file_(file), block_size_(block_size), block_(new char[std::max(block_size, kByteOrderMark.size())]) {
  pos_ = end_ = block_.get();
}

void ByteReader::skip_byte_order_mark() {
  if (buffered().starts_with(kByteOrderMark)) skip(kByteOrderMark.size());
}

bool ByteReader::refill() {
  if (!file_ || failed_) return false;
  size_t wanted = at_start_ ? std::max(block_size_, kByteOrderMark.size()) : block_size_;
  size_t n = std::fread(block_.get(), 1, wanted, file_);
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
  if (at_start_) {
    at_start_ = false;
    skip_byte_order_mark();
    // A block that held the mark alone: the text begins in the next one.
    if (pos_ == end_ && n > 0) return refill();
  }
  return pos_ != end_;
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
