#include "input/entry.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace idxsort {

namespace {

// Texts are kept in chunks of 4 MiB aligned to 2 MiB, which the system may
// back with large pages: fewer page faults while a large index is read.
constexpr size_t kChunkSize = 4 << 20;
constexpr size_t kChunkAlign = 2 << 20;

void* new_chunk(size_t size) {
  size = (size + kChunkAlign - 1) & ~(kChunkAlign - 1);
  void* p = std::aligned_alloc(kChunkAlign, size);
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

// Bump allocation in 1 MiB chunks; blocks start 4-byte aligned so that page
// fields can be read in place.
char* EntryStore::allocate(size_t bytes) {
  bytes = (bytes + 3) & ~size_t{3};
  if (bytes > chunk_left_) {
    size_t size = bytes > kChunkSize ? bytes : kChunkSize;
    chunks_.emplace_back(static_cast<char*>(new_chunk(size)));
    chunk_pos_ = chunks_.back().get();
    chunk_left_ = size;
  }
  char* p = chunk_pos_;
  chunk_pos_ += bytes;
  chunk_left_ -= bytes;
  return p;
}

IndexEntry& EntryStore::append(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                               int16_t page_type, KeyClass key_class, const std::string* source_file,
                               int64_t source_line) {
  IndexEntry e;
  size_t text_bytes = 0;
  for (int i = 0; i < kEntryTexts; ++i) {
    text_bytes += texts[i].size();
    e.text_end[i] = static_cast<uint16_t>(text_bytes);
  }
  size_t field_bytes = sizeof(int32_t) * fields.size();
  char* block = allocate(field_bytes + text_bytes);
  if (field_bytes) std::memcpy(block, fields.data(), field_bytes);
  char* t = block + field_bytes;
  for (const auto& text : texts) {
    if (!text.empty()) std::memcpy(t, text.data(), text.size());
    t += text.size();
  }
  e.block = block;
  e.page_field_count = static_cast<uint8_t>(fields.size());
  e.key_class = key_class;
  e.page_type = page_type;
  e.source_file = source_file;
  e.source_line = source_line;
  if (size_ % kEntriesPerChunk == 0) {
    entry_chunks_.emplace_back(static_cast<IndexEntry*>(new_chunk(sizeof(IndexEntry) * kEntriesPerChunk)));
  }
  IndexEntry* slot = entry_chunks_.back().get() + size_ % kEntriesPerChunk;
  new (slot) IndexEntry(e);
  ++size_;
  return *slot;
}

std::vector<IndexEntry*> EntryStore::entry_array() {
  std::vector<IndexEntry*> array;
  array.reserve(size_);
  for (size_t i = 0; i < size_; ++i) array.push_back(entry_chunks_[i / kEntriesPerChunk].get() + i % kEntriesPerChunk);
  return array;
}

}  // namespace idxsort
