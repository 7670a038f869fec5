#include "sort/language_order_keys.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/parallel.h"
#include "base/text_table.h"
#include "order/shown_text.h"
#include "sort/key_ranks.h"

namespace idxsort {

namespace {

// The order keys of one share of the texts, by number (text k + 1 at k),
// kept in an arena: they never move, and no key is copied as they grow.
// With markup reading, also each text itself and its number in the shown
// texts (0 for one that is not a sort text read as markup).
struct Share {
  Arena bytes{1};
  std::vector<std::string_view> keys;
  std::vector<std::string_view> texts;
  std::vector<uint32_t> shown;
};

// The texts are shared out among a few threads side by side,
// each with a table and an order-key writer of its own, when there are
// enough keys to share out; at most kMostShares, whatever the limits say.
constexpr unsigned kMostShares = ShownKeys::kMostShares;

unsigned thread_count(size_t keys, const ThreadLimits& limits) {
  size_t wanted = std::max<size_t>(1, keys / std::max<size_t>(1, limits.keys_per_thread));
  return static_cast<unsigned>(
      std::min<size_t>({std::max(1u, limits.threads), std::max(1u, limits.most_threads), kMostShares, wanted}));
}

// A text of a key as its share and its number there; 0 for the empty text.
constexpr int kShareShift = 29;
static_assert(kMostShares <= (1u << (32 - kShareShift)), "the share of a text fits above its number");
constexpr uint32_t kNumberMask = (1u << kShareShift) - 1;

// The share of `text` among `shares`, from its first and last eight bytes
// and its length: every share works it out for every text, and only the
// share that takes the text hashes it in full.
unsigned share_of(std::string_view text, unsigned shares) {
  uint64_t first = 0;
  uint64_t last = 0;
  size_t n = std::min<size_t>(8, text.size());
  std::memcpy(&first, text.data(), n);
  std::memcpy(&last, text.data() + text.size() - n, n);
  uint64_t h = (first ^ (last * 0x9e3779b97f4a7c15ULL) ^ text.size()) * 0xff51afd7ed558ccdULL;
  h ^= h >> 29;
  return static_cast<unsigned>(((h >> 32) * shares) >> 32);
}

// Calls work(s) for each share s, in threads side by side; a failure in a
// thread (memory running out) is raised again here.
template <class Work>
void run_shares(unsigned shares, Work work) {
  run_tasks(shares, [&](size_t s) { work(static_cast<unsigned>(s)); });
}

// With markup reading, `ranks` ranks the texts by the order keys of what
// they show; texts of one rank are ranked further by `compare` of the texts
// themselves, so that two sort texts that show the same are in the order
// of the texts. (Texts that are what they show compare equal wherever
// their ranks are equal: their rank stays one.) `text_of(t)` is text t
// itself. The ranks stay dense and keep their order.
template <class TextOf, class Compare>
void rank_within_ties(std::vector<uint32_t>& ranks, TextOf text_of, Compare compare) {
  uint32_t rank_count = 0;
  for (uint32_t r : ranks) rank_count = std::max(rank_count, r + 1);
  // Two texts of a rank at least.
  std::vector<uint8_t> shared(rank_count);
  bool any = false;
  for (uint32_t r : ranks) {
    any |= shared[r] == 1;
    shared[r] = static_cast<uint8_t>(std::min(2, shared[r] + 1));
  }
  if (!any) return;
  // Shown texts seldom meet: the texts of shared ranks are few.
  struct Tied {
    uint32_t text;
    std::string_view bytes;
    uint32_t within = 0;  // the rank among the texts of its rank
  };
  std::vector<Tied> tied;
  for (uint32_t t = 0; t < ranks.size(); ++t) {
    if (shared[ranks[t]] == 2) tied.push_back({t, text_of(t)});
  }
  std::sort(tied.begin(), tied.end(), [&](const Tied& a, const Tied& b) {
    if (ranks[a.text] != ranks[b.text]) return ranks[a.text] < ranks[b.text];
    return compare(a.bytes, b.bytes) < 0;
  });
  // Each shared rank becomes as many ranks as its texts make classes of
  // equal texts; later ranks move up by the ranks added before them.
  std::vector<uint32_t> added(rank_count);
  for (size_t k = 1; k < tied.size(); ++k) {
    uint32_t r = ranks[tied[k].text];
    if (r != ranks[tied[k - 1].text]) continue;
    tied[k].within = tied[k - 1].within + (compare(tied[k - 1].bytes, tied[k].bytes) != 0 ? 1 : 0);
    added[r] = tied[k].within;
  }
  std::vector<uint32_t> first(rank_count);
  uint32_t shift = 0;
  for (uint32_t r = 0; r < rank_count; ++r) {
    first[r] = r + shift;
    shift += added[r];
  }
  for (uint32_t& r : ranks) r = first[r];
  for (const Tied& t : tied) ranks[t.text] += t.within;
}

}  // namespace

LanguageOrderKeys language_order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering,
                                      const ThreadLimits& limits, ShownKeys* shown) {
  // Each key as its six texts by share and number, by key number. Every
  // share walks all keys and takes the texts that fall to it (share_of),
  // so that no text is in two shares and each is hashed and collated once;
  // the threads write different texts of the keys.
  std::vector<std::array<uint32_t, kKeyTexts>> keys(store.key_blocks());
  unsigned shares = thread_count(keys.size(), limits);
  assert(shares >= 1 && shares <= kMostShares);
  std::vector<Share> share(shares);
  if (shown != nullptr) shown->share_out(shares);
  run_shares(shares, [&](unsigned s) {
    // The same texts recur across keys (sub-entries under many entries),
    // and an order key costs a collation key and a letter-group lookup:
    // each is made once per distinct text. A sort text read as markup is
    // a text of another kind, whose order key is that of its shown text;
    // the share reads it once too.
    TextTable table;
    OrderKeyWriter writer(language);
    Share& mine = share[s];
    std::string order_key;
    store.for_each_key([&](KeyBlock key) {
      std::array<uint32_t, kKeyTexts>& texts = keys[key.number()];
      for (int i = 0; i < kKeyTexts; ++i) {
        std::string_view text = key.text(i);
        if (text.empty()) continue;  // stays 0
        if (shares > 1 && share_of(text, shares) != s) continue;
        size_t hash = TextTable::hash(text);
        unsigned kind = shown != nullptr && i % 2 == 0 && !shows_itself(text) ? 1 : 0;
        auto [number, fresh] = table.find_or_add(text, TextTable::of_kind(hash, kind), kind);
        if (fresh) {
          uint32_t shown_text = kind == 1 ? shown->add(s, text) : 0;
          order_key.clear();
          writer.append(order_key, kind == 1 ? shown->text(shown_text) : text, letter_ordering);
          char* copy = mine.bytes.allocate(order_key.size());
          std::memcpy(copy, order_key.data(), order_key.size());
          mine.keys.emplace_back(copy, order_key.size());
          if (shown != nullptr) {
            mine.texts.push_back(text);
            mine.shown.push_back(shown_text);
          }
        }
        texts[i] = (s << kShareShift) | number;
      }
    });
  });

  // The texts ranked by their order keys, equal keys equal: the empty text
  // first, then share after share.
  std::vector<uint32_t> first(shares);  // index of each share's first text
  auto text_index = [&](uint32_t text) { return first[text >> kShareShift] + (text & kNumberMask) - 1; };
  std::vector<uint32_t> text_ranks;
  LanguageOrderKeys result;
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
    text_ranks = rank_strings(text_keys, limits);
    // The group of each key, read from the order key of its level-0 text.
    result.groups.resize(keys.size());
    for (size_t g = 0; g < keys.size(); ++g) {
      if (uint32_t text = keys[g][kSort0]) result.groups[g] = OrderKeyWriter::group_of_key(text_keys[text_index(text)]);
    }
  }
  if (shown != nullptr) {
    // Each sort text read as markup is named in the shown texts once the
    // threads are done (they would share the lines of the table), in
    // parts of the keys side by side.
    run_tasks(shares, [&](size_t part) {
      size_t end = keys.size() * (part + 1) / shares;
      for (size_t g = keys.size() * part / shares; g < end; ++g) {
        for (int level = 0; level < 3; ++level) {
          uint32_t text = keys[g][kSort0 + 2 * level];
          if (text != 0) shown->set(g, level, share[text >> kShareShift].shown[(text & kNumberMask) - 1]);
        }
      }
    });
    auto text_of = [&](uint32_t t) {
      if (t == 0) return std::string_view();
      unsigned s = shares - 1;
      while (first[s] > t) --s;
      return share[s].texts[t - first[s]];
    };
    rank_within_ties(text_ranks, text_of, [&](std::string_view x, std::string_view y) {
      return language.compare_keys(x, y, letter_ordering);
    });
  }
  std::vector<Share>().swap(share);

  // No order key of a text begins another's, so keys order as the
  // sequences of the ranks of their texts: each key's order key is those
  // six ranks as big-endian numbers.
  constexpr size_t kKeyBytes = size_t{4} * kKeyTexts;
  result.bytes.resize(kKeyBytes * keys.size());
  result.keys.reserve(keys.size());
  for (size_t g = 0; g < keys.size(); ++g) {
    char* p = result.bytes.data() + kKeyBytes * g;
    for (int i = 0; i < kKeyTexts; ++i) {
      uint32_t text = keys[g][i];
      uint32_t r = text_ranks[text == 0 ? 0 : text_index(text)];
      for (int b = 0; b < 4; ++b) p[4 * i + b] = static_cast<char>(r >> (24 - 8 * b));
    }
    result.keys.emplace_back(p, kKeyBytes);
  }
  return result;
}

}  // namespace idxsort
