// Entries made apart from the store, on any thread, and appended to it later
// in the order they were made (EntryStore::append_batch).
//
// A batch keeps its entries as bytes, one after another, in the form that
// is cheapest to append: for each its page fields, encapsulator and page
// text as the store's record holds them, its line, and its key bytes with
// their hash. Only what the store shares among its entries, the key blocks,
// is left to the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "base/page_buffer.h"
#include "input/key_block.h"

namespace idxsort {

class EntryBatch {
 public:
  // `expected_bytes`: about how many bytes the entries will take. The
  // entries go to `buffer`, emptied first: one that served a batch before
  // spares making new pages.
  explicit EntryBatch(size_t expected_bytes = 0, PageBuffer buffer = PageBuffer())
      : expected_bytes_(expected_bytes), bytes_(std::move(buffer)) {
    bytes_.clear();
  }

  // Adds an entry, as EntryStore::append_batched would append it (the file
  // is the batch's). Same REQUIRES.
  void add(const EntryTexts& texts, std::span<const int32_t> fields, int page_kind, int64_t source_line);

  size_t size() const { return size_; }
  // The batch's buffer, for another batch; this one is left empty.
  PageBuffer take_buffer() {
    size_ = 0;
    return std::move(bytes_);
  }

  // One entry as the batch holds it.
  struct Entry {
    int64_t source_line;
    uint64_t key_hash;
    std::string_view key_bytes;
    uint16_t key_classes;      // KeyBlock::text_classes of the key texts
    bool same_key_as_before;   // key bytes equal to those of the entry before
    std::string_view trailer;  // the page fields, encapsulator and page text
    uint16_t encap_length;
    uint8_t page_text_length;
    uint8_t page_field_count;
    int8_t page_kind;
  };
  // Calls f(const Entry&) for every entry, in the order they were added.
  template <class F>
  void for_each_entry(F&& f) const {
    for (size_t at = 0; at < bytes_.size();) f(entry_at(at));
  }

 private:
  // The entry whose bytes begin at `at`; `at` moves on to the next.
  Entry entry_at(size_t& at) const;
  // Writes the hash of the entry at unhashed_, if any, and whether its
  // key is that of the entry before.
  void hash_pending();
  std::string_view key_bytes_at(size_t at) const;
  // The hash of the key bytes `key` of the entry after the one at before_,
  // taken from it when they are its key bytes too.
  struct KeyHash {
    uint64_t hash;
    bool same_as_before;
  };
  KeyHash settle(std::string_view key) const;

  static constexpr size_t kNone = ~size_t{0};
  size_t expected_bytes_;
  // Where the last entry added begins while its key's hash is not written
  // yet; kNone when there is none.
  size_t unhashed_ = kNone;
  // Where the entry before it begins; kNone when there is none.
  size_t before_ = kNone;
  size_t size_ = 0;
  PageBuffer bytes_;
};

}  // namespace idxsort
