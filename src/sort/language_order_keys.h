// Order keys of keys ordered by language: the order of the distinct keys of
// a run after the collation of a locale, worked out once before the sort.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/thread_limits.h"
#include "input/entry_store.h"
#include "language/language_order.h"

namespace idxsort {

// The order keys of the key blocks of `store` under `language`: byte strings
// that order, as unsigned bytes, as the keys do level by level, equal
// exactly when the keys compare equal. For the ranking of the sort.
struct LanguageOrderKeys {
  std::string bytes;                   // the order keys back to back
  std::vector<std::string_view> keys;  // by key number, into `bytes`
};
// The texts are shared out among threads as `limits` allow.
// REQUIRES: reading is over.
LanguageOrderKeys language_order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering,
                                      const ThreadLimits& limits);

}  // namespace idxsort
