#include "sort/key_ranks.h"

#include <algorithm>

#include "sort/ordering.h"

namespace idxsort {

std::vector<uint32_t> rank_keys(const std::vector<IndexEntry*>& entries) {
  // Entries with identical key texts share a key group; the first entry of
  // each group stands for it.
  uint32_t groups = 0;
  for (const IndexEntry* e : entries) groups = std::max(groups, e->key_group + 1);
  std::vector<const IndexEntry*> first(groups, nullptr);
  for (const IndexEntry* e : entries) {
    if (first[e->key_group] == nullptr) first[e->key_group] = e;
  }

  // The distinct keys are ordered by their order keys, byte strings that
  // compare as the keys do; the first eight bytes sit in the record.
  struct Key {
    uint64_t head[2];  // the first 16 bytes of the order key, as big-endian numbers
    uint32_t offset;
    uint32_t size;
    uint32_t group;
  };
  std::string bytes;
  bytes.reserve(size_t{groups} * 64);
  std::vector<Key> keys;
  keys.reserve(groups);
  for (uint32_t g = 0; g < groups; ++g) {
    if (first[g] == nullptr) continue;
    size_t offset = bytes.size();
    append_order_key(*first[g], bytes);
    keys.push_back({{0, 0}, static_cast<uint32_t>(offset), static_cast<uint32_t>(bytes.size() - offset), g});
  }
  first = {};
  for (Key& k : keys) {
    for (size_t i = 0; i < 16; ++i) {
      unsigned char c = i < k.size ? static_cast<unsigned char>(bytes[k.offset + i]) : 0;
      k.head[i / 8] = (k.head[i / 8] << 8) | c;
    }
  }
  auto compare = [&](const Key& x, const Key& y) {
    if (x.head[0] != y.head[0]) return x.head[0] < y.head[0] ? -1 : 1;
    if (x.head[1] != y.head[1]) return x.head[1] < y.head[1] ? -1 : 1;
    std::string_view a(bytes.data() + x.offset, x.size), b(bytes.data() + y.offset, y.size);
    int r = a.compare(b);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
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
