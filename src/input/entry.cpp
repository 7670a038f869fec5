#include "input/entry.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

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

}  // namespace

EntryStore::EntryStore() = default;
EntryStore::~EntryStore() = default;

const std::string* EntryStore::add_file_name(std::string name) {
  file_names_.push_back(std::move(name));
  return &file_names_.back();
}

// Bump allocation in chunks; blocks start 4-byte aligned so that page
// fields and text ends can be read in place.
char* EntryStore::Arena::allocate(size_t bytes) {
  bytes = (bytes + 3) & ~size_t{3};
  if (bytes > left) {
    // Each chunk is twice the one before, up to kChunkSize.
    size_t size = chunks.empty() ? kFirstChunkSize : std::min(kChunkSize, 2 * last_size);
    size = std::max(size, bytes);
    last_size = size;
    chunks.emplace_back(static_cast<char*>(new_chunk(size, size >= kLargePage)));
    pos = chunks.back().get();
    left = size;
  }
  char* p = pos;
  pos += bytes;
  left -= bytes;
  return p;
}

namespace {

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

// A hash of a key block's bytes (ends and texts).
uint64_t hash_bytes(std::string_view bytes) {
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  size_t k = 0;
  for (; k + 8 <= bytes.size(); k += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + k, 8);
    h = mix(h ^ w) * 0x9e3779b97f4a7c15ULL;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + k, bytes.size() - k);
  return mix(h ^ tail ^ bytes.size());
}

size_t key_block_size(const char* key) {
  uint16_t last;
  std::memcpy(&last, key + sizeof(uint16_t) * (kKeyTexts - 1), sizeof last);
  return sizeof(uint16_t) * kKeyTexts + last;
}

}  // namespace

const char* EntryStore::intern_key(std::string_view bytes, uint32_t hash, uint32_t& group) {
  if (key_table_.size == 0) key_table_ = new_key_table(1 << 12);
  size_t mask = key_table_.size - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    KeySlot& s = key_table_[slot];
    if (s.key == nullptr) {
      char* block = keys_arena_.allocate(bytes.size());
      std::memcpy(block, bytes.data(), bytes.size());
      group = key_groups_++;
      s = {block, group, hash};
      if (size_t{key_groups_} * 2 > key_table_.size) grow_key_table();
      return block;
    }
    if (s.hash == hash && key_block_size(s.key) == bytes.size() &&
        std::memcmp(s.key, bytes.data(), bytes.size()) == 0) {
      group = s.group;
      return s.key;
    }
  }
}

EntryStore::KeyTable EntryStore::new_key_table(size_t size) {
  KeyTable table;
  size_t bytes = sizeof(KeySlot) * size;
  table.slots.reset(static_cast<KeySlot*>(new_chunk(bytes, bytes >= kLargePage)));
  for (size_t i = 0; i < size; ++i) new (&table.slots.get()[i]) KeySlot();
  table.size = size;
  return table;
}

// The slots keep their keys' hashes: growing reads no key.
void EntryStore::grow_key_table() {
  KeyTable old = std::exchange(key_table_, new_key_table(key_table_.size * 2));
  size_t mask = key_table_.size - 1;
  for (size_t i = 0; i < old.size; ++i) {
    const KeySlot& s = old[i];
    if (s.key == nullptr) continue;
    size_t slot = s.hash & mask;
    while (key_table_[slot].key != nullptr) slot = (slot + 1) & mask;
    key_table_[slot] = s;
  }
}

