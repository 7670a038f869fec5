#include "base/arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <new>

namespace idxsort {

namespace {

constexpr size_t kFirstChunkSize = 64 << 10;
constexpr size_t kLargePage = 2 << 20;

}  // namespace

ChunkPtr allocate_chunk(size_t size) {
  if (size < kLargePage) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    return ChunkPtr(static_cast<char*>(p));
  }
  size = (size + kLargePage - 1) & ~(kLargePage - 1);
  void* p = std::aligned_alloc(kLargePage, size);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);
#endif
  return ChunkPtr(static_cast<char*>(p));
}

Arena::Arena(size_t align, size_t largest_chunk) : align_(align), largest_chunk_(largest_chunk) {
  assert(align > 0 && (align & (align - 1)) == 0 && align <= 16);
}

char* Arena::allocate(size_t bytes) {
  bytes = (bytes + align_ - 1) & ~(align_ - 1);
  if (bytes > left_) {
    // Each chunk is twice the one before, up to the largest.
    size_t size = chunks_.empty() ? kFirstChunkSize : std::min(largest_chunk_, 2 * last_size_);
    size = std::max(size, bytes);
    last_size_ = size;
    chunks_.push_back({allocate_chunk(size), 0, blocks_});
    left_ = size;
  }
  Chunk& chunk = chunks_.back();
  char* p = chunk.data.get() + chunk.used;
  chunk.used += bytes;
  left_ -= bytes;
  ++blocks_;
  return p;
}

}  // namespace idxsort
