/*
 * Collects the addresses of a store's entries after ending its reading; the store keeps the
 * entries themselves.
 */
#include "entry_array.h"

namespace idxsort::testing {

std::vector<IndexEntry*> entry_array(EntryStore& store) {
  store.end_reading();
  std::vector<IndexEntry*> array;
  array.reserve(store.size());
  store.for_each_entry([&](IndexEntry& e) { array.push_back(&e); });
  return array;
}

}  // namespace idxsort::testing
