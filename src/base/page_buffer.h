// A growing buffer of bytes in pages of its own, apart from malloc.
//
// Reading hands large buffers from thread to thread and frees them in
// another order than it made them; from malloc, such buffers may leave
// their memory with the process long after they are freed. A PageBuffer
// gives its pages back to the system as soon as it is freed.
#pragma once

#include <cstddef>

namespace idxsort {

class PageBuffer {
 public:
  PageBuffer() = default;
  ~PageBuffer() { release(); }
  PageBuffer(PageBuffer&& other) noexcept;
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  const char* data() const { return data_; }
  char* data() { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Empty again; the pages stay, for the bytes written next.
  void clear() { size_ = 0; }
  // Room for at least `bytes` in all. Throws std::bad_alloc when the system
  // has no more pages to give.
  void reserve(size_t bytes);
  // `bytes` more at the end, returned for writing: valid until the buffer
  // grows again.
  char* extend(size_t bytes) {
    if (size_ + bytes > capacity_) grow(size_ + bytes);
    char* p = data_ + size_;
    size_ += bytes;
    return p;
  }

 private:
  void grow(size_t bytes);
  void release();

  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

}  // namespace idxsort
