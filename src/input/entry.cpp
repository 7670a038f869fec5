#include "input/entry.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "input/key_fields.h"

namespace idxsort {

namespace {

// Storage comes in chunks that grow with the index: small ones first, so
// that a small index costs little, then chunks of 4 MiB aligned to 2 MiB,
// which the system may back with large pages: fewer page faults while a
// large index is read.
constexpr size_t kFirstChunkSize = 64 << 10;
constexpr size_t kChunkSize = 4 << 20;
constexpr size_t kLargePage = 2 << 20;

void* new_chunk(size_t size, bool large) {
  if (!large) {
    void* p = std::malloc(size);
    if (!p) throw std::bad_alloc();
    return p;
  }
  size = (size + kLargePage - 1) & ~(kLargePage - 1);
  void* p = std::aligned_alloc(kLargePage, size);
  if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  madvise(p, size, MADV_HUGEPAGE);
#endif
  return p;
}

// A key table slot holds a block address below 2^48 and, above it, the top
// 16 bits of the key's hash.
constexpr int kAddressBits = 48;
constexpr uint64_t kAddressMask = (uint64_t{1} << kAddressBits) - 1;

uint64_t hash_tag(uint64_t hash) { return hash >> kAddressBits << kAddressBits; }
const char* slot_block(uint64_t slot) { return reinterpret_cast<const char*>(slot & kAddressMask); }

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// A hash of a key's bytes (ends and texts).
uint64_t hash_bytes(std::string_view bytes) {
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  size_t k = 0;
  for (; k + 8 <= bytes.size(); k += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + k, 8);
    h = mix(h ^ w) * 0x9e3779b97f4a7c15ULL;
  }
  // The last bytes are read with one load that ends at the end, where
  // there are eight bytes to read.
  uint64_t tail = 0;
  size_t rest = bytes.size() - k;
  if (rest > 0 && bytes.size() >= 8) {
    std::memcpy(&tail, bytes.data() + bytes.size() - 8, 8);
    tail >>= 8 * (8 - rest);
  } else {
    for (size_t i = 0; i < rest; ++i) tail |= uint64_t{static_cast<unsigned char>(bytes[k + i])} << (8 * i);
  }
  return mix(h ^ tail ^ bytes.size());
}

// Key bytes of texts that together hold at most this many bytes have ends
// of one byte; longer ones, of two.
constexpr size_t kNarrowTexts = 255;

// The width of the ends in key bytes of `key_bytes` bytes in all.
size_t ends_width(size_t key_bytes) { return key_bytes <= kKeyTexts + kNarrowTexts ? 1 : 2; }

uint8_t rank_of(std::string_view text) {
  if (text.empty()) return kEmptyText;
  switch (key_class_of(text)) {
    case KeyClass::kSymbol:
      return kSymbolText;
    case KeyClass::kNumber:
      return kNumberText;
    case KeyClass::kLetter:
      break;
  }
  return kLetterText;
}

}  // namespace

EntryStore::EntryStore() = default;
EntryStore::~EntryStore() = default;

const std::string* EntryStore::add_file_name(std::string name) {
  file_names_.push_back(std::move(name));
  return &file_names_.back();
}

const std::string* EntryStore::source_file(const IndexEntry& entry) const {
  return entry.source_file_ == 0 ? nullptr : &file_names_[entry.source_file_ - 1];
}

// Bump allocation in chunks; blocks start `align`-aligned.
char* EntryStore::Arena::allocate(size_t bytes) {
  bytes = (bytes + align - 1) & ~(align - 1);
  if (bytes > left) {
    // Each chunk is twice the one before, up to kChunkSize.
    size_t size = chunks.empty() ? kFirstChunkSize : std::min(kChunkSize, 2 * last_size);
    size = std::max(size, bytes);
    last_size = size;
    chunks.push_back({std::unique_ptr<char, FreeChunk>(static_cast<char*>(new_chunk(size, size >= kLargePage))), 0});
    left = size;
  }
  Chunk& chunk = chunks.back();
  char* p = chunk.data.get() + chunk.used;
  chunk.used += bytes;
  left -= bytes;
  return p;
}

const char* EntryStore::new_key_block(std::string_view bytes) {
  char* block = allocate_key_block(bytes.size());
  std::memcpy(block + KeyTexts::kEnds, bytes.data(), bytes.size());
  return finish_key_block(block, bytes.size());
}

char* EntryStore::allocate_key_block(size_t key_bytes) {
  char* block = keys_arena_.allocate(KeyTexts::kEnds + key_bytes);
  if (reinterpret_cast<uintptr_t>(block + key_bytes) > kAddressMask) throw std::bad_alloc();
  return block;
}