void EntryStore::key_block(const std::string_view (&texts)[kEntryTexts], std::string& out) {
  size_t size = sizeof(uint16_t) * kKeyTexts;
  for (int i = 0; i < kKeyTexts; ++i) size += texts[i].size();
  size_t start = out.size();
  out.resize(start + size);
  char* p = out.data() + start;
  uint16_t end = 0;
  for (int i = 0; i < kKeyTexts; ++i) {
    end = static_cast<uint16_t>(end + texts[i].size());
    std::memcpy(p + sizeof(uint16_t) * i, &end, sizeof end);
  }
  p += sizeof(uint16_t) * kKeyTexts;
  for (int i = 0; i < kKeyTexts; ++i) {
    if (texts[i].empty()) continue;
    std::memcpy(p, texts[i].data(), texts[i].size());
    p += texts[i].size();
  }
}

IndexEntry& EntryStore::add_entry(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                                  int16_t page_type, KeyClass key_class, const std::string* source_file,
                                  int64_t source_line) {
  if (size_ % kEntriesPerChunk == 0) {
    // The first chunk of entries is touched only as far as it is used.
    entry_chunks_.emplace_back(
        static_cast<IndexEntry*>(new_chunk(sizeof(IndexEntry) * kEntriesPerChunk, !entry_chunks_.empty())));
  }
  IndexEntry* e = new (entry_chunks_.back().get() + size_ % kEntriesPerChunk) IndexEntry();
  ++size_;
  std::string_view encap = texts[kEncap];
  std::string_view page = texts[kPageText];
  size_t field_bytes = sizeof(int32_t) * fields.size();
  char* block = pages_arena_.allocate(field_bytes + encap.size() + page.size());
  if (field_bytes) std::memcpy(block, fields.data(), field_bytes);
  if (!encap.empty()) std::memcpy(block + field_bytes, encap.data(), encap.size());
  if (!page.empty()) std::memcpy(block + field_bytes + encap.size(), page.data(), page.size());
  e->pages = block;
  e->encap_length = static_cast<uint16_t>(encap.size());
  e->page_text_length = static_cast<uint8_t>(page.size());
  e->page_field_count = static_cast<uint8_t>(fields.size());
  e->key_class = key_class;
  e->page_type = page_type;
  e->source_file = source_file;
  e->source_line = source_line;
  return *e;
}

IndexEntry& EntryStore::append(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                               int16_t page_type, KeyClass key_class, const std::string* source_file,
                               int64_t source_line) {
  finish_pending_keys();
  IndexEntry& e = add_entry(texts, fields, page_type, key_class, source_file, source_line);
  key_scratch_.clear();
  key_block(texts, key_scratch_);
  e.key = intern_key(key_scratch_, static_cast<uint32_t>(hash_bytes(key_scratch_)), e.key_group);
  return e;
}

void EntryStore::append_batched(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                                int16_t page_type, KeyClass key_class, const std::string* source_file,
                                int64_t source_line) {
  IndexEntry& e = add_entry(texts, fields, page_type, key_class, source_file, source_line);
  size_t offset = pending_bytes_.size();
  key_block(texts, pending_bytes_);
  std::string_view bytes(pending_bytes_.data() + offset, pending_bytes_.size() - offset);
  uint32_t hash = static_cast<uint32_t>(hash_bytes(bytes));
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
      const KeySlot& s = key_table_[pending_[i + kAhead].hash & (key_table_.size - 1)];
      if (s.key != nullptr) __builtin_prefetch(s.key);
    }
    const PendingKey& p = pending_[i];
    p.entry->key = intern_key({pending_bytes_.data() + p.offset, p.size}, p.hash, p.entry->key_group);
  }
  pending_.clear();
  pending_bytes_.clear();
}

std::vector<IndexEntry*> EntryStore::entry_array() {
  finish_pending_keys();
  // Reading is over: the key table is no longer needed. (An entry added
  // later would start a new group even for a known key, which keeps every
  // result right, merely slower.)
  key_table_ = KeyTable();
  std::vector<IndexEntry*> array;
  array.reserve(size_);
  for (size_t i = 0; i < size_; ++i) array.push_back(entry_chunks_[i / kEntriesPerChunk].get() + i % kEntriesPerChunk);
  return array;
}

}  // namespace idxsort
