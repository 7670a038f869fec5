// Ranks of keys ordered by language: the order of the distinct keys of a
// run after the collation of a locale, worked out once before the sort.
#pragma once

#include "input/entry_store.h"
#include "language/language_order.h"
#include "sort/ordering.h"

namespace idxsort {

// Makes in `storage` the RankedEntry of every entry of `store`, in input
// order, and returns the first. Ranks order as the keys do under
// `language`, and keys that compare equal level by level share a rank.
// REQUIRES: `storage` holds ranking_storage_size(store) bytes, aligned for
// any type; reading is over.
RankedEntry* rank_entries_by_language(EntryStore& store, void* storage, const LanguageOrder& language,
                                      bool letter_ordering);

}  // namespace idxsort
