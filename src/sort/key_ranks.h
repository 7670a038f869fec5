// Ranks of keys: the order of the distinct keys of a run, worked out once,
// so that comparing the keys of two entries during the sort is comparing
// two numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "input/entry.h"

namespace idxsort {

// The rank of the key of every entry, by position: entries whose keys
// compare equal level by level get the same rank, and ranks order as the
// keys do. Each key group is ranked once, through its first entry, which
// it prepares for ordering (prepare_for_ordering).
// REQUIRES: keys are compared without blank skipping (then their order is
// a total preorder).
std::vector<uint32_t> rank_keys(const std::vector<IndexEntry*>& entries);

}  // namespace idxsort
