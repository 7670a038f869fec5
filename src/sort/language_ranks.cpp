#include "sort/language_ranks.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sort/key_ranks.h"

namespace idxsort {

namespace {

// The distinct key texts of a run, numbered from 1 as they are first met
// (0 is the empty text). The same texts recur across keys (sub-entries
// under many entries, the empty display text everywhere), and an order key
// costs a collation key and a letter-group lookup: each is made once per
// text.
class TextTable {
 public:
  TextTable() : slots_(kInitialSlots), texts_(1) {}

  // The number of `text`. The text must stay in place while the table
  // lives.
  uint32_t id_of(std::string_view text) {
    if (text.empty()) return 0;
    size_t hash = std::hash<std::string_view>{}(text);
    uint32_t tag = static_cast<uint32_t>(hash >> 32);
    size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.id == 0) {
        uint32_t id = static_cast<uint32_t>(texts_.size());
        slot = Slot{text.data(), static_cast<uint32_t>(text.size()), tag, id};
        texts_.push_back(text);
        if (2 * texts_.size() > slots_.size()) grow();
        return id;
      }
      // The slot holds its text, so that most lookups read one line.
      if (slot.tag == tag && slot.size == text.size() && std::string_view(slot.data, slot.size) == text) return slot.id;
    }
  }

  // The lookup is over: its slots are given back.
  void end_lookup() { std::vector<Slot>().swap(slots_); }

  // The texts by number.
  const std::vector<std::string_view>& texts() const { return texts_; }

 private:
  static constexpr size_t kInitialSlots = 1024;
  struct Slot {
    const char* data = nullptr;
    uint32_t size = 0;
    uint32_t tag = 0;  // the high bits of the text's hash
    uint32_t id = 0;   // 0: free (the empty text is never looked up)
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
  std::vector<std::string_view> texts_;
};

// The order keys of a run of texts, back to back.
struct OrderKeys {
  std::string bytes;
  std::vector<size_t> ends;  // where the key of each text ends
};

// Order keys are made in threads side by side, each with a writer of its
// own, when there are enough texts to share out.
constexpr size_t kTextsPerThread = 16384;
constexpr unsigned kMostThreads = 4;

unsigned thread_count(size_t texts) {
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<size_t>({cores, kMostThreads, std::max<size_t>(1, texts / kTextsPerThread)}));
}

// The order keys of `texts`, in as many parts as threads; part p holds
// those of the texts from start[p] on.
std::vector<OrderKeys> make_order_keys(const std::vector<std::string_view>& texts, const LanguageOrder& language,
                                       bool letter_ordering, std::vector<size_t>& start) {
  unsigned threads = thread_count(texts.size());
  std::vector<OrderKeys> parts(threads);
  start.resize(threads + 1);
  for (unsigned p = 0; p <= threads; ++p) start[p] = texts.size() * p / threads;
  auto work = [&](unsigned p) {
    OrderKeyWriter writer(language);
    OrderKeys& part = parts[p];
    part.ends.reserve(start[p + 1] - start[p]);
    for (size_t id = start[p]; id < start[p + 1]; ++id) {
      writer.append(part.bytes, texts[id], letter_ordering);
      part.ends.push_back(part.bytes.size());
    }
  };
  if (threads == 1) {
    work(0);
    return parts;
  }
  // A failure in a thread (memory running out) is raised again here.
  std::vector<std::exception_ptr> failures(threads);
  std::vector<std::thread> pool;
  for (unsigned p = 1; p < threads; ++p) {
    pool.emplace_back([&, p] {
      try {
        work(p);
      } catch (...) {
        failures[p] = std::current_exception();
      }
    });
  }
  try {
    work(0);
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::thread& t : pool) t.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return parts;
}

}  // namespace

LanguageOrderKeys language_order_keys(EntryStore& store, const LanguageOrder& language, bool letter_ordering) {
  // Each key as the numbers of its six texts, by key group, and the rank of
  // each text; the table of texts and their order keys goes before the
  // keys' order keys are made.
  std::vector<std::array<uint32_t, kKeyTexts>> keys(store.key_groups());
  std::vector<uint32_t> text_ranks;
  {
    TextTable table;
    store.for_each_key([&](KeyBlock key) {
      std::array<uint32_t, kKeyTexts>& texts = keys[key.group()];
      for (int i = 0; i < kKeyTexts; ++i) texts[i] = table.id_of(key.text(i));
    });
    table.end_lookup();
    // The texts ranked by their order keys, equal keys equal.
    std::vector<size_t> start;
    std::vector<OrderKeys> parts = make_order_keys(table.texts(), language, letter_ordering, start);
    std::vector<std::string_view> text_keys(table.texts().size());
    for (size_t p = 0; p < parts.size(); ++p) {
      for (size_t id = start[p], k = 0; id < start[p + 1]; ++id, ++k) {
        size_t begin = k == 0 ? 0 : parts[p].ends[k - 1];
        text_keys[id] = std::string_view(parts[p].bytes).substr(begin, parts[p].ends[k] - begin);
      }
    }
    text_ranks = rank_strings(text_keys);
  }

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
      uint32_t r = text_ranks[keys[g][i]];
      for (int b = 0; b < 4; ++b) p[4 * i + b] = static_cast<char>(r >> (24 - 8 * b));
    }
    result.keys.emplace_back(p, kKeyBytes);
  }
  return result;
}

}  // namespace idxsort
