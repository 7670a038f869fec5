#include "base/page_buffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace idxsort {

namespace {

size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t whole_pages(size_t bytes) { return (bytes + page_size() - 1) / page_size() * page_size(); }

}  // namespace

PageBuffer::PageBuffer(PageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

// A larger buffer is new pages with the bytes copied over: moving the pages
// instead would be cheaper, but is hidden from the tools that check how
// threads share memory.
void PageBuffer::reserve(size_t bytes) {
  if (bytes <= capacity_) return;
  size_t capacity = whole_pages(bytes);
  void* p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  if (size_ > 0) std::memcpy(p, data_, size_);
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = static_cast<char*>(p);
  capacity_ = capacity;
}

// The buffer at least doubles, so that a buffer grown step by step moves
// its pages a few times only.
void PageBuffer::grow(size_t bytes) { reserve(std::max(bytes, 2 * capacity_)); }

void PageBuffer::release() {
  if (data_ != nullptr) munmap(data_, capacity_);
  data_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace idxsort
