#include "sort/key_ranks.h"

#include <algorithm>

#include "sort/ordering.h"

namespace idxsort {

std::vector<uint32_t> rank_keys(const std::vector<IndexEntry*>& entries) {
  // Entries with identical key texts share a key group; the first entry of
  // each group stands for it.
  uint32_t groups = 0;
  for (const IndexEntry* e : entries) groups = std::max(groups, e->key_group + 1);
  std::vector<IndexEntry*> first(groups, nullptr);
  for (IndexEntry* e : entries) {
    if (first[e->key_group] == nullptr) {
      prepare_for_ordering(*e);
      first[e->key_group] = e;
    }
  }

  // Order the distinct keys, by their prefixes where those differ; keys
  // that compare equal (007 and 7, say) share a rank.
  struct Key {
    uint64_t prefix;
    const IndexEntry* entry;
    uint32_t group;
    uint8_t rank0;
  };
  std::vector<Key> keys;
  keys.reserve(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    if (first[g] == nullptr) continue;
    keys.push_back({sort_key_prefix(*first[g]), first[g], g, static_cast<uint8_t>(first[g]->text_rank(kSort0))});
  }
  first = {};
  auto compare = [](const Key& x, const Key& y) {
    if (x.prefix != y.prefix && x.rank0 == y.rank0) return x.prefix < y.prefix ? -1 : 1;
    return compare_entry_keys(*x.entry, *y.entry, false);
  };
  std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) { return compare(x, y) < 0; });
  std::vector<uint32_t> rank(groups);
  uint32_t next = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && compare(keys[k - 1], keys[k]) != 0) ++next;
    rank[keys[k].group] = next;
  }

  std::vector<uint32_t> ranks(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) ranks[i] = rank[entries[i]->key_group];
  return ranks;
}

}  // namespace idxsort
