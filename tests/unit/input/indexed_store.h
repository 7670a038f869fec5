// An entry store whose entries a test can reach by their input position.
#pragma once

#include <cstddef>
#include <stdexcept>

#include "input/entry_store.h"

namespace idxsort {

class IndexedStore : public EntryStore {
 public:
  // The entry at input position i (walks the store: for small tests).
  const IndexEntry& operator[](size_t i) {
    const IndexEntry* found = nullptr;
    size_t k = 0;
    for_each_entry([&](const IndexEntry& e) {
      if (k++ == i) found = &e;
    });
    if (found == nullptr) throw std::out_of_range("no entry at that position");
    return *found;
  }
};

}  // namespace idxsort
