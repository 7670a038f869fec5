// The distinct keys of a run: their key blocks, and the hash table that finds
// the block of a key already seen, so that entries with the same key texts
// share one block (and one key number).
//
// Looking keys up pays only while they repeat. Once a large table would hold
// nearly one key for every entry, the table is given up and every new entry
// gets a block of its own; the sort ranks equal keys equal all the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/parallel.h"
#include "input/key_block.h"

namespace idxsort {

class KeyTable {
 public:
  KeyTable() = default;
  KeyTable(const KeyTable&) = delete;
  KeyTable& operator=(const KeyTable&) = delete;

  // Up to this many distinct keys are always shared.
  static constexpr size_t kAlwaysSharedKeys = 3 << 15;

  // The hash of a key's key bytes (text_hash: no file can choose it).
  static uint64_t hash(std::string_view key_bytes);

  // The block of the key whose key bytes are `key_bytes` (and hash `hash`):
  // an earlier block with the same bytes while keys are shared, else a new
  // one. `entries` is the number of entries of the store, which decides
  // when sharing stops.
  // `classes` are those of its texts (KeyBlock::text_classes).
  const char* intern(std::string_view key_bytes, uint64_t hash, uint16_t classes, size_t entries);
  // A new block for the key texts of `texts`, written straight into it.
  const char* add_unshared(const EntryTexts& texts);

  // Whether new keys are still looked up.
  bool sharing() const { return sharing_; }
  // Fetch the slot of `hash`, or the block it names, ahead of a lookup.
  void prefetch_slot(uint64_t hash) const {
    if (size_ != 0) __builtin_prefetch(&slots_[hash & (size_ - 1)]);
  }
  void prefetch_block(uint64_t hash) const;
  // Gives the slots back; a later intern builds them again.
  void release_slots();

  // The number of key blocks.
  size_t blocks() const { return blocks_; }

  // The bytes the blocks take, and their chunks made ahead, as for an
  // Arena.
  size_t bytes_used() const { return keys_.bytes_used(); }
  std::vector<std::span<char>> make_chunks_ahead(size_t bytes) { return keys_.make_chunks_ahead(bytes); }
  void free_chunks_ahead() { keys_.free_chunks_ahead(); }

  // Calls f(KeyBlock) for every block, in the order of their numbers.
  template <class F>
  void for_each_key(F&& f) const {
    keys_.for_each_chunk([&](const char* data, size_t used) { walk_blocks(data, used, f); });
  }
  // The same on up to `threads` threads, a chunk of blocks at a time: f
  // must be safe to call side by side for different blocks.
  template <class F>
  void for_each_key_on_threads(unsigned threads, F&& f) const {
    keys_.for_each_block_on_threads(
        threads, [](const char* block) { return KeyBlock(block).size(); },
        [&](const char* block, size_t) { f(KeyBlock(block)); });
  }

 private:
  template <class F>
  static void walk_blocks(const char* data, size_t used, F& f) {
    for (size_t at = 0; at < used;) {
      KeyBlock key(data + at);
      at += key.size();
      f(key);
    }
  }
  const char* new_block(std::string_view key_bytes, uint16_t classes);
  char* allocate_block(size_t key_bytes);
  const char* finish_block(char* block, size_t key_bytes, uint16_t classes);
  void rebuild(size_t entries);

  // Key blocks apart from entries: the distinct keys stay close together,
  // which keeps looking them up cheap, and can be walked in order of number.
  // Blocks are read byte-wise and need no alignment.
  Arena keys_{1};
  uint32_t blocks_ = 0;
  bool sharing_ = true;

  // An open-addressing table of the blocks, each slot the block's address
  // with the top 16 bits of its key's hash above it (0: empty), filled to
  // at most three in four. It may be backed by large pages: its lookups are
  // scattered over all of it.
  ChunkPtr slot_storage_;
  uint64_t* slots_ = nullptr;
  size_t size_ = 0;  // a power of two, or 0
  // Sharing stops when a table of more than this many slots would hold keys
  // for more than three in four entries.
  static constexpr size_t kAlwaysSharedSlots = kAlwaysSharedKeys / 3 * 4;
};

}  // namespace idxsort
