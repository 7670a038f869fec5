#include "sort/key_ranks.h"

#include <algorithm>

#include "sort/ordering.h"

namespace idxsort {

std::vector<uint32_t> rank_key_groups(const std::vector<IndexEntry*>& entries) {
  uint32_t groups = 0;
  for (const IndexEntry* e : entries) groups = std::max(groups, e->key_group + 1);

  // The distinct keys are ordered by their order keys, byte strings that
  // compare as the keys do; the first 16 bytes sit in the record.
  struct Key {
    uint64_t head[2];  // the first bytes of the order key, as big-endian numbers
    uint32_t offset;
    uint32_t size;
    uint32_t group;
  };
  std::vector<Key> keys;
  keys.reserve(groups);
  std::string bytes;
  bytes.reserve(size_t{groups} * 48);
  std::vector<bool> seen(groups);
  // The first entry of each key group stands for it.
  for (const IndexEntry* e : entries) {
    if (seen[e->key_group]) continue;
    seen[e->key_group] = true;
    size_t offset = bytes.size();
    append_order_key(*e, bytes);
    Key k{{0, 0}, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes.size() - offset), e->key_group};
    for (size_t i = 0; i < 16; ++i) {
      unsigned char c = i < k.size ? static_cast<unsigned char>(bytes[offset + i]) : 0;
      k.head[i / 8] = (k.head[i / 8] << 8) | c;
    }
    keys.push_back(k);
  }
  std::vector<bool>().swap(seen);
  // Order keys never begin one another, so where the heads differ they
  // differ within both keys and decide as the keys do.
  auto compare = [&](const Key& x, const Key& y) {
    if (x.head[0] != y.head[0]) return x.head[0] < y.head[0] ? -1 : 1;
    if (x.head[1] != y.head[1]) return x.head[1] < y.head[1] ? -1 : 1;
    int r = std::string_view(bytes.data() + x.offset, x.size).compare({bytes.data() + y.offset, y.size});
    return r < 0 ? -1 : r > 0 ? 1 : 0;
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
