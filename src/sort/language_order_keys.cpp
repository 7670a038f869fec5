#include "sort/language_order_keys.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/parallel.h"
#include "base/text_table.h"
#include "base/unset_array.h"
#include "order/key_class.h"
#include "order/shown_text.h"
#include "sort/key_ranks.h"

namespace idxsort {

namespace {

// A text as a share keeps it: where its bytes are (in its key block, which
// stays in place) and its kind.
struct KeptText {
  const char* data;
  uint32_t size;
  uint32_t kind;
  std::string_view bytes() const { return {data, size}; }
};

// One share of the texts: their order keys, each after its length (as
// write_length writes it), back to back in the order of the texts' numbers, in an arena:
// they never move, and no key is copied as they grow. By number (text
// k + 1 at k), the text and, with markup reading, its number in the shown
// texts (0 for one that is not a sort text read as markup).
struct Share {
  Arena bytes{1, Arena::kSmallChunks};
  std::vector<uint32_t> shown;
  std::vector<KeptText> kept;  // by number

  void add_order_key(std::string_view key) {
    unsigned char length[kMostLengthBytes];
    size_t n = write_length(key.size(), length);
    char* copy = bytes.allocate(n + key.size());
    std::memcpy(copy, length, n);
    std::memcpy(copy + n, key.data(), key.size());
  }
  // Calls f(p) for each text, in the order of their numbers, p where its
  // order key is kept after its length.
  template <class F>
  void for_each_order_key(F&& f) const {
    bytes.for_each_chunk([&](const char* data, size_t used) {
      for (const char* p = data; p < data + used;) {
        f(p);
        std::string_view key = read_length_prefixed(p);
        p = key.data() + key.size();
      }
    });
  }
};

// The distinct texts of one share, found by their hash (the high half of
// the text's full hash) among slots of 8 bytes: each holds the hash and the
// text's number. The texts are kept by number, so that telling whether a
// text is one met before reads its bytes and nothing else.
class SlotTable {
 public:
  explicit SlotTable(std::vector<KeptText>& texts) : slots_(kInitialSlots), texts_(texts) {}

  // The number of `text` of `kind`, hashed to `hash`, and whether it is
  // new. A new text's number is one more than the last.
  std::pair<uint32_t, bool> find_or_add(uint32_t hash, std::string_view text, uint32_t kind) {
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Entry& entry = slots_[i];
      if (entry.number == 0) {
        // Key texts are shorter than 64 KiB.
        texts_.push_back({text.data(), static_cast<uint32_t>(text.size()), kind});
        entry = Entry{hash, static_cast<uint32_t>(texts_.size())};
        if (2 * texts_.size() > slots_.size()) grow();
        return {static_cast<uint32_t>(texts_.size()), true};
      }
      if (entry.hash != hash) continue;
      const KeptText& met = texts_[entry.number - 1];
      if (met.kind == kind && met.bytes() == text) return {entry.number, false};
    }
  }

  // Hints for lookups to come, which change nothing but what is in the
  // cache: the slot where a text hashed to `hash` is looked for first; once
  // that slot has come, the kept text it names; once that has come too, the
  // text's bytes. (Computed without a branch: the compiler drops hints whose
  // address is chosen by one.)
  // REQUIRES for the last two: a text is kept.
  void expect_slot(uint32_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }
  void expect_kept(uint32_t hash) const { __builtin_prefetch(first_met(hash)); }
  void expect_bytes(uint32_t hash) const { __builtin_prefetch(first_met(hash)->data); }

 private:
  static constexpr size_t kInitialSlots = 1024;
  // The kept text named by the slot where `hash` is looked for first, the
  // first kept text if that slot is free.
  const KeptText* first_met(uint32_t hash) const {
    uint32_t number = slots_[hash & (slots_.size() - 1)].number;
    return texts_.data() + (number - (number != 0 ? 1 : 0));
  }
  struct Entry {
    uint32_t hash = 0;
    uint32_t number = 0;  // 0: free
  };
  void grow() {
    std::vector<Entry> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Entry& entry : old) {
      if (entry.number == 0) continue;
      size_t i = entry.hash & mask;
      while (slots_[i].number != 0) i = (i + 1) & mask;
      slots_[i] = entry;
    }
  }
  std::vector<Entry> slots_;
  std::vector<KeptText>& texts_;
};

