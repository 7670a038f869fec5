// The sorted entries cut into chunks that can be written side by side.
//
// What the writer carries from one entry to the next is known, at the
// start of an item, from the entries alone: the entry written last (which
// decides whether a new letter group begins and which item string opens
// the new item) and the level at which that entry began its item. The page
// list and the line buffer are spent at the end of every item, and an
// explicit range never reaches into the next item. So every chunk but the
// first begins with an entry that begins a new item, and it is written as
// the whole walk would write it once it knows those two things.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "input/entry_store.h"

namespace idxsort {

// The level at which `entry` begins a new item after `previous`: the first
// key level (0 to 2) whose sort or display texts differ, or 3 when all
// three are equal and the entry only adds its page to the item.
int item_level(const IndexEntry& entry, const IndexEntry& previous);

struct WriteChunk {
  // The chunk's positions in the sorted array: [begin, end).
  size_t begin = 0;
  size_t end = 0;
  // The entry written last before the chunk, and the level at which it
  // began its item (3 when it only added a page); null and 0 for the first
  // chunk.
  const IndexEntry* previous = nullptr;
  int previous_level = 0;
};

// Cuts `sorted` (marked duplicates included) into chunks that cover it in
// order, each from about `entries_per_chunk` positions after the start of
// the one before it to the next entry there that begins a new item. Every
// chunk but the first begins with an entry that is no duplicate and whose
// keys differ from those of the entry written before it; an item thus
// never spans two chunks, however long it is. At least one chunk.
std::vector<WriteChunk> cut_into_chunks(std::span<IndexEntry* const> sorted, size_t entries_per_chunk);

}  // namespace idxsort
