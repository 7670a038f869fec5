// Bump allocation in large chunks, never freed before the end of the run.
//
// The stores of a run keep millions of small blocks (entries, key texts) that
// live as long as the run does. An Arena hands them out from chunks that grow
// with the index: small ones first, so that a small index costs little, then
// chunks of 4 MiB aligned to 2 MiB, which the system may back with large
// pages (fewer page faults while a large index is read). Each chunk knows how
// much of it is used, so that the blocks in it can be walked in the order they
// were made.
//
// The first write to a fresh page costs the system a fault, which on some
// machines costs more than the writes that fill the page. An arena filled on
// one thread can have its next chunks made ahead and their pages made ready
// on another (make_chunks_ahead, prepare_pages).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>
#include <vector>

#include "base/parallel.h"

namespace idxsort {

struct FreeChunk {
  void operator()(void* p) const { std::free(p); }
};
using ChunkPtr = std::unique_ptr<char, FreeChunk>;

// Allocates `size` bytes, aligned to a large page (and advised to use large
// pages) when `size` is at least one. Throws std::bad_alloc on failure.
ChunkPtr allocate_chunk(size_t size);

// Has the system back the pages of `memory` (those wholly inside it) for
// writing now, as the first writes to them would; does nothing where the
// system cannot. No byte changes: it may run on one thread while another
// writes the same memory.
void prepare_pages(std::span<char> memory);

// The room that the blocks of a few arenas will take, made ahead (each
// arena's as Arena::make_chunks_ahead returned it), so that threads can
// prepare its pages a share at a time.
class RoomAhead {
 public:
  // One arena's room, a few stretches of memory read as one run of bytes.
  void add(std::vector<std::span<char>> stretches) { rooms_.push_back(std::move(stretches)); }
  // Prepares the pages of the share [from, to) out of `whole` of every
  // arena's room: shares that meet end to end cover it all.
  void prepare_share(size_t from, size_t to, size_t whole) const;

 private:
  std::vector<std::vector<std::span<char>>> rooms_;
};

class Arena {
 public:
  // Blocks start `align`-aligned. Chunks grow up to `largest_chunk` bytes
  // (or the block that needs more): one of many arenas filled side by side,
  // each holding little, keeps its chunks below a large page, so that the
  // system backs only the pages it uses. REQUIRES: `align` is a power of
  // two no larger than the alignment malloc guarantees.
  explicit Arena(size_t align, size_t largest_chunk = kLargestChunk);
  static constexpr size_t kLargestChunk = size_t{4} << 20;
  static constexpr size_t kSmallChunks = size_t{1} << 20;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  // A new block of `bytes` bytes. Throws std::bad_alloc on failure.
  char* allocate(size_t bytes);

  // The bytes of the blocks made so far, alignment included.
  size_t bytes_used() const { return bytes_used_; }

  // Makes ahead the chunks that the next `bytes` bytes of blocks will take
  // (beyond the room left in the chunk in use; of the sizes they would
  // have had), and returns the memory they will take that no earlier call
  // has returned: another thread may prepare_pages() it while this one goes
  // on making blocks before it. A block too large for the next chunk made
  // ahead takes one of its own, as before. Throws std::bad_alloc on
  // failure.
  std::vector<std::span<char>> make_chunks_ahead(size_t bytes);
  // Frees the chunks made ahead and not taken into use. REQUIRES: no
  // thread prepares their pages any more.
  void free_chunks_ahead() { ahead_.clear(); }

  // Calls f(data, used) for every chunk, oldest first.
  template <class F>
  void for_each_chunk(F&& f) const {
    for (const Chunk& chunk : chunks_) f(static_cast<const char*>(chunk.data.get()), chunk.used);
  }
  template <class F>
  void for_each_chunk(F&& f) {
    for (Chunk& chunk : chunks_) f(chunk.data.get(), chunk.used);
  }

  // The chunks one by one, so that they can be walked side by side: chunk
  // i's bytes in use and the number of blocks made before its first.
  struct ChunkUse {
    char* data;
    size_t used;
    size_t blocks_before;
  };
  size_t chunk_count() const { return chunks_.size(); }
  ChunkUse chunk(size_t i) const { return {chunks_[i].data.get(), chunks_[i].used, chunks_[i].blocks_before}; }

  // Calls f(block, i) for every block, i its place among all blocks, on up
  // to `threads` threads: each chunk is cut into a few parts by its bytes,
  // a block going to the part it begins in, so that a few large chunks
  // still keep every thread busy. `size_of(block)` is the bytes a block
  // takes, its alignment included; f must be safe to call side by side for
  // different blocks.
  template <class Size, class F>
  void for_each_block_on_threads(unsigned threads, Size&& size_of, F&& f) const {
    constexpr size_t kPartsPerChunk = 4;
    run_tasks_on(chunks_.size() * kPartsPerChunk, threads, [&](size_t task) {
      ChunkUse c = chunk(task / kPartsPerChunk);
      size_t part = task % kPartsPerChunk;
      size_t begin = c.used * part / kPartsPerChunk;
      size_t end = c.used * (part + 1) / kPartsPerChunk;
      // The blocks before the part are stepped over to find where it begins.
      size_t i = c.blocks_before;
      for (size_t at = 0; at < end; ++i) {
        char* block = c.data + at;
        if (at >= begin) f(block, i);
        at += size_of(block);
      }
    });
  }

 private:
  struct Chunk {
    ChunkPtr data;
    size_t used = 0;
    size_t blocks_before = 0;
  };
  // The size of the chunk after one of `last` bytes (0: none yet).
  size_t next_chunk_size(size_t last) const;

  std::vector<Chunk> chunks_;
  size_t blocks_ = 0;
  size_t align_;
  size_t left_ = 0;
  size_t last_size_ = 0;
  size_t largest_chunk_;
  size_t bytes_used_ = 0;
  // Chunks made ahead, in the order they will be taken, and how many
  // bytes of the room after the last block make_chunks_ahead has
  // returned.
  struct Ahead {
    ChunkPtr data;
    size_t size;
  };
  std::deque<Ahead> ahead_;
  size_t returned_ahead_ = 0;
};

}  // namespace idxsort
