#include "sort/language_ranks.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sort/key_ranks.h"

namespace idxsort {

namespace {

// The distinct key texts of a run, each with its order key. The same
// texts recur across keys (sub-entries under many entries, the empty
// display text everywhere), and an order key costs a collation key and a
// letter-group lookup: each is made once per text.
class TextTable {
 public:
  TextTable(const LanguageOrder& language, bool letter_ordering)
      : language_(language), letter_ordering_(letter_ordering) {
    slots_.assign(kInitialSlots, Slot{});
    // The empty text is text 0.
    add_order_key(std::string_view());
  }

  // The number of `text`, its order key made when it is new. The text must
  // stay in place while the table lives.
  uint32_t id_of(std::string_view text) {
    if (text.empty()) return 0;
    size_t hash = std::hash<std::string_view>{}(text);
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == 0) {
        slot = Slot{text.data(), static_cast<uint32_t>(text.size()), tag, add_order_key(text)};
        if (2 * size() > slots_.size()) grow();
        return slot_id_of_last();
      }
      // The slot holds its text, so that most lookups read one line.
      if (slot.tag == tag && slot.size == text.size() && std::string_view(slot.data, slot.size) == text) return slot.id;
    }
  }

  // The lookup is over: its slots are given back.
  void end_lookup() { std::vector<Slot>().swap(slots_); }

  size_t size() const { return ends_.size(); }
  std::string_view order_key(uint32_t id) const {
    size_t begin = id == 0 ? 0 : ends_[id - 1];
    return std::string_view(keys_).substr(begin, ends_[id] - begin);
  }

 private:
  static constexpr size_t kInitialSlots = 1024;
  struct Slot {
    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t tag = 0;  // the high bits of the text's hash
    uint32_t id = 0;   // 0: free (the empty text is never looked up)
  };

  uint32_t slot_id_of_last() const { return static_cast<uint32_t>(ends_.size() - 1); }

  uint32_t add_order_key(std::string_view text) {
    language_.append_order_key(keys_, text, letter_ordering_);
    ends_.push_back(keys_.size());
    return slot_id_of_last();
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == 0) continue;
      size_t i = std::hash<std::string_view>{}(std::string_view(slot.data, slot.size)) & mask;
      while (slots_[i].id != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  const LanguageOrder& language_;
  bool letter_ordering_;
  std::vector<Slot> slots_;
  std::string keys_;          // the order keys back to back
  std::vector<size_t> ends_;  // where each order key ends
};

}  // namespace

LanguageOrderKeys language_order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering) {
  // Each key as the numbers of its six texts, by key group, and the rank of
  // each text; the table of texts and their order keys goes before the
  // keys' order keys are made.
  std::vector<std::array<uint32_t, kKeyTexts>> keys(store.key_groups());
  std::vector<uint32_t> text_ranks;
  {
    TextTable table(language, letter_ordering);
    store.for_each_key([&](KeyBlock key) {
      std::array<uint32_t, kKeyTexts>& texts = keys[key.group()];
      for (int i = 0; i < kKeyTexts; ++i) texts[i] = table.id_of(key.text(i));
    });
    table.end_lookup();
    // The texts ranked by their order keys, equal keys equal.
    std::vector<std::string_view> text_keys(table.size());
    for (uint32_t id = 0; id < text_keys.size(); ++id) text_keys[id] = table.order_key(id);
    text_ranks = rank_strings(text_keys);
  }

  // No order key of a text begins another's, so keys order as the
  // sequences of the ranks of their texts: each key's order key is those
  // six ranks as big-endian numbers.
  LanguageOrderKeys result;
  constexpr size_t kKeyBytes = 4 * kKeyTexts;
  result.bytes.resize(kKeyBytes * keys.size());
  result.keys.reserve(keys.size());
  for (size_t g = 0; g < keys.size(); ++g) {
    char* p = result.bytes.data() + kKeyBytes * g;
    for (int i = 0; i < kKeyTexts; ++i) {
      uint32_t r = text_ranks[keys[g][i]];
      for (int b = 0; b < 4; ++b) p[4 * i + b] = static_cast<char>(r >> (24 - 8 * b));
    }
    result.keys.emplace_back(p, kKeyBytes);
  }
  return result;
}

}  // namespace idxsort
