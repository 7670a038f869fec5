// The entries of a store in input order, as an array a test can sort or
// hand to the output.
#pragma once

#include <vector>

#include "input/entry_store.h"

namespace idxsort::testing {

// Pointers to all entries of `store` in input order. Ends reading.
std::vector<IndexEntry*> entry_array(EntryStore& store);

}  // namespace idxsort::testing
