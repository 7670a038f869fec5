// Ranks of keys: the order of the distinct keys of a run, worked out once,
// so that comparing the keys of two entries during the sort is comparing
// two numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "input/entry.h"

namespace idxsort {

// Prepares every entry for ordering (prepare_for_ordering) and returns the
// rank of the key of every entry, by position: entries whose keys compare
// equal level by level get the same rank, and ranks order as the keys do.
// REQUIRES: keys are compared without blank skipping (then their order is
// a total preorder).
std::vector<uint32_t> rank_keys(const std::vector<IndexEntry*>& entries);

}  // namespace idxsort
