// The hash of a text for the run's hash tables (keys, texts met once),
// keyed by a secret drawn when the program starts: which texts share a
// hash cannot be known from outside, so no file can be made whose lines
// all fall on one slot of a table, making each lookup walk the ones
// before. Nothing the program writes depends on the hash values.
#pragma once

#include <cstdint>
#include <string_view>

namespace idxsort {

uint64_t text_hash(std::string_view bytes);

}  // namespace idxsort
