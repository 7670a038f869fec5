#include "output/write_chunks.h"

#include <algorithm>
#include <cstdint>

namespace idxsort {

int item_level(const IndexEntry& entry, const IndexEntry& previous) {
  // Entries that share a key block have the same key texts at every level.
  if (entry.same_key(previous)) return 3;
  for (int level = 0; level < 3; ++level) {
    if (entry.sort_key(level) != previous.sort_key(level) || entry.actual_key(level) != previous.actual_key(level))
      return level;
  }
  return 3;
}

std::vector<WriteChunk> cut_into_chunks(std::span<IndexEntry* const> sorted, size_t entries_per_chunk) {
  const size_t n = sorted.size();
  constexpr size_t kNone = SIZE_MAX;
  entries_per_chunk = std::max<size_t>(entries_per_chunk, 1);
  // The position of the entry written last before `at`, looked for down
  // to `floor`; kNone when all of [floor, at) are duplicates.
  auto written_before = [&](size_t at, size_t floor) {
    while (at > floor) {
      --at;
      if (!sorted[at]->is_duplicate()) return at;
    }
    return kNone;
  };

  std::vector<WriteChunk> chunks(1, WriteChunk{0, n, nullptr, 0});
  // Every look back stops at the start of the current chunk and every look
  // ahead at the start of the next: each position is looked at at most
  // twice, however the duplicates and the items lie.
  for (size_t target = entries_per_chunk; target < n;) {
    const WriteChunk& current = chunks.back();
    size_t floor = current.begin;
    size_t at = target;
    // The entry written last before `at`, and the level at which it began
    // its item.
    size_t previous = written_before(at, floor);
    int previous_level = 0;
    if (previous == kNone) {
      // Nothing written yet (only duplicates so far in the first chunk):
      // the first entry written is the one to look from.
      while (at < n && sorted[at]->is_duplicate()) ++at;
      if (at == n) break;
      previous = at++;
    } else {
      // A later chunk begins with an entry written, so the look back finds
      // it; its own predecessor is the chunk's `previous`.
      const IndexEntry* before = current.previous;
      if (previous != floor) {
        size_t b = written_before(previous, floor);
        before = b == kNone ? nullptr : sorted[b];
      }
      if (before != nullptr) previous_level = item_level(*sorted[previous], *before);
    }

    size_t begin = kNone;
    for (; at < n; ++at) {
      const IndexEntry& entry = *sorted[at];
      if (entry.is_duplicate()) continue;
      if (item_level(entry, *sorted[previous]) < 3) {
        begin = at;
        break;
      }
      previous = at;
      previous_level = 3;
    }
    if (begin == kNone) break;
    chunks.back().end = begin;
    chunks.push_back(WriteChunk{begin, n, sorted[previous], previous_level});
    target = begin + entries_per_chunk;
  }
  return chunks;
}

}  // namespace idxsort
