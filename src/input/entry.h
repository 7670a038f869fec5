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
  std::span<const int32_t> page_fields() const {
    return {reinterpret_cast<const int32_t*>(block), page_field_count};
  }
  std::string_view text(int which) const {
    uint16_t begin = which == 0 ? 0 : text_end[which - 1];
    return {texts() + begin, static_cast<size_t>(text_end[which] - begin)};
  }
  const char* texts() const { return block + sizeof(int32_t) * page_field_count; }

  // Arena block: the encoded page fields (int32 each), then the texts back
  // to back; text i ends at text_end[i].
  const char* block = nullptr;
  const std::string* source_file = nullptr;
  int64_t source_line = 0;
  uint16_t text_end[kEntryTexts] = {};
  int16_t page_type = -9999;  // kind of the first page field, or kDuplicateMark
  uint8_t page_field_count = 0;
  KeyClass key_class = KeyClass::kLetter;  // class of sort_key(0)
  // Order class (0 to 3) of each key text, two bits per text, filled just
  // before the sort.
  uint16_t text_ranks = 0;
  int text_rank(int which) const { return (text_ranks >> (2 * which)) & 3; }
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
  // holds 1 to kMaxPageFields encoded page fields.
  // REQUIRES: the texts together hold fewer than 65536 bytes.
  IndexEntry& append(const std::string_view (&texts)[kEntryTexts], std::span<const int32_t> fields, int16_t page_type,
                     KeyClass key_class, const std::string* source_file, int64_t source_line);

  size_t size() const { return size_; }
  const IndexEntry& operator[](size_t i) const { return entry_chunks_[i / kEntriesPerChunk].get()[i % kEntriesPerChunk]; }

  // Pointers to all entries in input order, for the sort to permute.
  std::vector<IndexEntry*> entry_array();

 private:
  // As many entries as fill 2 MiB, one large page.
  static constexpr size_t kEntriesPerChunk = (size_t{2} << 20) / 48;

  char* allocate(size_t bytes);

  struct FreeChunk {
    void operator()(void* p) const { std::free(p); }
  };
  // Entries live in fixed chunks, so that they never move and adding one
  // costs no allocation of its own.
  std::vector<std::unique_ptr<IndexEntry, FreeChunk>> entry_chunks_;
  size_t size_ = 0;
  std::deque<std::string> file_names_;
  std::vector<std::unique_ptr<char, FreeChunk>> chunks_;
  char* chunk_pos_ = nullptr;
  size_t chunk_left_ = 0;
};

}  // namespace idxsort
