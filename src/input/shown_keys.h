// The shown texts of the sort texts of a run's keys (order/shown_text.h):
// what the order compares first, and what the letter groups and headings
// are made from, when sort texts are read as markup.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/unset_array.h"
#include "input/entry_store.h"
#include "input/key_block.h"

namespace idxsort {

class ShownKeys {
 public:
  // A table for the keys of `store`, nothing read yet. It is complete once
  // read_all() has run, or once make_table() and set() have named the text
  // of every sort text that does not show itself.
  // REQUIRES: reading is over (EntryStore::end_reading); the store
  // outlives this and gains no keys while it lives.
  explicit ShownKeys(const EntryStore& store);
  ShownKeys(const ShownKeys&) = delete;
  ShownKeys& operator=(const ShownKeys&) = delete;

  // Reads every sort text of the store, in this thread.
  void read_all();

  // Texts may also be read in threads side by side, each thread one share
  // of the texts, by a caller that tells the distinct texts apart: it reads
  // each once, with add(), and names for every sort text the text it is,
  // with set(). Called before any add(); forgets nothing read before.
  // REQUIRES: 1 <= shares <= kMostShares.
  static constexpr unsigned kMostShares = 16;
  void share_out(unsigned shares);
  // Reads `text` in share `share` and returns its number (never 0), for
  // set(). Threads may add to different shares side by side.
  // REQUIRES: shows_itself(text) is false.
  uint32_t add(unsigned share, std::string_view text);
  // The table set() fills, every sort text showing itself until set: made
  // only when the texts are named, so that it takes no memory while they
  // are read and collated.
  void make_table() {
    make_table_to_fill();
    std::fill(shown_of_.begin(), shown_of_.end(), 0);
  }
  // The same with nothing in it, for a caller that sets every level of
  // every key before it reads any: the threads that set them are the first
  // to touch its memory.
  void make_table_to_fill() { shown_of_ = UnsetArray<uint32_t>(kLevels * store_.key_blocks()); }
  // The sort text of `level` (0 to 2) of the key numbered `key` is the text
  // numbered `text` by add(), or 0: a text that shows itself. Threads may
  // set the texts of different keys side by side.
  // REQUIRES: make_table() has run.
  void set(size_t key, int level, uint32_t text) {
    assert(kLevels * key + static_cast<size_t>(level) < shown_of_.size());
    shown_of_[kLevels * key + static_cast<size_t>(level)] = text;
  }

  // The shown text of the sort text of `level` of `key`.
  // REQUIRES: the table is complete.
  std::string_view shown(KeyBlock key, int level) const {
    assert(kLevels * key.number() + static_cast<size_t>(level) < shown_of_.size());
    uint32_t t = shown_of_[kLevels * key.number() + static_cast<size_t>(level)];
    return t == 0 ? key.text(kSort0 + 2 * level) : text(t);
  }
  // The shown text numbered `number` by add().
  std::string_view text(uint32_t number) const {
    return shares_[number >> kShareShift]->texts[(number & kNumberMask) - 1];
  }

 private:
  static constexpr size_t kLevels = 3;
  static constexpr int kShareShift = 28;
  static constexpr uint32_t kNumberMask = (1u << kShareShift) - 1;
  static_assert(kMostShares <= (1u << (32 - kShareShift)), "the share of a text fits above its number");

  // The shown texts one thread has read, numbered from 1 in the order they
  // were added.
  struct Share {
    std::vector<std::string_view> texts;
    Arena bytes{1, Arena::kSmallChunks};
    std::string work;
  };

  const EntryStore& store_;
  // By key number and level: 0 for a text that shows itself (or is not
  // read yet), else its share and its number there.
  UnsetArray<uint32_t> shown_of_;
  std::vector<std::unique_ptr<Share>> shares_;
};

}  // namespace idxsort
