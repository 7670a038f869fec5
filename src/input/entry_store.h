// The index entry record and the store that keeps all accepted entries.
//
// An entry is one accepted line of a raw index file: up to three key levels,
// each with a sort text and an optional display text, an optional
// encapsulator, the page text as read and its encoded fields. Entries are
// kept in input order in an EntryStore, which owns them in an arena and
// their key texts in key blocks (input/key_block.h); the sort permutes an
// array of pointers to them.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/arena.h"
#include "base/parallel.h"
#include "input/entry_batch.h"
#include "input/key_block.h"
#include "input/key_table.h"

namespace idxsort {

// At most this many fields in a compound page number.
constexpr int kMaxPageFields = 10;

// An entry lives in the store's arena: this header, then the encoded page
// fields (int32 each), the encapsulator and the page text. It is made and
// owned by an EntryStore and never copied.
class IndexEntry {
 public:
  IndexEntry() = default;
  IndexEntry(const IndexEntry&) = delete;
  IndexEntry& operator=(const IndexEntry&) = delete;

  std::string_view sort_key(int level) const { return text(kSort0 + 2 * level); }
  std::string_view actual_key(int level) const { return text(kActual0 + 2 * level); }
  std::string_view page_encap() const { return {trailer() + sizeof(int32_t) * page_field_count_, encap_length_}; }
  std::string_view page_text() const {
    return {trailer() + sizeof(int32_t) * page_field_count_ + encap_length_, page_text_length_};
  }
  std::span<const int32_t> page_fields() const {
    return {reinterpret_cast<const int32_t*>(trailer()), page_field_count_};
  }
  std::string_view text(int which) const {
    if (which == kEncap) return page_encap();
    if (which == kPageText) return page_text();
    return keys().text(which);
  }

  KeyBlock keys() const { return KeyBlock(key_); }
  // True when both entries share one key block, and so have the same key
  // texts (entries with the same texts need not share one).
  bool same_key(const IndexEntry& other) const { return key_ == other.key_; }
  // Where the key texts are, for fetching them ahead of use.
  const void* key_address() const { return key_; }
  // The number of the entry's key block: blocks are numbered from 0 in the
  // order they were made.
  uint32_t key_number() const { return keys().number(); }
  // Class of sort_key(0) in the byte order.
  KeyClass key_class() const { return keys().text_class(kSort0); }

  // The key block is declared first, so that the fields below pack
  // behind it.
 private:
  const char* key_ = nullptr;

 public:
  int64_t source_line = 0;

  // The kind of the first page field (a PageKind).
  int page_kind() const { return page_kind_; }
  // The second of two exact duplicates is marked, once the sort has met
  // both; the output leaves it out. Nothing else changes an entry after
  // it is stored, but a sort that starts over puts the marks back as they
  // were before it.
  bool is_duplicate() const { return duplicate_; }
  void mark_duplicate() { duplicate_ = true; }
  void set_duplicate(bool marked) { duplicate_ = marked; }

 private:
  friend class EntryStore;
  const char* trailer() const { return reinterpret_cast<const char*>(this) + sizeof(IndexEntry); }

  int8_t page_kind_ = -1;
  bool duplicate_ = false;
  uint16_t encap_length_ = 0;
  uint16_t source_file_ = 0;  // the store's number of the file, 0 for none
  uint8_t page_text_length_ = 0;
  uint8_t page_field_count_ = 0;
};

// Entries are kept compact: an index of millions of entries holds them all.
static_assert(sizeof(IndexEntry) == 24);
// Entries are raw storage in arenas: they need no destructor.
static_assert(std::is_trivially_destructible_v<IndexEntry>);

class EntryStore {
 public:
  EntryStore();
  ~EntryStore();
  EntryStore(const EntryStore&) = delete;
  EntryStore& operator=(const EntryStore&) = delete;

  // Keeps a file name for the whole run; entries refer to it.
  const std::string* add_file_name(std::string name);
  // The file an entry was read from, as add_file_name returned it, or null.
  const std::string* source_file(const IndexEntry& entry) const;

  // Appends an accepted entry. `texts` are indexed by EntryText; `fields`
  // holds 1 to kMaxPageFields encoded page fields; `source_file` is null or
  // a name from add_file_name. An entry whose key texts equal those of an
  // earlier entry shares its key block, unless the keys have turned out to
  // be nearly all distinct: then each new entry has a key block of its own.
  // The entry's key is looked up later, together with the keys of the
  // entries that follow it: lookups made side by side overlap their waits
  // for memory. The entry is complete once finish_pending_keys() has run
  // (every reader of entries runs it); until then only its key is missing.
  // REQUIRES: the key texts together hold fewer than 65536 bytes, the
  // encapsulator too, and the page text at most 255; `page_kind` is a
  // PageKind.
  IndexEntry& append_batched(const EntryTexts& texts, std::span<const int32_t> fields, int page_kind,
                             const std::string* source_file, int64_t source_line);
  void finish_pending_keys();