// The texts are shared out among a few threads side by side, each with a
// table and an order-key writer of its own, when there are enough keys to
// share out; at most kMostShares, whatever the limits say.
constexpr unsigned kMostShares = ShownKeys::kMostShares;

// Lookups of texts prepared together (see take_batch).
constexpr size_t kLookupBatch = 32;

unsigned thread_count(size_t keys, const ThreadLimits& limits) {
  size_t wanted = std::max<size_t>(1, keys / std::max<size_t>(1, limits.keys_per_thread));
  return static_cast<unsigned>(std::min<size_t>({limits.stage_threads(), kMostShares, wanted}));
}

// A text of a key as its share and its number there; 0 for the empty text.
constexpr int kShareShift = 28;
static_assert(kMostShares <= (1u << (32 - kShareShift)), "the share of a text fits above its number");
constexpr uint32_t kNumberMask = (1u << kShareShift) - 1;

// Before the shares look their texts up, each text slot of a key (six a
// key, by key number) is marked with the share that takes its text and
// the kind of the text, or kEmptySlot; the slot itself holds the high half
// of the text's hash meanwhile, which places it in the share's table.
constexpr uint8_t kEmptySlot = 0xff;
constexpr uint8_t kMarkupKind = 0x80;
constexpr uint8_t kShareMask = 0x7f;
static_assert(kMostShares <= kShareMask, "a share and the empty slot are told apart");

// Calls f(slot), in order, for each slot in [begin, end) marked with
// `share`. Every share walks all the marks, most of them another's: they
// are read eight at a time, and only the matches go further.
template <class F>
void for_each_slot_of(const UnsetArray<uint8_t>& marks, uint8_t share, uint32_t begin, uint32_t end, F&& f) {
  uint32_t slot = begin;
  auto one = [&](uint32_t at) {
    if ((marks[at] & kShareMask) == share) f(at);
  };
  for (; slot < end && slot % 8 != 0; ++slot) one(slot);
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  const uint64_t wanted = uint64_t{share} * 0x0101010101010101ULL;
  for (; slot + 8 <= end; slot += 8) {
    uint64_t word;
    std::memcpy(&word, marks.data() + slot, sizeof word);
    // The mark of the lowest slot in the lowest byte.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    // The bytes whose share is `share` become 0, and exactly those get
    // their high bit set in `matches`.
    uint64_t x = (word & kLow7) ^ wanted;
    uint64_t matches = ~(((x & kLow7) + kLow7) | x | kLow7);
    while (matches != 0) {
      f(slot + static_cast<uint32_t>(__builtin_ctzll(matches) / 8));
      matches &= matches - 1;
    }
  }
  for (; slot < end; ++slot) one(slot);
}

}  // namespace

