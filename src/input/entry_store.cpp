#include "input/entry_store.h"

#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "style/settings.h"

namespace idxsort {

EntryStore::EntryStore() = default;
EntryStore::~EntryStore() = default;

const std::string* EntryStore::add_file_name(std::string name) {
  file_names_.push_back(std::move(name));
  return &file_names_.back();
}

const std::string* EntryStore::source_file(const IndexEntry& entry) const {
  return entry.source_file_ == 0 ? nullptr : &file_names_[entry.source_file_ - 1];
}

void EntryStore::append_key_bytes(const EntryTexts& texts, std::string& out) {
  size_t start = out.size();
  size_t size = KeyBlock::key_bytes_size(texts);
  out.resize(start + size);
  KeyBlock::write_key_bytes(texts, out.data() + start, size);
}

IndexEntry& EntryStore::add_entry(const EntryTexts& texts, std::span<const int32_t> fields, int page_kind,
                                  const std::string* source_file, int64_t source_line) {
  std::string_view encap = texts[kEncap];
  std::string_view page = texts[kPageText];
  assert(!fields.empty() && fields.size() <= kMaxPageFields);
  assert(encap.size() < 65536 && page.size() <= 255);
  assert(page_kind >= 0 && page_kind < kPageKinds);
  size_t field_bytes = sizeof(int32_t) * fields.size();
  char* block = entries_.allocate(sizeof(IndexEntry) + field_bytes + encap.size() + page.size());
  IndexEntry* e = new (block) IndexEntry();
  ++size_;
  char* trailer = block + sizeof(IndexEntry);
  if (field_bytes) std::memcpy(trailer, fields.data(), field_bytes);
  if (!encap.empty()) std::memcpy(trailer + field_bytes, encap.data(), encap.size());
  if (!page.empty()) std::memcpy(trailer + field_bytes + encap.size(), page.data(), page.size());
  e->encap_length_ = static_cast<uint16_t>(encap.size());
  e->page_text_length_ = static_cast<uint8_t>(page.size());
  e->page_field_count_ = static_cast<uint8_t>(fields.size());
  e->page_kind_ = static_cast<int8_t>(page_kind);
  e->source_line = source_line;
  e->source_file_ = file_number(source_file);
  return *e;
}

uint16_t EntryStore::file_number(const std::string* source_file) {
  if (source_file != last_file_) {
    // Entries come file after file: the number of a name is looked up
    // once for each file.
    last_file_ = source_file;
    last_file_number_ = 0;
    for (size_t i = 0; i < file_names_.size() && source_file != nullptr; ++i) {
      if (&file_names_[i] == source_file) last_file_number_ = static_cast<uint16_t>(i + 1);
    }
  }
  return last_file_number_;
}

IndexEntry& EntryStore::append_batched(const EntryTexts& texts, std::span<const int32_t> fields, int page_kind,
                                       const std::string* source_file, int64_t source_line) {
  IndexEntry& e = add_entry(texts, fields, page_kind, source_file, source_line);
  if (!keys_.sharing()) {
    finish_pending_keys();
    e.key_ = keys_.add_unshared(texts);
    return e;
  }
  size_t offset = pending_bytes_.size();
  append_key_bytes(texts, pending_bytes_);
  queue_key(e, KeyTable::hash({pending_bytes_.data() + offset, pending_bytes_.size() - offset}),
            KeyBlock::text_classes(texts), offset);
  return e;
}

void EntryStore::queue_key(IndexEntry& e, uint64_t hash, uint16_t classes, size_t offset) {
  // The slot is on its way to the cache by the time the key is looked up.
  keys_.prefetch_slot(hash);
  pending_.push_back(
      {&e, hash, static_cast<uint32_t>(offset), static_cast<uint32_t>(pending_bytes_.size() - offset), classes});
  if (pending_.size() == kPendingKeys) finish_pending_keys();
}

void EntryStore::append_batch(const EntryBatch& batch, const std::string* source_file, int64_t line_offset) {
  const uint16_t file = file_number(source_file);
  // The entry before in the batch: entries of one key often come one after
  // another (a key on several pages, an index file already in order), and
  // such an entry, which the batch tells, takes the key of the one before.
  IndexEntry* before = nullptr;
  batch.for_each_entry([&](const EntryBatch::Entry& b) {
    // The record as add_entry makes it, its trailer copied whole.
    char* block = entries_.allocate(sizeof(IndexEntry) + b.trailer.size());
    IndexEntry& e = *new (block) IndexEntry();
    ++size_;
    std::memcpy(block + sizeof(IndexEntry), b.trailer.data(), b.trailer.size());
    e.encap_length_ = b.encap_length;
    e.page_text_length_ = b.page_text_length;
    e.page_field_count_ = b.page_field_count;
    e.page_kind_ = b.page_kind;
    e.source_line = b.source_line + line_offset;
    e.source_file_ = file;
    // The key as append_batched looks it up.
    if (!keys_.sharing()) {
      finish_pending_keys();
      e.key_ = keys_.intern(b.key_bytes, b.key_hash, b.key_classes, size_);  // a block of its own
      return;
    }
    IndexEntry* previous = before;
    bool same = previous != nullptr && b.same_key_as_before;
    before = &e;
    if (same && pending_.empty()) {
      // The entry before has its key already, looked up while sharing.
      e.key_ = previous->key_;
      return;
    }
    if (same) {
      // Its lookup, made again, would give the same block: the entry takes
      // it from the one before, unless sharing has stopped by then.
      PendingKey again = pending_.back();
      again.entry = &e;
      again.same_as_before = true;
      pending_.push_back(again);
      if (pending_.size() == kPendingKeys) finish_pending_keys();
      return;
    }
    size_t offset = pending_bytes_.size();
    pending_bytes_.append(b.key_bytes);
    queue_key(e, b.key_hash, b.key_classes, offset);
  });
}

void EntryStore::finish_pending_keys() {
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < pending_.size(); ++i) {
    // A few lookups ahead, the key that the slot names is fetched too.
    if (i + kAhead < pending_.size()) keys_.prefetch_block(pending_[i + kAhead].hash);
    const PendingKey& p = pending_[i];
    if (p.same_as_before && keys_.sharing()) {
      p.entry->key_ = pending_[i - 1].entry->key_;
      continue;
    }
    p.entry->key_ = keys_.intern({pending_bytes_.data() + p.offset, p.size}, p.hash, p.classes, size_);
  }
  pending_.clear();
  pending_bytes_.clear();
}

void EntryStore::end_reading() {
  finish_pending_keys();
  keys_.release_slots();
  entries_.free_chunks_ahead();
  keys_.free_chunks_ahead();
}

RoomAhead EntryStore::make_room_ahead(Room more) {
  RoomAhead room;
  room.add(entries_.make_chunks_ahead(more.entries));
  room.add(keys_.make_chunks_ahead(more.keys));
  return room;
}

}  // namespace idxsort