  // Appends the entries of `batch` in the order they were added to it, all
  // read from `source_file` (null or a name from add_file_name), each with
  // its line in the batch plus `line_offset` as its source line: the store
  // is then exactly as if append_batched had appended them one by one.
  void append_batch(const EntryBatch& batch, const std::string* source_file, int64_t line_offset);

  // Reading is over: the table that finds known keys is given back (an
  // entry added later has it built again), and so is the room made ahead.
  void end_reading();

  // The bytes the entries and the key blocks take in their arenas, to
  // measure how the store grows.
  struct Room {
    size_t entries = 0;
    size_t keys = 0;
  };
  Room room_used() const { return {entries_.bytes_used(), keys_.bytes_used()}; }
  // Makes ahead the room for `more` bytes beyond those used, and returns
  // it (what no earlier call returned) for other threads to prepare its
  // pages while entries are stored, as Arena::make_chunks_ahead does.
  RoomAhead make_room_ahead(Room more);

  size_t size() const { return size_; }
  // Up to this many distinct keys are always shared.
  static constexpr size_t kAlwaysSharedKeys = KeyTable::kAlwaysSharedKeys;

  // The number of key blocks: the number of distinct keys while the store
  // shares them.
  size_t key_blocks() const { return keys_.blocks(); }

  // Calls f(IndexEntry&) for every entry in input order.
  template <class F>
  void for_each_entry(F&& f) {
    finish_pending_keys();
    entries_.for_each_chunk([&](char* data, size_t used) {
      for (size_t at = 0; at < used;) {
        IndexEntry* e = reinterpret_cast<IndexEntry*>(data + at);
        at += entry_size(*e);
        f(*e);
      }
    });
  }

  // The same on up to `threads` threads, a chunk of the store at a time:
  // f(IndexEntry&, size_t i), i the entry's place in input order, must be
  // safe to call side by side for different entries.
  template <class F>
  void for_each_entry_on_threads(unsigned threads, F&& f) {
    finish_pending_keys();
    entries_.for_each_block_on_threads(
        threads, [](const char* block) { return entry_size(*reinterpret_cast<const IndexEntry*>(block)); },
        [&](char* block, size_t i) { f(*reinterpret_cast<IndexEntry*>(block), i); });
  }

  // Calls f(KeyBlock) for every key block, in the order of their numbers.
  template <class F>
  void for_each_key(F&& f) const {
    keys_.for_each_key(f);
  }
  // The same on up to `threads` threads, as for_each_key_on_threads of the
  // key table.
  template <class F>
  void for_each_key_on_threads(unsigned threads, F&& f) const {
    keys_.for_each_key_on_threads(threads, f);
  }

 private:
  // The bytes an entry takes in its arena.
  static size_t entry_size(const IndexEntry& e) {
    return (sizeof(IndexEntry) + sizeof(int32_t) * e.page_field_count_ + e.encap_length_ + e.page_text_length_ + 7) &
           ~size_t{7};
  }
  // Everything of a new entry but its key.
  IndexEntry& add_entry(const EntryTexts& texts, std::span<const int32_t> fields, int page_kind,
                        const std::string* source_file, int64_t source_line);
  // The store's number of a file name (0 for null).
  uint16_t file_number(const std::string* source_file);
  // Looks up the key of `e`, whose key bytes with hash `hash` are the end of
  // pending_bytes_ from `offset` on, with those of the entries that follow.
  void queue_key(IndexEntry& e, uint64_t hash, uint16_t classes, size_t offset);
  // Appends to `out` the key bytes of `texts`.
  static void append_key_bytes(const EntryTexts& texts, std::string& out);

  size_t size_ = 0;
  std::deque<std::string> file_names_;
  const std::string* last_file_ = nullptr;
  uint16_t last_file_number_ = 0;
  // Entries in input order, never moving.
  Arena entries_{8};
  KeyTable keys_;

  // Entries whose keys are still to be looked up, and those keys' bytes.
  struct PendingKey {
    IndexEntry* entry;
    uint64_t hash;
    uint32_t offset;
    uint32_t size;
    uint16_t classes;
    // The same key bytes as the entry queued before it.
    bool same_as_before = false;
  };
  static constexpr size_t kPendingKeys = 32;
  std::vector<PendingKey> pending_;
  std::string pending_bytes_;
};

}  // namespace idxsort
