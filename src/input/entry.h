// The index entry record and the store that keeps all accepted entries.
//
// An entry is one accepted line of a raw index file: up to three key levels,
// each with a sort text and an optional display text, an optional
// encapsulator, the page text as read and its encoded fields. Entries are
// kept in input order in an EntryStore, which owns them and their texts in
// arenas; the sort permutes an array of pointers to them.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// Order class of one key text: an empty text first, then symbols, numbers
// and letters.
enum TextRank : uint8_t { kEmptyText = 0, kSymbolText = 1, kNumberText = 2, kLetterText = 3 };

// Page type of an entry marked as the second of two exact duplicates; the
// output skips such entries.
constexpr int16_t kDuplicateMark = 9999;

// At most this many fields in a compound page number.
constexpr int kMaxPageFields = 10;

// The texts of an entry, in the order they are stored.
// The six key texts come first, in the order the entries are compared.
enum EntryText : int { kSort0, kActual0, kSort1, kActual1, kSort2, kActual2, kEncap, kPageText, kEntryTexts };
constexpr int kKeyTexts = 6;

// The key texts of an entry, a view of their key block in the store; the
// entries with the same key texts share one block while the store shares
// keys. A block holds
//   uint32 number, uint16 text ranks (two bits a text), int8 key class,
//   uint8 width of the ends (1 or 2 bytes), the end of each of the six
//   texts, then the texts back to back.
// Two blocks hold the same texts exactly when they agree from the ends on.
class KeyTexts {
 public:
  static constexpr size_t kNumber = 0;
  static constexpr size_t kRanks = 4;
  static constexpr size_t kClass = 6;
  static constexpr size_t kWidth = 7;
  static constexpr size_t kEnds = 8;

  explicit KeyTexts(const char* block) : block_(block) {}

  // REQUIRES: which < kKeyTexts.
  std::string_view text(int which) const {
    size_t begin = which == 0 ? 0 : end(which - 1);
    return {texts() + begin, end(which) - begin};
  }
  // The TextRank of each text.
  int text_rank(int which) const { return (read<uint16_t>(kRanks) >> (2 * which)) & 3; }
  // Class of text(0).
  KeyClass key_class() const { return static_cast<KeyClass>(read<int8_t>(kClass)); }
  // While entries are read, the key's group: keys are numbered from 0 in
  // the order they first appear. The sort may number them anew.
  uint32_t number() const { return read<uint32_t>(kNumber); }
  // The bytes from the ends on.
  std::string_view bytes() const { return {block_ + kEnds, static_cast<size_t>(texts() - block_ - kEnds) + end(5)}; }
  const char* block() const { return block_; }

 private:
  template <class T>
  T read(size_t offset) const {
    T value;
    std::memcpy(&value, block_ + offset, sizeof value);
    return value;
  }
  bool wide() const { return block_[kWidth] == 2; }
  size_t end(int which) const {
    return wide() ? read<uint16_t>(kEnds + 2 * static_cast<size_t>(which))
                  : static_cast<unsigned char>(block_[kEnds + static_cast<size_t>(which)]);
  }
  const char* texts() const { return block_ + kEnds + (wide() ? 2 : 1) * kKeyTexts; }

