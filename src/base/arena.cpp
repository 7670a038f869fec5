#include "base/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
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

void prepare_pages(std::span<char> memory) {
#ifdef MADV_POPULATE_WRITE
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t begin = (reinterpret_cast<uintptr_t>(memory.data()) + page - 1) & ~(page - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(memory.data()) + memory.size()) & ~(page - 1);
  // Older systems refuse the advice; the pages are then made at first write.
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)memory;
#endif
}

void RoomAhead::prepare_share(size_t from, size_t to, size_t whole) const {
  for (const std::vector<std::span<char>>& room : rooms_) {
    size_t size = 0;
    for (std::span<char> s : room) size += s.size();
    // Bytes [first, last) of the room, stretch by stretch.
    size_t first = size * from / whole;
    size_t last = size * to / whole;
    size_t at = 0;
    for (std::span<char> s : room) {
      size_t begin = std::max(first, at);
      size_t end = std::min(last, at + s.size());
      if (begin < end) prepare_pages(s.subspan(begin - at, end - begin));
      at += s.size();
    }
  }
}

Arena::Arena(size_t align, size_t largest_chunk) : align_(align), largest_chunk_(largest_chunk) {
  assert(align > 0 && (align & (align - 1)) == 0 && align <= 16);
}

size_t Arena::next_chunk_size(size_t last) const {
  // Each chunk is twice the one before, up to the largest.
  return last == 0 ? kFirstChunkSize : std::min(largest_chunk_, 2 * last);
}

char* Arena::allocate(size_t bytes) {
  bytes = (bytes + align_ - 1) & ~(align_ - 1);
  if (bytes > left_) {
    if (!ahead_.empty() && bytes <= ahead_.front().size) {
      Ahead next = std::move(ahead_.front());
      ahead_.pop_front();
      // The room left in the chunk before is given up.
      returned_ahead_ -= std::min(returned_ahead_, left_);
      last_size_ = next.size;
      chunks_.push_back({std::move(next.data), 0, blocks_});
    } else {
      last_size_ = std::max(next_chunk_size(last_size_), bytes);
      chunks_.push_back({allocate_chunk(last_size_), 0, blocks_});
      returned_ahead_ = 0;
    }
    left_ = last_size_;
  }
  Chunk& chunk = chunks_.back();
  char* p = chunk.data.get() + chunk.used;
  chunk.used += bytes;
  left_ -= bytes;
  bytes_used_ += bytes;
  returned_ahead_ -= std::min(returned_ahead_, bytes);
  ++blocks_;
  return p;
}

std::vector<std::span<char>> Arena::make_chunks_ahead(size_t bytes) {
  std::vector<std::span<char>> fresh;
  if (chunks_.empty()) return fresh;
  // The room to come, stretch after stretch: what is left of the chunk in
  // use, then the chunks ahead. Of the first `bytes` of it, the part past
  // what earlier calls returned is returned now.
  size_t at = 0;
  auto stretch = [&](char* data, size_t size) {
    size_t from = std::max(at, returned_ahead_);
    size_t to = std::min(at + size, bytes);
    if (from < to) fresh.emplace_back(data + (from - at), to - from);
    at += size;
  };
  Chunk& current = chunks_.back();
  stretch(current.data.get() + current.used, left_);
  size_t last = last_size_;
  for (Ahead& chunk : ahead_) {
    stretch(chunk.data.get(), chunk.size);
    last = chunk.size;
  }
  while (at < bytes) {
    last = next_chunk_size(last);
    ahead_.push_back({allocate_chunk(last), last});
    stretch(ahead_.back().data.get(), last);
  }
  returned_ahead_ = std::max(returned_ahead_, bytes);
  return fresh;
}

}  // namespace idxsort
