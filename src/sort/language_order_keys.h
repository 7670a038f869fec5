// Order keys of keys ordered by language: the order of the distinct keys of
// a run after the collation of a locale, worked out once before the sort.
#pragma once

#include "base/thread_limits.h"
#include "base/unset_array.h"
#include "input/entry_store.h"
#include "input/shown_keys.h"
#include "language/language_order.h"
#include "sort/key_ranks.h"

namespace idxsort {

// The order of the key blocks of `store` under `language`, as the ranks of
// their texts among all texts of the run: keys order as their sequences
// of ranks do, number by number, level by level, and are equal exactly
// when the keys compare equal. For the ranking of the sort.
struct LanguageOrderKeys {
  UnsetArray<TextRanks> keys;  // by key number
  // By key number, the group of the level-0 sort text (of its shown text
  // when read as markup), which groups and heads the index.
  UnsetArray<KeyGroup> groups;
};
// The texts are shared out among threads as `limits` allow. With `shown`,
// sort texts are read as markup: each compares first as its shown text,
// then as itself. Their shown texts are read into `shown` on the way, which
// is complete afterwards.
// REQUIRES: reading is over; `shown`, if given, is the store's, with
// nothing read yet.
LanguageOrderKeys language_order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering,
                                      const ThreadLimits& limits, ShownKeys* shown = nullptr);

}  // namespace idxsort