  const char* block_;
};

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

  KeyTexts keys() const { return KeyTexts(key_); }
  // True when both entries share one key block, and so have the same key
  // texts (entries with the same texts need not share one).
  bool same_key(const IndexEntry& other) const { return key_ == other.key_; }
  // Where the key texts are, for fetching them ahead of use.
  const void* key_address() const { return key_; }
  // The group of the entry's key block, numbered from 0 in the order the
  // blocks were made; only until the sort numbers the keys anew.
  uint32_t key_group() const { return keys().number(); }
  // Class of sort_key(0).
  KeyClass key_class() const { return keys().key_class(); }
  // The TextRank of each key text.
  int text_rank(int which) const { return keys().text_rank(which); }

  // The key block is declared first, so that the fields below pack
  // behind it.
 private:
  const char* key_ = nullptr;

 public:
  int64_t source_line = 0;
  int16_t page_type = -9999;  // kind of the first page field, or kDuplicateMark

 private:
  friend class EntryStore;
  const char* trailer() const { return reinterpret_cast<const char*>(this) + sizeof(IndexEntry); }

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
  // earlier entry shares its key block and group, unless the keys have
  // turned out to be nearly all distinct: then each new entry has a key
  // block of its own.
  // REQUIRES: the key texts together hold fewer than 65536 bytes, the
  // encapsulator too, and the page text at most 255.
  IndexEntry& append(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields, int16_t page_type,
                     const std::string* source_file, int64_t source_line);

  // As append, but the entry's key is looked up later, together with the
  // keys of the entries that follow it: lookups made side by side overlap
  // their waits for memory. The entry is complete once
  // finish_pending_keys() has run (every reader of entries runs it).
  void append_batched(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields, int16_t page_type,
                      const std::string* source_file, int64_t source_line);
  void finish_pending_keys();

  // Reading is over: the table that finds known keys is given back (an
  // entry added later has it built again).
  void end_reading();

  size_t size() const { return size_; }
  // Up to this many distinct keys are always shared.
  static constexpr size_t kAlwaysSharedKeys = 3 << 15;

  // The number of key blocks, that is of key groups: the number of
  // distinct keys while the store shares them.
  size_t key_groups() const { return key_groups_; }

  // Calls f(IndexEntry&) for every entry in input order.
  template <class F>
  void for_each_entry(F&& f) {
    finish_pending_keys();
    for (const Arena::Chunk& chunk : entries_arena_.chunks) {
      for (size_t at = 0; at < chunk.used;) {
        IndexEntry* e = reinterpret_cast<IndexEntry*>(chunk.data.get() + at);
        at += entry_size(*e);
        f(*e);
      }
    }
  }

  // Calls f(KeyTexts) for every key block, in the order of their groups.
  template <class F>
  void for_each_key(F&& f) const {
    for (const Arena::Chunk& chunk : keys_arena_.chunks) {
      for (size_t at = 0; at < chunk.used;) {
        KeyTexts key(chunk.data.get() + at);
        at += key_block_size(key);
        f(key);
      }
    }
  }
  // Gives a key block a new number, shown by KeyTexts::number() (the sort
  // numbers them by rank).
  void renumber_key(KeyTexts key, uint32_t number);

  // Pointers to all entries in input order, for the sort to permute. Ends
  // reading.
  std::vector<IndexEntry*> entry_array();

 private:
  // The bytes a key block takes in its arena.
  static size_t key_block_size(KeyTexts key) { return KeyTexts::kEnds + key.bytes().size(); }
  // The bytes an entry takes in its arena.
  static size_t entry_size(const IndexEntry& e) {
    return (sizeof(IndexEntry) + sizeof(int32_t) * e.page_field_count_ + e.encap_length_ + e.page_text_length_ + 7) &
           ~size_t{7};
  }
  // Everything of a new entry but its key.
  IndexEntry& add_entry(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields,
                        int16_t page_type, const std::string* source_file, int64_t source_line);
  // Appends to `out` the part of the key block of `texts` from the ends on.
  static void key_bytes(const std::string_view (&texts)[kEntryTexts], std::string& out);
  // The key block of the key `bytes` (key_bytes of its texts).
  const char* intern_key(std::string_view bytes, uint64_t hash);
  const char* new_key_block(std::string_view bytes);
  const char* unshared_key(const std::string_view (&texts)[kEntryTexts]);
  char* allocate_key_block(size_t key_bytes);
  const char* finish_key_block(char* block, size_t key_bytes);
  static size_t key_bytes_size(const std::string_view (&texts)[kEntryTexts]);
  // Writes the key bytes of `texts`, `size` of them (key_bytes_size), at p.
  static void write_key_bytes(const std::string_view (&texts)[kEntryTexts], char* p, size_t size);
  void rebuild_key_table();

  struct FreeChunk {
    void operator()(void* p) const { std::free(p); }
  };
  // Blocks allocated in large chunks, never freed before the end; each
  // chunk knows how much of it is used, so that its blocks can be walked.
  struct Arena {
    explicit Arena(size_t align) : align(align) {}
    char* allocate(size_t bytes);
    struct Chunk {
      std::unique_ptr<char, FreeChunk> data;
      size_t used = 0;
    };
    std::vector<Chunk> chunks;
    size_t align;
    size_t left = 0;
    size_t last_size = 0;
  };

  size_t size_ = 0;
  std::deque<std::string> file_names_;
  const std::string* last_file_ = nullptr;
  uint16_t last_file_number_ = 0;
  // Entries in input order, never moving.
  Arena entries_arena_{8};
  // Key blocks apart from entries: the distinct keys stay close together,
  // which keeps looking them up cheap, and can be walked in group order.
  // Blocks are read byte-wise and need no alignment.
  Arena keys_arena_{1};

  // The distinct keys: an open-addressing table of their blocks, each slot
  // the block's address with the top 16 bits of its key's hash above it
  // (0: empty). The table may be backed by large pages: its lookups are
  // scattered over all of it.
  struct KeyTable {
    std::unique_ptr<uint64_t, FreeChunk> slots;
    size_t size = 0;  // a power of two, or 0
    uint64_t& operator[](size_t i) const { return slots.get()[i]; }
  };
  static KeyTable new_key_table(size_t size);
  uint32_t key_groups_ = 0;
  KeyTable key_table_;
  // Whether new entries look for an earlier key block with their texts;
  // given up when keys are found to be nearly all distinct: when a table
  // of more than kAlwaysSharedSlots slots would hold keys for more than
  // three in four entries.
  bool sharing_keys_ = true;
  static constexpr size_t kAlwaysSharedSlots = kAlwaysSharedKeys / 3 * 4;
  std::string key_scratch_;  // the key being added, as its block would hold it

  // Entries whose keys are still to be looked up, and those keys' bytes.
  struct PendingKey {
    IndexEntry* entry;
    uint64_t hash;
    uint32_t offset;
    uint32_t size;
  };
  static constexpr size_t kPendingKeys = 32;
  std::vector<PendingKey> pending_;
  std::string pending_bytes_;
};

}  // namespace idxsort
