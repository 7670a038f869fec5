#include "sort/language_order_keys.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/parallel.h"
#include "sort/key_ranks.h"

namespace idxsort {

namespace {

// The distinct texts of one share of a run's key texts, numbered from 1 as
// they are first met. The same texts recur across keys (sub-entries under
// many entries), and an order key costs a collation key and a letter-group
// lookup: each is made once per text.
class TextTable {
 public:
  TextTable() : slots_(kInitialSlots) {}

  // The number of `text` (hashed to `hash`), and whether it is new. The
  // text must stay in place while the table lives.
  std::pair<uint32_t, bool> find_or_add(std::string_view text, size_t hash) {
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == 0) {
        slot = Slot{text.data(), static_cast<uint32_t>(text.size()), tag, ++count_};
        if (2 * size_t{count_} > slots_.size()) grow();
        return {count_, true};
      }
      // The slot holds its text, so that most lookups read one line.
      if (slot.tag == tag && slot.size == text.size() && std::string_view(slot.data, slot.size) == text)
        return {slot.id, false};
    }
  }

 private:
  static constexpr size_t kInitialSlots = 1024;
  struct Slot {
    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t tag = 0;  // the high bits of the text's hash
    uint32_t id = 0;   // 0: free
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
      if (slot.id == 0) continue;
      size_t i = std::hash<std::string_view>{}(std::string_view(slot.data, slot.size)) & mask;
      while (slots_[i].id != 0) i = (i + 1) & mask;
      slots_[i] = slot;
    }
  }

  std::vector<Slot> slots_;
  uint32_t count_ = 0;
};

// The order keys of one share of the texts, by number (text k + 1 at k),
// kept in an arena: they never move, and no key is copied as they grow.
struct Share {
  Arena bytes{1};
  std::vector<std::string_view> keys;
};

// The texts are shared out by their hash among a few threads side by side,
// each with a table and an order-key writer of its own, when there are
// enough keys to share out; at most kMostShares, whatever the limits say.
constexpr unsigned kMostShares = 8;

unsigned thread_count(size_t keys, const ThreadLimits& limits) {
  size_t wanted = std::max<size_t>(1, keys / std::max<size_t>(1, limits.keys_per_thread));
  return static_cast<unsigned>(
      std::min<size_t>({std::max(1u, limits.threads), std::max(1u, limits.most_threads), kMostShares, wanted}));
}

// A text of a key as its share and its number there; 0 for the empty text.
constexpr int kShareShift = 29;
static_assert(kMostShares <= (1u << (32 - kShareShift)), "the share of a text fits above its number");
constexpr uint32_t kNumberMask = (1u << kShareShift) - 1;

// Calls work(s) for each share s, in threads side by side; a failure in a
// thread (memory running out) is raised again here.
template <class Work>
void run_shares(unsigned shares, Work work) {
  run_tasks(shares, [&](size_t s) { work(static_cast<unsigned>(s)); });
}

}  // namespace

LanguageOrderKeys language_order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering,
                                      const ThreadLimits& limits) {
  // Each key as its six texts by share and number, by key number. Every
  // share walks all keys and takes the texts whose hash falls to it, so
  // that no text is in two shares; the threads write different texts of
  // the keys.
  std::vector<std::array<uint32_t, kKeyTexts>> keys(store.key_blocks());
  unsigned shares = thread_count(keys.size(), limits);
  assert(shares >= 1 && shares <= kMostShares);
  std::vector<Share> share(shares);
  run_shares(shares, [&](unsigned s) {
    TextTable table;
    OrderKeyWriter writer(language);
    Share& mine = share[s];
    std::string order_key;
    store.for_each_key([&](KeyBlock key) {
      std::array<uint32_t, kKeyTexts>& texts = keys[key.number()];
      for (int i = 0; i < kKeyTexts; ++i) {
        std::string_view text = key.text(i);
        if (text.empty()) continue;  // stays 0
        size_t hash = std::hash<std::string_view>{}(text);
        // The high bits choose the share: the table indexes by the low ones.
        if ((hash >> 40) % shares != s) continue;
        auto [number, fresh] = table.find_or_add(text, hash);
        if (fresh) {
          order_key.clear();
          writer.append(order_key, text, letter_ordering);
          char* copy = mine.bytes.allocate(order_key.size());
          std::memcpy(copy, order_key.data(), order_key.size());
          mine.keys.emplace_back(copy, order_key.size());
        }
        texts[i] = (s << kShareShift) | number;
      }
    });
  });

  // The texts ranked by their order keys, equal keys equal: the empty text
  // first, then share after share.
  std::vector<uint32_t> first(shares);  // index of each share's first text
  std::vector<uint32_t> text_ranks;
  {
    std::string empty_key;
    OrderKeyWriter(language).append(empty_key, std::string_view(), letter_ordering);
    std::vector<std::string_view> text_keys = {empty_key};
    size_t texts = 1;
    for (const Share& mine : share) texts += mine.keys.size();
    text_keys.reserve(texts);
    for (unsigned s = 0; s < shares; ++s) {
      first[s] = static_cast<uint32_t>(text_keys.size());
      text_keys.insert(text_keys.end(), share[s].keys.begin(), share[s].keys.end());
      std::vector<std::string_view>().swap(share[s].keys);
    }
    text_ranks = rank_strings(text_keys);
  }
  std::vector<Share>().swap(share);

  // No order key of a text begins another's, so keys order as the
  // sequences of the ranks of their texts: each key's order key is those
  // six ranks as big-endian numbers.
  LanguageOrderKeys result;
  constexpr size_t kKeyBytes = 4 * kKeyTexts;
  result.bytes.resize(kKeyBytes * keys.size());
  result.keys.reserve(keys.size());
  for (size_t g = 0; g < keys.size(); ++g) {
    char* p = result.bytes.data() + kKeyBytes * g;
    for (int i = 0; i < kKeyTexts; ++i) {
      uint32_t text = keys[g][i];
      uint32_t r = text == 0 ? text_ranks[0] : text_ranks[first[text >> kShareShift] + (text & kNumberMask) - 1];
      for (int b = 0; b < 4; ++b) p[4 * i + b] = static_cast<char>(r >> (24 - 8 * b));
    }
    result.keys.emplace_back(p, kKeyBytes);
  }
  return result;
}

}  // namespace idxsort
