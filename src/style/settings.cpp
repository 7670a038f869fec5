/*
 * Counts the newlines in a text; an empty one gives zero.
 */
#include "style/settings.h"

#include <algorithm>

namespace idxsort {

int64_t count_newlines(std::string_view text) { return std::count(text.begin(), text.end(), '\n'); }

}  // namespace idxsort
