// Ranks of keys: the order of the distinct keys of a run, worked out once,
// so that comparing the keys of two entries during the sort is comparing
// two numbers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/entry_store.h"
#include "sort/ordering.h"

namespace idxsort {

// The bytes rank_entries needs for its work and its result.
size_t ranking_storage_size(const EntryStore& store);

// Makes in `storage` the RankedEntry of every entry of `store`, in input
// order, and returns the first. Entries whose keys compare equal level by
// level get the same rank, and ranks order as the keys do.
// REQUIRES: keys are compared without blank skipping; `storage` holds
// ranking_storage_size(store) bytes, aligned for any type; reading is over.
RankedEntry* rank_entries(EntryStore& store, void* storage);

}  // namespace idxsort
