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

// Groups entries by identical keys: an open-addressing table whose slots
// hold the group, the first entry of the group and the high bits of its
// key's hash, so that most probes need not look at another entry.
class KeyGroups {
 public:
  KeyGroups() : slots_(1 << 12) {}

  // The group of an entry with key hash `h`, new or found.
  uint32_t group_of(const IndexEntry& e, uint64_t h) {
    uint32_t tag = static_cast<uint32_t>(h >> 32);
    for (size_t slot = h & mask();; slot = (slot + 1) & mask()) {
      Slot& s = slots_[slot];
      if (s.first == nullptr) {
        s = {&e, static_cast<uint32_t>(distinct.size()), tag};
        distinct.push_back(&e);
        if (distinct.size() * 2 > slots_.size()) grow();
        return static_cast<uint32_t>(distinct.size() - 1);
      }
      if (s.tag == tag && same_key(*s.first, e)) return s.index;
    }
  }

  // Lookups are pipelined: the slot of an entry some steps ahead is
  // fetched, then the entry it names, then that entry's texts.
  void prefetch_slot(uint64_t h) const { __builtin_prefetch(&slots_[h & mask()]); }
  void prefetch_first(uint64_t h) const {
    if (const IndexEntry* first = slots_[h & mask()].first) __builtin_prefetch(first);
  }
  void prefetch_texts(uint64_t h) const {
    if (const IndexEntry* first = slots_[h & mask()].first) __builtin_prefetch(first->block);
  }

  std::vector<const IndexEntry*> distinct;

 private:
  struct Slot {
    const IndexEntry* first = nullptr;
    uint32_t index = 0;
    uint32_t tag = 0;
  };
  size_t mask() const { return slots_.size() - 1; }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.first == nullptr) continue;
      size_t slot = hash_key(*s.first) & mask();
      while (slots_[slot].first != nullptr) slot = (slot + 1) & mask();
      slots_[slot] = s;
    }
  }

  std::vector<Slot> slots_;
};

}  // namespace

std::vector<uint32_t> rank_keys(const std::vector<IndexEntry*>& entries) {
  // One pass over the entries in input order (their texts lie in that
  // order) prepares them and hashes their keys.
  const size_t n = entries.size();
  std::vector<uint64_t> hashes(n);
  for (size_t i = 0; i < n; ++i) {
    prepare_for_ordering(*entries[i]);
    hashes[i] = hash_key(*entries[i]);
  }
  // Then the lookups, pipelined: the memory of each is on its way to the
  // cache by the time the entry is looked up.
  constexpr size_t kAhead = 16;
  KeyGroups groups;
  std::vector<uint32_t> group(n);
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) groups.prefetch_slot(hashes[i + kAhead]);
    if (i + kAhead / 2 < n) groups.prefetch_first(hashes[i + kAhead / 2]);
    if (i + kAhead / 4 < n) groups.prefetch_texts(hashes[i + kAhead / 4]);
    group[i] = groups.group_of(*entries[i], hashes[i]);
  }
  hashes = {};
  const std::vector<const IndexEntry*>& distinct = groups.distinct;

  // Order the distinct keys, by their prefixes where those differ; keys
  // that compare equal share a rank.
  struct Key {
    uint64_t prefix;
    const IndexEntry* entry;
    uint32_t group;
    uint8_t rank0;
  };
  std::vector<Key> keys(distinct.size());
  for (size_t k = 0; k < distinct.size(); ++k)
    keys[k] = {sort_key_prefix(*distinct[k]), distinct[k], static_cast<uint32_t>(k),
               static_cast<uint8_t>(distinct[k]->text_rank(kSort0))};
  auto compare = [](const Key& x, const Key& y) {
    if (x.prefix != y.prefix && x.rank0 == y.rank0) return x.prefix < y.prefix ? -1 : 1;
    return compare_entry_keys(*x.entry, *y.entry, false);
  };
  std::sort(keys.begin(), keys.end(), [&](const Key& x, const Key& y) { return compare(x, y) < 0; });
  std::vector<uint32_t> rank(distinct.size());
  uint32_t next = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && compare(keys[k - 1], keys[k]) != 0) ++next;
    rank[keys[k].group] = next;
  }
  for (size_t i = 0; i < entries.size(); ++i) group[i] = rank[group[i]];
  return group;
}

}  // namespace idxsort