// Fills in the header of a block whose key bytes are in place.
const char* EntryStore::finish_key_block(char* block, size_t key_bytes) {
  uint32_t number = key_groups_++;
  std::memcpy(block + KeyTexts::kNumber, &number, sizeof number);
  block[KeyTexts::kWidth] = static_cast<char>(ends_width(key_bytes));
  KeyTexts key(block);
  uint16_t ranks = 0;
  for (int i = 0; i < kKeyTexts; ++i) ranks = static_cast<uint16_t>(ranks | rank_of(key.text(i)) << (2 * i));
  std::memcpy(block + KeyTexts::kRanks, &ranks, sizeof ranks);
  block[KeyTexts::kClass] = static_cast<char>(key_class_of(key.text(0)));
  return block;
}

// A key of its own, not looked up: written straight into its block.
const char* EntryStore::unshared_key(const std::string_view (&texts)[kEntryTexts]) {
  size_t size = key_bytes_size(texts);
  char* block = allocate_key_block(size);
  write_key_bytes(texts, block + KeyTexts::kEnds, size);
  return finish_key_block(block, size);
}

const char* EntryStore::intern_key(std::string_view bytes, uint64_t hash) {
  if (key_table_.size == 0 && sharing_keys_) rebuild_key_table();
  if (!sharing_keys_) return new_key_block(bytes);
  size_t mask = key_table_.size - 1;
  uint64_t tag = hash_tag(hash);
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    uint64_t& s = key_table_[slot];
    if (s == 0) {
      const char* block = new_key_block(bytes);
      s = tag | reinterpret_cast<uintptr_t>(block);
      if (size_t{key_groups_} * 4 > key_table_.size * 3) rebuild_key_table();
      return block;
    }
    if ((s & ~kAddressMask) == tag && KeyTexts(slot_block(s)).bytes() == bytes) return slot_block(s);
  }
}

EntryStore::KeyTable EntryStore::new_key_table(size_t size) {
  KeyTable table;
  size_t bytes = sizeof(uint64_t) * size;
  table.slots.reset(static_cast<uint64_t*>(new_chunk(bytes, bytes >= kLargePage)));
  std::memset(table.slots.get(), 0, bytes);
  table.size = size;
  return table;
}

// The table holds every key made so far in at most three in four of its
// slots (a probe mostly stays within a cache line of slots, and the tags
// spare reading keys that merely share a slot's line). The
// hashes are worked out anew from the key blocks, walked in the order they
// were made: that reads them one after another, and the slots they go to
// are fetched a few keys ahead.
void EntryStore::rebuild_key_table() {
  size_t size = std::max<size_t>(key_table_.size, 1 << 12);
  while (size_t{key_groups_} * 4 > size * 3) size *= 2;
  key_table_ = KeyTable();
  // Looking keys up pays only when they repeat. Once a large table would
  // hold nearly one key for every entry, it is given up, and each new
  // entry gets a key block of its own: entries then share keys less, and
  // the sort ranks equal keys equal all the same.
  if (size > kAlwaysSharedSlots && size_t{key_groups_} * 4 > size_ * 3) {
    sharing_keys_ = false;
    return;
  }
  key_table_ = new_key_table(size);
  size_t mask = size - 1;
  constexpr size_t kAhead = 16;
  uint64_t ahead[kAhead];  // slot values waiting to be placed, in a ring
  uint64_t ahead_hash[kAhead];
  size_t waiting = 0;
  auto place = [&](size_t k) {
    size_t slot = ahead_hash[k % kAhead] & mask;
    while (key_table_[slot] != 0) slot = (slot + 1) & mask;
    key_table_[slot] = ahead[k % kAhead];
  };
  for_each_key([&](KeyTexts key) {
    uint64_t hash = hash_bytes(key.bytes());
    __builtin_prefetch(&key_table_[hash & mask], 1);
    if (waiting >= kAhead) place(waiting - kAhead);
    ahead[waiting % kAhead] = hash_tag(hash) | reinterpret_cast<uintptr_t>(key.block());
    ahead_hash[waiting % kAhead] = hash;
    ++waiting;
  });
  for (size_t k = waiting > kAhead ? waiting - kAhead : 0; k < waiting; ++k) place(k);
}

size_t EntryStore::key_bytes_size(const std::string_view (&texts)[kEntryTexts]) {
  size_t total = 0;
  for (int i = 0; i < kKeyTexts; ++i) total += texts[i].size();
  return (total <= kNarrowTexts ? 1 : 2) * kKeyTexts + total;
}

