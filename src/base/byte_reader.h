// Sequential reading of a text file, byte by byte, in large blocks.
//
// Files are read as text: a carriage return directly before a line feed is
// part of the line end, so readers never see it. Any other carriage return,
// and every NUL byte, is an ordinary character. A UTF-8 byte-order mark
// (EF BB BF) at the very start is no part of the text: readers never see
// it either, and it holds no line end, so lines count as without it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/mapped_file.h"

namespace idxsort {

class ByteReader {
 public:
  static constexpr int kEof = -1;
  static constexpr size_t kBlockSize = 1 << 16;
  static constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

  // Reads from memory; `data` must outlive the reader.
  explicit ByteReader(std::string_view data);
  // Reads from memory bytes that go on with a text begun before them (a
  // part of a file): a byte-order mark at their start is text.
  struct Continued {};
  ByteReader(std::string_view data, Continued);
  // Reads from an open stream, which the reader does not close, in blocks
  // of `block_size` bytes.
  explicit ByteReader(std::FILE* file, size_t block_size = kBlockSize);
  // Reads a mapped file, which must outlive the reader, as it would read
  // the file: a block or a window at a time, where the pages of the bytes
  // taken before are given back, and a part of the file that could not be
  // read is a read error.
  explicit ByteReader(const MappedFile& file, size_t block_size = kBlockSize);

  // From the next read on, reads ahead up to `bytes` at a time (a window),
  // still in reads of the block size, one after another: the stream sees
  // the same reads as without a window. A read that fails after others of
  // the same window have succeeded is reported once the bytes they gave
  // have been taken, where it would have been without the window. A window
  // never shrinks; a reader from memory has all its bytes buffered already
  // and ignores it.
  void set_window(size_t bytes) { window_ = std::max(window_, bytes); }

  // Reads the next window now, into a buffer of its own, which the next
  // read then takes instead of reading: the same reads of the stream, made
  // earlier (of a mapped file, the window's pages are mapped, and those of
  // the bytes taken before the current window given back). It may run on
  // another thread while this one takes only the bytes buffered (or
  // nothing of the reader), provided the next read comes after it has
  // ended. A failed read is reported where it would have been.
  void read_ahead();

  // A read error ends the input like the end of the file, after calling
  // `on_error` (which may end the run by throwing); failed() tells it apart.
  void set_error_handler(std::function<void()> on_error) { on_error_ = std::move(on_error); }
  bool failed() const { return failed_; }

  ByteReader(const ByteReader&) = delete;
  ByteReader& operator=(const ByteReader&) = delete;

  // The bytes read ahead and not yet returned by get(). A reader may take a
  // prefix of them with skip() to move fast over ordinary text, provided it
  // leaves every carriage return to get() (or takes the line feed after
  // it as well).
  std::string_view buffered() const { return {pos_, static_cast<size_t>(end_ - pos_)}; }
  void skip(size_t n) { pos_ += n; }
  // The bytes read ahead, after reading more when none are left: empty only
  // at the end of the input.
  std::string_view peek() {
    if (pos_ == end_) refill();
    return buffered();
  }

  // The next byte (0 to 255), or kEof at the end.
  int get() {
    if (pos_ == end_ && !refill()) return kEof;
    unsigned char c = static_cast<unsigned char>(*pos_++);
    if (c == '\r') return after_carriage_return();
    return c;
  }

 private:
  bool refill();
  bool refill_mapped();
  // The bytes a read of a mapped file takes: a window, at least a block
  // (which holds a byte-order mark).
  size_t mapped_read_size() const { return std::max({window_, block_size_, kByteOrderMark.size()}); }
  // Reads blocks into `buffer` up to `capacity`; the number of bytes. Sets
  // `error` when a read failed after them.
  size_t fill(char* buffer, size_t capacity, bool& error);
  void fail();
  int after_carriage_return();
  // Steps over a byte-order mark at the start of the bytes read ahead.
  void skip_byte_order_mark();

  std::FILE* file_ = nullptr;
  const MappedFile* mapped_ = nullptr;
  // Of the mapping: the bytes whose pages are given back, and where the
  // bytes of the last read begin.
  size_t released_ = 0;
  size_t window_begin_ = 0;
  // The end of the bytes whose pages were mapped ahead, and whether they
  // all could be.
  size_t prepared_end_ = 0;
  bool prepared_ = true;
  size_t block_size_ = 0;
  size_t capacity_ = 0;  // the bytes the buffer holds: a block, or a window
  size_t window_ = 0;    // the window wanted from the next read on
  std::unique_ptr<char[]> block_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  bool failed_ = false;
  bool at_start_ = true;        // nothing read from the stream yet
  bool error_pending_ = false;  // a read failed after the bytes buffered
  // The window read ahead: its bytes, and whether a read failed after them
  // (of a mapped file, only whether its pages are mapped).
  std::unique_ptr<char[]> ahead_;
  size_t ahead_capacity_ = 0;
  size_t ahead_size_ = 0;
  bool ahead_error_ = false;
  bool ahead_ready_ = false;
  std::function<void()> on_error_;
};

}  // namespace idxsort
