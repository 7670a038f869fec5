#include "sort/key_ranks.h"

#include <algorithm>

#include "sort/ordering.h"

namespace idxsort {

std::vector<uint32_t> rank_key_groups(const std::vector<IndexEntry*>& entries) {
  uint32_t groups = 0;
  for (const IndexEntry* e : entries) groups = std::max(groups, e->key_group + 1);

  // The distinct keys are ordered by the first 16 bytes of their order
  // keys (byte strings that compare as the keys do), and by the full
  // comparison of their keys where those agree.
  struct Key {
    uint64_t head[2];  // the first bytes of the order key, as big-endian numbers
    const IndexEntry* entry;
    uint32_t group;
  };
  // The first entry of each key group stands for it.
  std::vector<Key> keys;
  keys.reserve(groups);
  std::vector<bool> seen(groups);
  std::string bytes;
  for (IndexEntry* e : entries) {
    if (seen[e->key_group]) continue;
    seen[e->key_group] = true;
    bytes.clear();
    append_order_key(*e, bytes);
    Key k{{0, 0}, e, e->key_group};
    for (size_t i = 0; i < 16; ++i) {
      unsigned char c = i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
      k.head[i / 8] = (k.head[i / 8] << 8) | c;
    }
    prepare_for_ordering(*e);
    keys.push_back(k);
  }
  std::vector<bool>().swap(seen);
  // Order keys never begin one another, so where the heads differ they
  // differ within both keys and decide as the keys do.
  auto compare = [](const Key& x, const Key& y) {
    if (x.head[0] != y.head[0]) return x.head[0] < y.head[0] ? -1 : 1;
    if (x.head[1] != y.head[1]) return x.head[1] < y.head[1] ? -1 : 1;
    return compare_entry_keys(*x.entry, *y.entry, false);
  };
  std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) { return compare(x, y) < 0; });
  std::vector<uint32_t> rank(groups);
  uint32_t next = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && compare(keys[k - 1], keys[k]) != 0) ++next;
    rank[keys[k].group] = next;
  }
  return rank;
}

}  // namespace idxsort
