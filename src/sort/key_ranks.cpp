#include "sort/key_ranks.h"

#include <algorithm>
#include <cstring>

#include "sort/ordering.h"

namespace idxsort {

namespace {

// The six key texts of an entry lie back to back in its arena block; with
// their lengths they identify the key exactly.
std::string_view key_bytes(const IndexEntry& e) { return {e.texts(), e.text_end[kKeyTexts - 1]}; }

bool same_key(const IndexEntry& a, const IndexEntry& b) {
  return std::memcmp(a.text_end, b.text_end, sizeof(uint16_t) * kKeyTexts) == 0 && key_bytes(a) == key_bytes(b);
}

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  return h;
}

uint64_t hash_key(const IndexEntry& e) {
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (int i = 0; i < kKeyTexts; ++i) h = (h ^ e.text_end[i]) * 0x100000001b3ULL;
  std::string_view bytes = key_bytes(e);
  size_t k = 0;
  for (; k + 8 <= bytes.size(); k += 8) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + k, 8);
    h = mix(h ^ w) * 0x9e3779b97f4a7c15ULL;
  }
  uint64_t tail = 0;
  std::memcpy(&tail, bytes.data() + k, bytes.size() - k);
  return mix(h ^ tail ^ bytes.size());
}

}  // namespace

std::vector<uint32_t> rank_keys(const std::vector<IndexEntry*>& entries) {
  // Group the entries by identical keys with an open-addressing table.
  size_t capacity = 16;
  while (capacity < entries.size() * 2) capacity <<= 1;
  std::vector<uint32_t> table(capacity, UINT32_MAX);  // index into `distinct`
  std::vector<const IndexEntry*> distinct;
  std::vector<uint32_t> group(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const IndexEntry& e = *entries[i];
    size_t slot = hash_key(e) & (capacity - 1);
    while (table[slot] != UINT32_MAX && !same_key(*distinct[table[slot]], e)) slot = (slot + 1) & (capacity - 1);
    if (table[slot] == UINT32_MAX) {
      table[slot] = static_cast<uint32_t>(distinct.size());
      distinct.push_back(&e);
    }
    group[i] = table[slot];
  }
  table = {};

  // Order the distinct keys, by their prefixes where those differ; keys
  // that compare equal share a rank.
  struct Key {
    uint64_t prefix;
    uint8_t rank0;
    const IndexEntry* entry;
  };
  std::vector<Key> keys(distinct.size());
  for (size_t k = 0; k < distinct.size(); ++k)
    keys[k] = {sort_key_prefix(*distinct[k]), distinct[k]->text_rank[kSort0], distinct[k]};
  auto compare = [](const Key& x, const Key& y) {
    if (x.prefix != y.prefix && x.rank0 == y.rank0) return x.prefix < y.prefix ? -1 : 1;
    return compare_entry_keys(*x.entry, *y.entry, false);
  };
  std::vector<uint32_t> order(distinct.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return compare(keys[x], keys[y]) < 0; });
  std::vector<uint32_t> rank(distinct.size());
  uint32_t next = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && compare(keys[order[k - 1]], keys[order[k]]) != 0) ++next;
    rank[order[k]] = next;
  }
  for (size_t i = 0; i < entries.size(); ++i) group[i] = rank[group[i]];
  return group;
}

}  // namespace idxsort
