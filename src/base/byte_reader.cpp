#include "base/byte_reader.h"

#include <algorithm>
#include <utility>

namespace idxsort {

ByteReader::ByteReader(std::string_view data) : pos_(data.data()), end_(data.data() + data.size()) {
  skip_byte_order_mark();
  at_start_ = false;
}

ByteReader::ByteReader(std::string_view data, Continued)
    : pos_(data.data()), end_(data.data() + data.size()), at_start_(false) {}

// The block holds at least a byte-order mark, which the first read takes
// whole.
ByteReader::ByteReader(std::FILE* file, size_t block_size)
    : file_(file),
      block_size_(block_size),
      capacity_(std::max(block_size, kByteOrderMark.size())),
      block_(new char[capacity_]) {
  pos_ = end_ = block_.get();
}

ByteReader::ByteReader(const MappedFile& file, size_t block_size) : mapped_(&file), block_size_(block_size) {
  pos_ = end_ = file.bytes().data();
}

void ByteReader::skip_byte_order_mark() {
  if (buffered().starts_with(kByteOrderMark)) skip(kByteOrderMark.size());
}

void ByteReader::fail() {
  failed_ = true;
  pos_ = end_ = mapped_ ? mapped_->bytes().data() + mapped_->bytes().size() : block_.get();
  if (on_error_) on_error_();
}

// Each read asks for a block, as a reader without a window would, and the
// reads go on while a whole block still fits and the last read gave a whole
// block.
size_t ByteReader::fill(char* buffer, size_t capacity, bool& error) {
  size_t filled = 0;
  for (;;) {
    size_t wanted = at_start_ && filled == 0 ? std::max(block_size_, kByteOrderMark.size()) : block_size_;
    if (filled + wanted > capacity) return filled;
    size_t n = std::fread(buffer + filled, 1, wanted, file_);
    // The error shows after any block, also a short one: a later read may
    // succeed again and must not be taken for the rest of the file. What
    // the failed read gave is dropped.
    if (std::ferror(file_)) {
      error = true;
      return filled;
    }
    filled += n;
    if (n < wanted) return filled;  // the end, for now
  }
}

void ByteReader::read_ahead() {
  if (mapped_) {
    // The pages of the bytes taken before the current window are given
    // back here, beside the reads of that window rather than before them.
    released_ = mapped_->release(released_, window_begin_);
    size_t at = static_cast<size_t>(end_ - mapped_->bytes().data());
    prepared_end_ = std::min(mapped_->bytes().size(), at + mapped_read_size());
    prepared_ = mapped_->prepare(at, prepared_end_);
    ahead_ready_ = true;
    return;
  }
  if (!file_ || failed_ || error_pending_ || ahead_ready_) return;
  size_t capacity = std::max(window_, capacity_);
  if (ahead_capacity_ < capacity) {
    ahead_.reset();
    ahead_.reset(new char[capacity]);
    ahead_capacity_ = capacity;
  }
  ahead_error_ = false;
  ahead_size_ = fill(ahead_.get(), ahead_capacity_, ahead_error_);
  ahead_ready_ = true;
}

// The bytes of the mapping from the end of those taken, as much as a read
// of the file would have given, once their pages are mapped; the pages of
// those taken are given back.
bool ByteReader::refill_mapped() {
  std::string_view bytes = mapped_->bytes();
  if (failed_) return false;
  auto at = static_cast<size_t>(end_ - bytes.data());
  bool ahead = ahead_ready_;
  if (!ahead) released_ = mapped_->release(released_, at);
  ahead_ready_ = false;
  window_begin_ = at;
  pos_ = end_;
  end_ = pos_ + std::min(mapped_read_size(), bytes.size() - at);
  // Bytes at or past a part that could not be read are no part of the
  // file as read. (Pages mapped ahead need not be mapped again.)
  auto end = static_cast<size_t>(end_ - bytes.data());
  if (!(ahead && prepared_end_ >= end ? prepared_ : mapped_->prepare(at, end))) {
    fail();
    return false;
  }
  if (at_start_) {
    at_start_ = false;
    skip_byte_order_mark();
    // A block that held the mark alone: the text begins in the next one.
    if (pos_ == end_ && at + kByteOrderMark.size() < bytes.size()) return refill_mapped();
  }
  return pos_ != end_;
}

bool ByteReader::refill() {
  if (mapped_) return refill_mapped();
  if (!file_ || failed_) return false;
  size_t n = 0;
  if (ahead_ready_) {
    // Every byte buffered has been taken: the window read ahead takes the
    // buffer's place.
    ahead_ready_ = false;
    std::swap(block_, ahead_);
    std::swap(capacity_, ahead_capacity_);
    n = ahead_size_;
    error_pending_ = ahead_error_;
  } else {
    if (window_ > capacity_) {
      // Every byte buffered has been taken: the buffer may be made anew.
      block_.reset();
      capacity_ = window_;
      block_.reset(new char[capacity_]);
    }
    if (!error_pending_) n = fill(block_.get(), capacity_, error_pending_);
  }
  pos_ = block_.get();
  end_ = pos_ + n;
  if (error_pending_ && n == 0) {
    fail();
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
