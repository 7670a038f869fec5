// The arena's blocks walked side by side: every block once, with its place
// among all blocks, however the chunks are cut into parts. Chunks made
// ahead: the blocks go where the room returned said, and preparing pages
// changes no byte.
#include "base/arena.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace idxsort {
namespace {

TEST(ThreadedArena, EveryBlockOnceWithItsPlace) {
  for (size_t align : {size_t{1}, size_t{8}}) {
    Arena arena(align);
    std::mt19937 rng(static_cast<unsigned>(align));
    // Blocks of 8 to 3000 bytes, each holding its own size and number:
    // several chunks, and parts that begin inside a block.
    const size_t count = 10000;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t size = 8 + static_cast<uint32_t>(rng() % (rng() % 50 == 0 ? 3000 : 60));
      char* block = arena.allocate(size);
      std::memcpy(block, &size, sizeof size);
      std::memcpy(block + 4, &i, sizeof i);
    }
    ASSERT_GT(arena.chunk_count(), 3u);
    for (unsigned threads : {1u, 3u, 8u}) {
      std::vector<std::atomic<int>> seen(count);
      std::atomic<bool> places_right{true};
      arena.for_each_block_on_threads(
          threads,
          [&](const char* block) {
            uint32_t size;
            std::memcpy(&size, block, sizeof size);
            return (size + align - 1) & ~(align - 1);
          },
          [&](char* block, size_t place) {
            uint32_t number;
            std::memcpy(&number, block + 4, sizeof number);
            if (number != place) places_right = false;
            if (number < count) seen[number].fetch_add(1);
          });
      EXPECT_TRUE(places_right.load()) << threads << " threads, alignment " << align;
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(seen[i].load(), 1) << "block " << i << ", " << threads << " threads";
    }
  }
}

// The stretch that the `size` bytes at `p` lie in, or -1.
int stretch_of(const std::vector<std::span<char>>& stretches, const char* p, size_t size) {
  for (size_t i = 0; i < stretches.size(); ++i) {
    if (p >= stretches[i].data() && p + size <= stretches[i].data() + stretches[i].size()) return static_cast<int>(i);
  }
  return -1;
}
bool inside(const std::vector<std::span<char>>& stretches, const char* p, size_t size) {
  return stretch_of(stretches, p, size) >= 0;
}

TEST(ArenaAhead, BlocksGoWhereTheRoomMadeAheadIs) {
  // Blocks of 64 KiB fill every chunk exactly (chunks grow from 64 KiB,
  // doubling): an arena just begun, whose chunks still grow, and one that
  // has filled its second chunk of the largest size.
  const size_t block = size_t{64} << 10;
  const size_t chunk = Arena::kLargestChunk;
  for (size_t used : {block, 3 * chunk - block}) {
    SCOPED_TRACE(std::to_string(used) + " bytes used");
    Arena arena(8);
    while (arena.bytes_used() < used) arena.allocate(block);
    // Room for three chunks' worth, then for four: the second call
    // returns only the fourth.
    std::vector<std::span<char>> room = arena.make_chunks_ahead(3 * chunk);
    size_t total = 0;
    for (std::span<char> s : room) total += s.size();
    EXPECT_EQ(total, 3 * chunk);
    std::vector<std::span<char>> more = arena.make_chunks_ahead(4 * chunk);
    total = 0;
    for (std::span<char> s : more) {
      total += s.size();
      EXPECT_FALSE(inside(room, s.data(), 1));
    }
    EXPECT_EQ(total, chunk);
    room.insert(room.end(), more.begin(), more.end());

    // A block too large for a chunk takes one of its own; the next four
    // chunks' worth of blocks go to the room, in the order of its
    // stretches, and the block after them lies past it.
    EXPECT_FALSE(inside(room, arena.allocate(chunk + 1), 1));
    prepare_pages(room.front());
    std::vector<char*> blocks;
    int last_stretch = 0;
    for (size_t i = 0; i < 4 * chunk / block; ++i) {
      char* p = arena.allocate(block);
      int stretch = stretch_of(room, p, block);
      ASSERT_GE(stretch, last_stretch) << "block " << i;
      last_stretch = stretch;
      std::memset(p, static_cast<int>(i % 251), block);
      blocks.push_back(p);
    }
    EXPECT_FALSE(inside(room, arena.allocate(block), 1));
    // Preparing pages already written changes nothing.
    for (std::span<char> s : room) prepare_pages(s);
    for (size_t i = 0; i < blocks.size(); ++i) {
      ASSERT_EQ(blocks[i][0], static_cast<char>(i % 251)) << "block " << i;
      ASSERT_EQ(blocks[i][block - 1], static_cast<char>(i % 251)) << "block " << i;
    }
    arena.make_chunks_ahead(2 * chunk);
    arena.free_chunks_ahead();
    EXPECT_NE(arena.allocate(block), nullptr);
  }
}

// The pages of a share of the room, and only those, are made: shares cut
// at large pages, so that no large page lies across two.
TEST(ArenaAhead, ASharePreparesItsOwnPages) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const size_t size = 4 * Arena::kLargestChunk;
  ChunkPtr a = allocate_chunk(size / 2);
  ChunkPtr b = allocate_chunk(size / 2);
  // Without the system's advice there is nothing to see.
  if (madvise(a.get(), page, MADV_POPULATE_WRITE) != 0) GTEST_SKIP() << "pages cannot be prepared here";
  RoomAhead room;
  room.add({std::span<char>(a.get(), size / 2), std::span<char>(b.get(), size / 2)});
  // The second quarter of the whole: the second half of `a`.
  room.prepare_share(1, 2, 4);
  auto resident = [&](const char* from, size_t bytes) {
    std::vector<unsigned char> pages(bytes / page);
    EXPECT_EQ(mincore(const_cast<char*>(from), bytes, pages.data()), 0);
    size_t n = 0;
    for (unsigned char p : pages) n += p & 1;
    return n * page;
  };
  EXPECT_EQ(resident(a.get() + size / 4, size / 4), size / 4);
  EXPECT_LE(resident(a.get() + page, size / 4 - page), size / 8);
  EXPECT_LE(resident(b.get(), size / 2), size / 8);
}

}  // namespace
}  // namespace idxsort
