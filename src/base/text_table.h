// A table of distinct texts, numbered from 1 in the order they are first
// met, for work done once per distinct text of a run (an order key, a
// shown text). A text may be entered under two kinds (0 and 1), which are
// told apart: the same bytes under both kinds are two entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/text_hash.h"

namespace idxsort {

class TextTable {
 public:
  TextTable() : slots_(kInitialSlots) {}

  // The hash find_or_add expects for `text` of `kind`.
  static size_t hash(std::string_view text, unsigned kind = 0) { return of_kind(text_hash(text), kind); }
  // The hash of a text of `kind` from its hash as a text of kind 0.
  static size_t of_kind(size_t hash, unsigned kind) { return kind == 0 ? hash : hash ^ kKindSalt; }

  // The number of `text` of `kind` (hashed to `hash`), and whether it is
  // new. The text must stay in place while the table lives.
  // REQUIRES: kind is 0 or 1; text holds fewer than 2^31 bytes.
  std::pair<uint32_t, bool> find_or_add(std::string_view text, size_t hash, unsigned kind = 0) {
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    uint32_t size = static_cast<uint32_t>(text.size()) | (kind << 31);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == 0) {
        slot = Slot{text.data(), size, tag, ++count_};
        if (2 * size_t{count_} > slots_.size()) grow();
        return {count_, true};
      }
      // The slot holds its text, so that most lookups read one line.
      if (slot.tag == tag && slot.size == size && std::string_view(slot.data, text.size()) == text)
        return {slot.id, false};
    }
  }

  // The number of distinct texts entered.
  uint32_t size() const { return count_; }

 private:
  static constexpr size_t kInitialSlots = 1024;
  static constexpr size_t kKindSalt = static_cast<size_t>(0x9e3779b97f4a7c15ULL);
  static constexpr uint32_t kSizeMask = (1u << 31) - 1;
  struct Slot {
    const char* data = nullptr;
    uint32_t size = 0;  // the text's size, the kind in the top bit
    uint32_t tag = 0;   // the high bits of the text's hash
    uint32_t id = 0;    // 0: free
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == 0) continue;
      size_t i = hash(std::string_view(slot.data, slot.size & kSizeMask), slot.size >> 31) & mask;
      while (slots_[i].id != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  uint32_t count_ = 0;
};

}  // namespace idxsort
