#include "input/key_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/text_hash.h"

namespace idxsort {

namespace {

// A slot holds a block address below 2^48 and, above it, the top 16 bits of
// the key's hash.
constexpr int kAddressBits = 48;
constexpr uint64_t kAddressMask = (uint64_t{1} << kAddressBits) - 1;

uint64_t hash_tag(uint64_t hash) { return hash >> kAddressBits << kAddressBits; }
const char* slot_block(uint64_t slot) { return reinterpret_cast<const char*>(slot & kAddressMask); }

}  // namespace

uint64_t KeyTable::hash(std::string_view bytes) { return text_hash(bytes); }

char* KeyTable::allocate_block(size_t key_bytes) {
  char* block = keys_.allocate(KeyBlock::kEndOffsets + key_bytes);
  if (reinterpret_cast<uintptr_t>(block + key_bytes) > kAddressMask) throw std::bad_alloc();
  return block;
}

const char* KeyTable::finish_block(char* block, size_t key_bytes, uint16_t classes) {
  KeyBlock::write_header(block, key_bytes, blocks_++, classes);
  return block;
}

const char* KeyTable::new_block(std::string_view key_bytes, uint16_t classes) {
  char* block = allocate_block(key_bytes.size());
  std::memcpy(block + KeyBlock::kEndOffsets, key_bytes.data(), key_bytes.size());
  return finish_block(block, key_bytes.size(), classes);
}

const char* KeyTable::add_unshared(const EntryTexts& texts) {
  size_t size = KeyBlock::key_bytes_size(texts);
  char* block = allocate_block(size);
  KeyBlock::write_key_bytes(texts, block + KeyBlock::kEndOffsets, size);
  return finish_block(block, size, KeyBlock::text_classes(texts));
}

const char* KeyTable::intern(std::string_view key_bytes, uint64_t hash, uint16_t classes, size_t entries) {
  if (size_ == 0 && sharing_) rebuild(entries);
  if (!sharing_) return new_block(key_bytes, classes);
  size_t mask = size_ - 1;
  uint64_t tag = hash_tag(hash);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint64_t& s = slots_[slot];
    if (s == 0) {
      const char* block = new_block(key_bytes, classes);
      s = tag | reinterpret_cast<uintptr_t>(block);
      if (size_t{blocks_} * 4 > size_ * 3) rebuild(entries);
      return block;
    }
    if ((s & ~kAddressMask) == tag && KeyBlock(slot_block(s)).key_bytes() == key_bytes) return slot_block(s);
  }
}

void KeyTable::prefetch_block(uint64_t hash) const {
  if (size_ == 0) return;
  uint64_t s = slots_[hash & (size_ - 1)];
  if (s != 0) __builtin_prefetch(slot_block(s) + KeyBlock::kEndOffsets);
}

void KeyTable::release_slots() {
  slot_storage_.reset();
  slots_ = nullptr;
  size_ = 0;
}

// The table holds every key made so far in at most three in four of its
// slots (a probe mostly stays within a cache line of slots, and the tags
// spare reading keys that merely share a slot's line). The hashes are worked
// out anew from the key blocks, walked in the order they were made: that
// reads them one after another, and the slots they go to are fetched a few
// keys ahead.
void KeyTable::rebuild(size_t entries) {
  size_t size = std::max<size_t>(size_, 1 << 12);
  while (size_t{blocks_} * 4 > size * 3) size *= 2;
  release_slots();
  if (size > kAlwaysSharedSlots && size_t{blocks_} * 4 > entries * 3) {
    sharing_ = false;
    return;
  }
  slot_storage_ = allocate_chunk(sizeof(uint64_t) * size);
  slots_ = reinterpret_cast<uint64_t*>(slot_storage_.get());
  std::memset(slots_, 0, sizeof(uint64_t) * size);
  size_ = size;
  size_t mask = size - 1;
  constexpr size_t kAhead = 16;
  uint64_t ahead[kAhead];  // slot values waiting to be placed, in a ring
  uint64_t ahead_hash[kAhead];
  size_t waiting = 0;
  auto place = [&](size_t k) {
    size_t slot = ahead_hash[k % kAhead] & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = ahead[k % kAhead];
  };
  for_each_key([&](KeyBlock key) {
    uint64_t h = hash(key.key_bytes());
    __builtin_prefetch(&slots_[h & mask], 1);
    if (waiting >= kAhead) place(waiting - kAhead);
    ahead[waiting % kAhead] = hash_tag(h) | reinterpret_cast<uintptr_t>(key.address());
    ahead_hash[waiting % kAhead] = h;
    ++waiting;
  });
  for (size_t k = waiting > kAhead ? waiting - kAhead : 0; k < waiting; ++k) place(k);
}

}  // namespace idxsort
