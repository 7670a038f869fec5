#include "sort/quicksort.h"

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/arena.h"
#include "base/message_format.h"
#include "base/parallel.h"
#include "sort/key_ranks.h"
#include "sort/language_order_keys.h"

namespace idxsort {

namespace {

// The duplicate marks of the entries before the sort, for a sort that
// starts over: those entries that are marked (usually none), found on the
// sort's threads in the records just made, which carry them.
class MarksBefore {
 public:
  MarksBefore(EntryStore& entries, const RankedEntry* ranked, const ThreadLimits& limits) : entries_(entries) {
    std::mutex mutex;
    run_in_parts(entries.size(), limits.stage_threads(), [&](size_t begin, size_t end) {
      for (size_t i = begin; i < end; ++i) {
        if (!ranked[i].marked()) continue;
        std::lock_guard<std::mutex> lock(mutex);
        marked_.push_back(ranked[i].entry());
      }
    });
  }
  void put_back() {
    entries_.for_each_entry([](IndexEntry& e) { e.set_duplicate(false); });
    for (IndexEntry* e : marked_) e->set_duplicate(true);
  }

 private:
  EntryStore& entries_;
  std::vector<IndexEntry*> marked_;
};

}  // namespace

SortedEntries sort_entries(EntryStore& entries, EntryOrdering& ordering, Diagnostics& diag) {
  diag.announce("Sorting entries...");
  ordering.reset();
  diag.reset_progress();
  entries.end_reading();
  SortedEntries sorted;
  // Read as markup, the sort texts are compared after their shown texts:
  // ordered by language, the order keys' threads read them as they meet
  // them; otherwise they are read here, before the sort.
  if (ordering.reads_markup()) sorted.shown_ = std::make_unique<ShownKeys>(entries);
  ShownKeys* shown = sorted.shown_.get();
  if (shown != nullptr && !ordering.language()) shown->read_all();
  ordering.set_shown_keys(shown);
  size_t n = entries.size();
  SortGuard guard = SortGuard::for_size(n);
  const ThreadLimits& limits = ordering.threads();
  std::optional<MarksBefore> marks_before;
  {
    // The order of keys is a total preorder: the distinct keys are ranked
    // once, and the sort moves compact records whose comparison mostly
    // reads one number. The sequence of comparisons, and so their count
    // and the duplicate marks, stays the same: each result has the sign of
    // the full comparison. Without blank skipping the keys are ranked by
    // their order keys; with it (-l), by the comparison of keys itself.
    // Ordered by language, with or without blank skipping, the keys are
    // ranked by the order keys of the language.
    const LanguageOrder* language = ordering.language();
    LanguageOrderKeys keys = language
                                 ? language_order_keys(entries, *language, ordering.letter_ordering(), limits, shown)
                                 : LanguageOrderKeys{};
    if (language) sorted.groups_ = std::move(keys.groups);
    // Taken only now: making the order keys by language is the part of the
    // run that needs the most memory.
    sorted.allocate(ranking_storage_size(entries));
    void* storage = sorted.storage_.get();
    auto rank = [&] {
      if (language) return rank_entries(entries, std::span<const TextRanks>(keys.keys), storage, limits);
      if (ordering.letter_ordering()) return rank_entries_skipping_blanks(entries, shown, storage, limits);
      if (shown != nullptr) return rank_entries(entries, *shown, storage, limits);
      return rank_entries(entries, storage, limits);
    };
    RankedEntry* ranked = rank();
    if (sort_shares_threads(n, limits)) marks_before.emplace(entries, ranked, limits);
    sorted.sort_ranked(ranked, n, ordering, guard, [&] {
      // The records carry the marks as they are when they are made.
      marks_before->put_back();
      rank();
    });
  }
  assert(guard.comparisons == ordering.comparison_count());
  sorted.guard_ = guard;
  diag.announce(format_message("done (%d comparisons).\n", {ordering.comparison_count()}));
  return sorted;
}

template <class Restart>
void SortedEntries::sort_ranked(RankedEntry* ranked, size_t n, EntryOrdering& ordering, SortGuard& guard,
                                Restart&& restart) {
  assert(static_cast<void*>(ranked) == storage_.get());
  sort_array(ranked, n, ordering, guard, ordering.threads(), restart);
  // The pointers take the place of the records they are taken from:
  // the i-th lies over records before the i-th.
  IndexEntry** pointers = array();
  for (size_t i = 0; i < n; ++i) {
    IndexEntry* e = ranked[i].entry();
    new (&pointers[i]) IndexEntry*(e);
  }
  size_ = n;
}

void SortedEntries::allocate(size_t bytes) {
  // Large pages where the system gives them: the records are written all
  // over once, and fewer pages fault in.
  storage_.reset(allocate_chunk(bytes).release());
}

}  // namespace idxsort