void EntryStore::write_key_bytes(const std::string_view (&texts)[kEntryTexts], char* p, size_t size) {
  size_t width = ends_width(size);
  uint16_t end = 0;
  for (int i = 0; i < kKeyTexts; ++i) {
    end = static_cast<uint16_t>(end + texts[i].size());
    if (width == 1) {
      p[i] = static_cast<char>(end);
    } else {
      std::memcpy(p + 2 * i, &end, sizeof end);
    }
  }
  p += width * kKeyTexts;
  for (int i = 0; i < kKeyTexts; ++i) {
    if (texts[i].empty()) continue;
    std::memcpy(p, texts[i].data(), texts[i].size());
    p += texts[i].size();
  }
}

void EntryStore::key_bytes(const std::string_view (&texts)[kEntryTexts], std::string& out) {
  size_t start = out.size();
  size_t size = key_bytes_size(texts);
  out.resize(start + size);
  write_key_bytes(texts, out.data() + start, size);
}

IndexEntry& EntryStore::add_entry(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                                  int16_t page_type, const std::string* source_file, int64_t source_line) {
  std::string_view encap = texts[kEncap];
  std::string_view page = texts[kPageText];
  size_t field_bytes = sizeof(int32_t) * fields.size();
  char* block = entries_arena_.allocate(sizeof(IndexEntry) + field_bytes + encap.size() + page.size());
  IndexEntry* e = new (block) IndexEntry();
  ++size_;
  char* trailer = block + sizeof(IndexEntry);
  if (field_bytes) std::memcpy(trailer, fields.data(), field_bytes);
  if (!encap.empty()) std::memcpy(trailer + field_bytes, encap.data(), encap.size());
  if (!page.empty()) std::memcpy(trailer + field_bytes + encap.size(), page.data(), page.size());
  e->encap_length_ = static_cast<uint16_t>(encap.size());
  e->page_text_length_ = static_cast<uint8_t>(page.size());
  e->page_field_count_ = static_cast<uint8_t>(fields.size());
  e->page_type = page_type;
  e->source_line = source_line;
  if (source_file != last_file_) {
    // Entries come file after file: the number of a name is looked up
    // once for each file.
    last_file_ = source_file;
    last_file_number_ = 0;
    for (size_t i = 0; i < file_names_.size() && source_file != nullptr; ++i) {
      if (&file_names_[i] == source_file) last_file_number_ = static_cast<uint16_t>(i + 1);
    }
  }
  e->source_file_ = last_file_number_;
  return *e;
}

IndexEntry& EntryStore::append(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                               int16_t page_type, const std::string* source_file, int64_t source_line) {
  finish_pending_keys();
  IndexEntry& e = add_entry(texts, fields, page_type, source_file, source_line);
  if (!sharing_keys_) {
    e.key_ = unshared_key(texts);
    return e;
  }
  key_scratch_.clear();
  key_bytes(texts, key_scratch_);
  e.key_ = intern_key(key_scratch_, hash_bytes(key_scratch_));
  return e;
}

void EntryStore::append_batched(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                                int16_t page_type, const std::string* source_file, int64_t source_line) {
  IndexEntry& e = add_entry(texts, fields, page_type, source_file, source_line);
  if (!sharing_keys_) {
    finish_pending_keys();
    e.key_ = unshared_key(texts);
    return;
  }
  size_t offset = pending_bytes_.size();
  key_bytes(texts, pending_bytes_);
  std::string_view bytes(pending_bytes_.data() + offset, pending_bytes_.size() - offset);
  uint64_t hash = hash_bytes(bytes);
  // The slot is on its way to the cache by the time the key is looked up.
  if (key_table_.size != 0) __builtin_prefetch(&key_table_[hash & (key_table_.size - 1)]);
  pending_.push_back({&e, hash, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes.size())});
  if (pending_.size() == kPendingKeys) finish_pending_keys();
}

void EntryStore::finish_pending_keys() {
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < pending_.size(); ++i) {
    // A few lookups ahead, the key that the slot names is fetched too.
    if (i + kAhead < pending_.size() && key_table_.size != 0) {
      uint64_t s = key_table_[pending_[i + kAhead].hash & (key_table_.size - 1)];
      if (s != 0) __builtin_prefetch(slot_block(s) + KeyTexts::kEnds);
    }
    const PendingKey& p = pending_[i];
    p.entry->key_ = intern_key({pending_bytes_.data() + p.offset, p.size}, p.hash);
  }
  pending_.clear();
  pending_bytes_.clear();
}

void EntryStore::end_reading() {
  finish_pending_keys();
  key_table_ = KeyTable();
}

void EntryStore::renumber_key(KeyTexts key, uint32_t number) {
  // The blocks are the store's own, writable memory.
  std::memcpy(const_cast<char*>(key.block()) + KeyTexts::kNumber, &number, sizeof number);
}

std::vector<IndexEntry*> EntryStore::entry_array() {
  end_reading();
  std::vector<IndexEntry*> array;
  array.reserve(size_);
  for_each_entry([&](IndexEntry& e) { array.push_back(&e); });
  return array;
}

}  // namespace idxsort
