// The index entry record and the store that keeps all accepted entries.
//
// An entry is one accepted line of a raw index file: up to three key levels,
// each with a sort text and an optional display text, an optional
// encapsulator, the page text as read and its encoded fields. Entries are
// kept in input order in an EntryStore, which owns their texts in an arena;
// the sort permutes an array of pointers to them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace idxsort {

// Class of a key text: symbols order before numbers, numbers before letters.
enum class KeyClass : int8_t { kLetter = -2, kSymbol = -1, kNumber = 0 };

// Page type of an entry marked as the second of two exact duplicates; the
// output skips such entries.
constexpr int16_t kDuplicateMark = 9999;

// At most this many fields in a compound page number.
constexpr int kMaxPageFields = 10;

// The texts of an entry, in the order they are stored.
// The six key texts come first, in the order the entries are compared.
enum EntryText : int { kSort0, kActual0, kSort1, kActual1, kSort2, kActual2, kEncap, kPageText, kEntryTexts };
constexpr int kKeyTexts = 6;

struct IndexEntry {
  std::string_view sort_key(int level) const { return text(kSort0 + 2 * level); }
  std::string_view actual_key(int level) const { return text(kActual0 + 2 * level); }
  std::string_view page_encap() const { return text(kEncap); }
  std::string_view page_text() const { return text(kPageText); }
  std::span<const int32_t> page_fields() const { return {reinterpret_cast<const int32_t*>(pages), page_field_count}; }
  std::string_view text(int which) const {
    if (which < kKeyTexts) {
      uint16_t begin = which == 0 ? 0 : key_end(which - 1);
      return {key_texts() + begin, static_cast<size_t>(key_end(which) - begin)};
    }
    const char* after_fields = pages + sizeof(int32_t) * page_field_count;
    if (which == kEncap) return {after_fields, encap_length};
    return {after_fields + encap_length, page_text_length};
  }

  // The key block, shared by every entry with the same key texts: where
  // each of the six texts ends (uint16 each), then the texts back to back.
  const char* key = nullptr;
  // The page block: the encoded page fields (int32 each), the encapsulator
  // and the page text.
  const char* pages = nullptr;
  const std::string* source_file = nullptr;
  int64_t source_line = 0;
  // Entries with the same key texts share the group, numbered from 0 in
  // the order the keys first appear.
  uint32_t key_group = 0;
  uint16_t encap_length = 0;
  int16_t page_type = -9999;  // kind of the first page field, or kDuplicateMark
  uint8_t page_text_length = 0;
  uint8_t page_field_count = 0;
  KeyClass key_class = KeyClass::kLetter;  // class of sort_key(0)
  // Order class (0 to 3) of each key text, two bits per text, filled just
  // before the sort.
  uint16_t text_ranks = 0;
  int text_rank(int which) const { return (text_ranks >> (2 * which)) & 3; }

 private:
  uint16_t key_end(int which) const { return reinterpret_cast<const uint16_t*>(key)[which]; }
  const char* key_texts() const { return key + sizeof(uint16_t) * kKeyTexts; }
};

// Entries are kept compact: an index of a million entries holds them all.
static_assert(sizeof(IndexEntry) <= 48);
// Chunks of entries are raw storage: entries need no destructor.
static_assert(std::is_trivially_destructible_v<IndexEntry>);

class EntryStore {
 public:
  EntryStore();
  ~EntryStore();
  EntryStore(const EntryStore&) = delete;
  EntryStore& operator=(const EntryStore&) = delete;

  // Keeps a file name for the whole run; entries refer to it.
  const std::string* add_file_name(std::string name);

  // Appends an accepted entry. `texts` are indexed by EntryText; `fields`
  // holds 1 to kMaxPageFields encoded page fields. An entry whose key texts
  // equal those of an earlier entry shares its key block and group.
  // REQUIRES: the key texts together hold fewer than 65536 bytes, the
  // encapsulator too, and the page text at most 255.
  IndexEntry& append(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields, int16_t page_type,
                     KeyClass key_class, const std::string* source_file, int64_t source_line);

  // As append, but the entry's key is looked up later, together with the
  // keys of the entries that follow it: lookups made side by side overlap
  // their waits for memory. The entry is complete once
  // finish_pending_keys() has run (entry_array() runs it).
  void append_batched(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields, int16_t page_type,
                      KeyClass key_class, const std::string* source_file, int64_t source_line);
  void finish_pending_keys();

  size_t size() const { return size_; }
  const IndexEntry& operator[](size_t i) const {
    return entry_chunks_[i / kEntriesPerChunk].get()[i % kEntriesPerChunk];
  }
  // The number of distinct keys, that is of key groups.
  size_t key_groups() const { return key_groups_; }

  // Pointers to all entries in input order, for the sort to permute.
  std::vector<IndexEntry*> entry_array();

 private:
  // As many entries as fill 2 MiB, one large page.
  static constexpr size_t kEntriesPerChunk = (size_t{2} << 20) / 48;

  // Everything of a new entry but its key.
  IndexEntry& add_entry(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                        int16_t page_type, KeyClass key_class, const std::string* source_file, int64_t source_line);
  // Appends to `out` the key of `texts` as its block holds it.
  static void key_block(const std::string_view (&texts)[kEntryTexts], std::string& out);
  // The key block and group of the key `bytes` (as its block holds it).
  const char* intern_key(std::string_view bytes, uint32_t hash, uint32_t& group);
  void grow_key_table();

  struct FreeChunk {
    void operator()(void* p) const { std::free(p); }
  };
  // Blocks of text allocated in large chunks, never freed before the end.
  struct Arena {
    char* allocate(size_t bytes);
    std::vector<std::unique_ptr<char, FreeChunk>> chunks;
    char* pos = nullptr;
    size_t left = 0;
    size_t last_size = 0;
  };

  // Entries live in fixed chunks, so that they never move and adding one
  // costs no allocation of its own.
  std::vector<std::unique_ptr<IndexEntry, FreeChunk>> entry_chunks_;
  size_t size_ = 0;
  std::deque<std::string> file_names_;
  // Key blocks apart from page blocks: the distinct keys stay close
  // together, which keeps looking them up cheap.
  Arena keys_arena_;
  Arena pages_arena_;

  // The distinct keys: an open-addressing table of their blocks, groups
  // and hashes.
  struct KeySlot {
    const char* key = nullptr;  // null: empty
    uint32_t group = 0;
    uint32_t hash = 0;
  };
  // The table lives in storage that may be backed by large pages: its
  // lookups are scattered over all of it.
  struct KeyTable {
    std::unique_ptr<KeySlot, FreeChunk> slots;
    size_t size = 0;  // a power of two, or 0
    KeySlot& operator[](size_t i) const { return slots.get()[i]; }
  };
  static KeyTable new_key_table(size_t size);
  uint32_t key_groups_ = 0;
  KeyTable key_table_;
  std::string key_scratch_;  // the key being added, as its block would hold it

  // Entries whose keys are still to be looked up, and those keys' bytes.
  struct PendingKey {
    IndexEntry* entry;
    uint32_t hash;
    uint32_t offset;
    uint32_t size;
  };
  static constexpr size_t kPendingKeys = 32;
  std::vector<PendingKey> pending_;
  std::string pending_bytes_;
};

}  // namespace idxsort
