// The arena's blocks walked side by side: every block once, with its place
// among all blocks, however the chunks are cut into parts.
#include "base/arena.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <random>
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

}  // namespace
}  // namespace idxsort