LanguageOrderKeys language_order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering,
                                      const ThreadLimits& limits, ShownKeys* shown) {
  LanguageOrderKeys result;
  // Each key's six texts, by key number: the high half of each text's hash
  // first, then its share and number there, at last its rank.
  // Every element of these arrays is written by the walks side by side
  // before it is read: they are not cleared first.
  UnsetArray<TextRanks>& keys = result.keys;
  keys = UnsetArray<TextRanks>(store.key_blocks());
  const size_t slots = keys.size() * kKeyTexts;
  unsigned shares = thread_count(keys.size(), limits);
  assert(shares >= 1 && shares <= kMostShares);
  std::vector<Share> share(shares);
  if (shown != nullptr) shown->share_out(shares);
  // Each text is hashed once, where its key is met, on the threads that
  // walk the keys side by side; its hash picks its share, so that each
  // distinct text falls to one share and is looked up and collated there
  // once. Then each share reads only the slots that are its own.
  // A text is named by its slot, a 32-bit number.
  if (slots > UINT32_MAX) throw std::bad_alloc();
  UnsetArray<uint8_t> marks(slots);
  UnsetArray<const char*> blocks(keys.size());
  auto text_at = [&](uint32_t slot) {
    return KeyBlock(blocks[slot / kKeyTexts]).text(static_cast<int>(slot % kKeyTexts));
  };
  store.for_each_key_on_threads(shares, [&](KeyBlock key) {
    uint32_t g = key.number();
    blocks[g] = key.address();
    for (int i = 0; i < kKeyTexts; ++i) {
      std::string_view text = key.text(i);
      size_t slot = size_t{g} * kKeyTexts + static_cast<size_t>(i);
      if (text.empty()) {
        marks[slot] = kEmptySlot;
        keys[g][static_cast<size_t>(i)] = 0;
        continue;
      }
      // A sort text read as markup is a text of another kind, whose order
      // key is that of its shown text.
      unsigned kind = shown != nullptr && i % 2 == 0 && !shows_itself(text) ? 1 : 0;
      uint64_t hash = TextTable::hash(text, kind);
      uint64_t s = ((hash & 0xffffffffU) * shares) >> 32;
      marks[slot] = static_cast<uint8_t>(s | (kind == 1 ? kMarkupKind : 0));
      keys[g][static_cast<size_t>(i)] = static_cast<uint32_t>(hash >> 32);
    }
  });
  run_tasks(shares, [&](size_t s) {
    // The same texts recur across keys (sub-entries under many entries),
    // and an order key costs a collation key and a letter-group lookup:
    // each is made once per distinct text, and a sort text read as markup
    // has its shown text read once too. Each share starts at a place of its
    // own in the slots and wraps around, so that the shares seldom write
    // near one another.
    Share& mine = share[s];
    SlotTable table(mine.kept);
    OrderKeyWriter writer(language);
    std::string order_key;
    // A slot of this share (for_each_slot_of hands over no other).
    auto take = [&](uint32_t slot) {
      uint8_t mark = marks[slot];
      uint32_t& text_slot = keys[slot / kKeyTexts][slot % kKeyTexts];
      std::string_view text = text_at(slot);
      unsigned kind = (mark & kMarkupKind) != 0 ? 1 : 0;
      auto [number, fresh] = table.find_or_add(text_slot, text, kind);
      if (fresh) {
        uint32_t shown_text = kind == 1 ? shown->add(static_cast<unsigned>(s), text) : 0;
        order_key.clear();
        writer.append_first_levels(order_key, kind == 1 ? shown->text(shown_text) : text, letter_ordering);
        mine.add_order_key(order_key);
        if (shown != nullptr) mine.shown.push_back(shown_text);
      }
      assert(number <= kNumberMask);
      text_slot = (static_cast<uint32_t>(s) << kShareShift) | number;
    };
    // Most lookups miss the cache three times over (the table's slot, the
    // kept text it names, that text's bytes): the slots are taken a batch at
    // a time, and what each lookup of a batch will read is fetched ahead,
    // one step after the other for the whole batch.
    std::array<uint32_t, kLookupBatch> batch;
    size_t batched = 0;
    auto take_batch = [&] {
      auto hash_of = [&](uint32_t slot) { return keys[slot / kKeyTexts][slot % kKeyTexts]; };
      for (size_t k = 0; k < batched; ++k) table.expect_slot(hash_of(batch[k]));
      if (!mine.kept.empty()) {
        for (size_t k = 0; k < batched; ++k) table.expect_kept(hash_of(batch[k]));
        for (size_t k = 0; k < batched; ++k) table.expect_bytes(hash_of(batch[k]));
      }
      for (size_t k = 0; k < batched; ++k) take(batch[k]);
      batched = 0;
    };
    auto add = [&](uint32_t slot) {
      batch[batched++] = slot;
      if (batched == batch.size()) take_batch();
    };
    auto from = static_cast<uint32_t>(slots * s / shares);
    for_each_slot_of(marks, static_cast<uint8_t>(s), from, static_cast<uint32_t>(slots), add);
    for_each_slot_of(marks, static_cast<uint8_t>(s), 0, from, add);
    take_batch();
  });
  marks = {};

  // The texts are not read again by slot: the blocks' addresses go before
  // the ranking, which is the part of the run that needs the most memory.
  blocks = {};

  // The texts ranked by their order keys, equal keys equal: the empty text
  // first, then share after share. Each text's order key is named by where
  // it is kept, after its length.
  std::vector<uint32_t> first(shares);  // index of each share's first text
  auto text_index = [&](uint32_t text) {
    return text == 0 ? 0 : first[text >> kShareShift] + (text & kNumberMask) - 1;
  };
  std::string empty_key;
  OrderKeyWriter(language).append_first_levels(empty_key, std::string_view(), letter_ordering);
  unsigned char empty_length[kMostLengthBytes];
  empty_key.insert(0, reinterpret_cast<const char*>(empty_length), write_length(empty_key.size(), empty_length));
  size_t texts = 1;
  for (unsigned s = 0; s < shares; ++s) {
    first[s] = static_cast<uint32_t>(texts);
    texts += share[s].kept.size();
  }
  UnsetArray<const char*> text_keys(texts);
  text_keys[0] = empty_key.data();
  run_tasks(shares, [&](size_t s) {
    const char** out = text_keys.data() + first[s];
    share[s].for_each_order_key([&](const char* key) { *out++ = key; });
  });
  // The keys leave out what tells apart texts equal in letters, accents and
  // case, which makes them shorter and quicker to make: texts of equal keys
  // are told apart by the full comparison of what they show, then, read as
  // markup, by that of the texts themselves, on the threads that rank.
  auto text_of = [&](uint32_t index, std::string_view& shown_text) {
    if (index == 0) {
      shown_text = {};
      return std::string_view();
    }
    auto s = static_cast<size_t>(std::upper_bound(first.begin(), first.end(), index) - first.begin()) - 1;
    size_t k = index - first[s];
    std::string_view text = share[s].kept[k].bytes();
    uint32_t number = shown != nullptr ? share[s].shown[k] : 0;
    shown_text = number != 0 ? shown->text(number) : text;
    return text;
  };
  const TieOrder tie = [&](uint32_t i, uint32_t j) {
    std::string_view shown_x, shown_y;
    std::string_view x = text_of(i, shown_x);
    std::string_view y = text_of(j, shown_y);
    KeyClass c = language_class_of(shown_x);
    if (c == KeyClass::kLetter || c == KeyClass::kSymbol) {
      if (int r = language.collate(shown_x, shown_y)) return r;
    }
    return shown != nullptr ? language.compare_keys(x, y, letter_ordering) : 0;
  };
  std::vector<uint32_t> text_ranks =
      rank_length_prefixed(std::span<const char* const>(text_keys.data(), text_keys.size()), tie, limits);
  for (Share& mine : share) std::vector<KeptText>().swap(mine.kept);

  // The group of each text, read from its order key while each share walks
  // its keys in order, so that the keys below find it in one small array
  // rather than each in an order key of its own, far from the others.
  UnsetArray<KeyGroup> text_groups(texts);
  text_groups[0] = KeyGroup{};
  run_tasks(shares, [&](size_t s) {
    KeyGroup* out = text_groups.data() + first[s];
    share[s].for_each_order_key(
        [&](const char* key) { *out++ = OrderKeyWriter::group_of_key(read_length_prefixed(key)); });
  });

  // In parts of the keys side by side: the group of each key, that of its
  // level-0 text; each sort text named in the shown texts,
  // or as one that shows itself (not by the shares, which would share the
  // lines of the table); and the texts' numbers turned into their ranks. No order key of
  // a text begins another's, so keys order as the sequences of those ranks.
  result.groups = UnsetArray<KeyGroup>(keys.size());
  if (shown != nullptr) shown->make_table_to_fill();
  run_in_parts(keys.size(), shares, [&](size_t begin, size_t end) {
    for (size_t g = begin; g < end; ++g) {
      TextRanks& key = keys[g];
      result.groups[g] = text_groups[text_index(key[kSort0])];
      if (shown != nullptr) {
        for (int level = 0; level < 3; ++level) {
          uint32_t text = key[static_cast<size_t>(kSort0) + 2 * static_cast<size_t>(level)];
          shown->set(g, level, text != 0 ? share[text >> kShareShift].shown[(text & kNumberMask) - 1] : 0);
        }
      }
      for (uint32_t& text : key) text = text_ranks[text_index(text)];
    }
  });
  return result;
}

}  // namespace idxsort
