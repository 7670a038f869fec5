// Ranks of keys: the order of the distinct keys of a run, worked out once,
// so that comparing the keys of two entries during the sort is comparing
// two numbers.
#pragma once

#include <cstdint>
#include <vector>

#include "input/entry.h"

namespace idxsort {

// The rank of every key group among the groups of `entries`: groups whose
// keys compare equal level by level get the same rank, and ranks order as
// the keys do. Each group is ranked through the order key of its first
// entry.
// REQUIRES: keys are compared without blank skipping.
std::vector<uint32_t> rank_key_groups(const std::vector<IndexEntry*>& entries);

}  // namespace idxsort
