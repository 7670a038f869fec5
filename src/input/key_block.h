// Key blocks: the six key texts of an entry (sort and display text of each
// level) in one block of bytes, which the entries with the same key texts
// share while the store shares keys.
//
// A block holds
//   uint32 key number, uint16 classes of the texts (two bits a text), uint8
//   width of the end offsets (1 or 2 bytes), the end offset of each of the
//   six texts, then the texts back to back.
// Everything from the end offsets on is the block's key bytes: two blocks hold
// the same texts exactly when their key bytes are equal.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "order/key_class.h"

namespace idxsort {

// The texts of an entry, in the order they are stored. The six key texts
// come first, in the order the entries are compared.
enum EntryText : int { kSort0, kActual0, kSort1, kActual1, kSort2, kActual2, kEncap, kPageText, kEntryTexts };
constexpr int kKeyTexts = 6;

// The texts of an entry, as the store is handed them: indexed by EntryText.
using EntryTexts = std::string_view[kEntryTexts];

// A read-only view of one key block.
class KeyBlock {
 public:
  static constexpr size_t kNumber = 0;
  static constexpr size_t kClasses = 4;
  static constexpr size_t kOffsetWidth = 6;
  static constexpr size_t kEndOffsets = 7;

  explicit KeyBlock(const char* block) : block_(block) {}

  // REQUIRES: which < kKeyTexts.
  std::string_view text(int which) const {
    assert(which >= 0 && which < kKeyTexts);
    size_t begin = which == 0 ? 0 : end_offset(which - 1);
    return {texts() + begin, end_offset(which) - begin};
  }
  // The class of text(which) in the byte order.
  KeyClass text_class(int which) const { return static_cast<KeyClass>((read<uint16_t>(kClasses) >> (2 * which)) & 3); }
  // The key's number: blocks are numbered from 0 in the order they were
  // made.
  uint32_t number() const { return read<uint32_t>(kNumber); }
  // The key bytes: the end offsets and the texts.
  std::string_view key_bytes() const {
    return {block_ + kEndOffsets, static_cast<size_t>(texts() - block_ - kEndOffsets) + end_offset(kKeyTexts - 1)};
  }
  // The bytes the whole block takes.
  size_t size() const { return kEndOffsets + key_bytes().size(); }
  const char* address() const { return block_; }

  // Writing a block: the size of the key bytes of `texts`; the key bytes
  // themselves, `size` of them, at `p`; the header of a block whose key
  // bytes are in place.
  // REQUIRES: the key texts together hold fewer than 65536 bytes.
  static size_t key_bytes_size(const EntryTexts& texts);
  static void write_key_bytes(const EntryTexts& texts, char* p, size_t size);
  static void write_header(char* block, size_t key_bytes, uint32_t number, uint16_t classes);
  // The classes of the six texts, as the header holds them.
  static uint16_t text_classes(const EntryTexts& texts);

 private:
  template <class T>
  T read(size_t offset) const {
    T value;
    std::memcpy(&value, block_ + offset, sizeof value);
    return value;
  }
  bool wide() const { return block_[kOffsetWidth] == 2; }
  size_t end_offset(int which) const {
    return wide() ? read<uint16_t>(kEndOffsets + 2 * static_cast<size_t>(which))
                  : static_cast<unsigned char>(block_[kEndOffsets + static_cast<size_t>(which)]);
  }
  const char* texts() const { return block_ + kEndOffsets + (wide() ? size_t{2} : size_t{1}) * kKeyTexts; }

  const char* block_;
};

}  // namespace idxsort
