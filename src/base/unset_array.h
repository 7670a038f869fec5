// A large array of plain values left unset until written.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

namespace idxsort {

// An array of `size` values whose elements are left as the system gives
// them: for arrays that are written all over before they are read, often
// by several threads side by side. A std::vector would first set every
// element on one thread, and for an array of many megabytes that costs as
// much as the work itself: each fresh page of memory is cleared by the
// system when it is first touched. Here the pages are first touched by
// the threads that write the elements.
template <class T>
class UnsetArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "the elements are plain values, made by being written");

 public:
  UnsetArray() = default;
  explicit UnsetArray(size_t size) : data_(size > 0 ? std::allocator<T>().allocate(size) : nullptr), size_(size) {}
  UnsetArray(UnsetArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  UnsetArray& operator=(UnsetArray&& other) noexcept {
    UnsetArray taken(std::move(other));
    std::swap(data_, taken.data_);
    std::swap(size_, taken.size_);
    return *this;
  }
  UnsetArray(const UnsetArray&) = delete;
  UnsetArray& operator=(const UnsetArray&) = delete;
  ~UnsetArray() {
    if (data_ != nullptr) std::allocator<T>().deallocate(data_, size_);
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](size_t i) {
    assert(i < size_);
    return data_[i];
  }
  const T& operator[](size_t i) const {
    assert(i < size_);
    return data_[i];
  }

  friend bool operator==(const UnsetArray& a, const UnsetArray& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  T* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace idxsort
