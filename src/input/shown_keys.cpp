#include "input/shown_keys.h"

#include <cassert>
#include <cstring>

#include "base/text_table.h"
#include "order/shown_text.h"

namespace idxsort {

ShownKeys::ShownKeys(const EntryStore& store) : store_(store) { share_out(1); }

void ShownKeys::share_out(unsigned shares) {
  assert(shares >= 1 && shares <= kMostShares);
  while (shares_.size() < shares) shares_.push_back(std::make_unique<Share>());
}

uint32_t ShownKeys::add(unsigned share, std::string_view text) {
  assert(share < shares_.size() && !shows_itself(text));
  Share& mine = *shares_[share];
  mine.work.clear();
  append_shown_text(text, mine.work);
  // Never empty: a text that shows nothing shows itself.
  char* copy = mine.bytes.allocate(mine.work.size());
  std::memcpy(copy, mine.work.data(), mine.work.size());
  mine.texts.emplace_back(copy, mine.work.size());
  assert(mine.texts.size() <= kNumberMask);
  return (share << kShareShift) | static_cast<uint32_t>(mine.texts.size());
}

void ShownKeys::read_all() {
  // The same sort text recurs across keys (a level-0 text above its
  // sub-entries): each distinct one is read once.
  make_table();
  TextTable table;
  std::vector<uint32_t> numbers;  // by the table's number of a text
  store_.for_each_key([&](KeyBlock key) {
    for (int level = 0; level < static_cast<int>(kLevels); ++level) {
      std::string_view text = key.text(kSort0 + 2 * level);
      if (shows_itself(text)) continue;
      auto [number, fresh] = table.find_or_add(text, TextTable::hash(text));
      if (fresh) numbers.push_back(add(0, text));
      set(key.number(), level, numbers[number - 1]);
    }
  });
}

}  // namespace idxsort
