#include "output/index_writer.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/message_format.h"
#include "base/parallel.h"
#include "base/utf8.h"
#include "order/characters.h"
#include "order/key_class.h"
#include "order/shown_text.h"
#include "output/chunk_relay.h"
#include "output/line_writer.h"
#include "output/output_events.h"
#include "output/page_list.h"
#include "output/write_chunks.h"

namespace idxsort {

namespace {

// Chunks formatted but not yet written, at most, beyond one for each
// thread: enough to keep the threads busy while chunks differ in how long
// they take, few enough that the text held at once stays small (with many
// threads, writing the text out is what they wait for).
constexpr size_t kChunksAheadOfThreads = 2;

// The text shown for key level `level`: its display text, or its sort text
// when it has none.
std::string_view key_text(const IndexEntry& entry, int level) {
  std::string_view actual = entry.actual_key(level);
  return actual.empty() ? entry.sort_key(level) : actual;
}

// One chunk of the index formatted on its own: its text, the lines and
// warnings it counted, and its messages kept for replaying.
struct WrittenChunk {
  std::vector<std::string> text;
  int64_t lines = 0;
  int64_t warnings = 0;
  OutputEvents events;
};

// Walks the sorted entries once and writes the items, groups and headings;
// the page lists go through PageList, the lines through LineWriter. Large
// indexes are cut into chunks (output/write_chunks.h) that writers of their
// own format side by side; this writer then writes their texts in order
// and replays their messages.
class IndexWriter {
 public:
  // The writer of the whole index: to ctx.out, its messages to ctx.diag.
  explicit IndexWriter(const OutputContext& ctx)
      : ctx_(ctx),
        style_(ctx.style),
        events_(ctx.diag, ctx.output_name),
        line_(ctx.style, ctx.out),
        pages_(ctx.style, ctx.implicit_ranges, line_, events_, ctx.entries) {
    assert(ctx.entries != nullptr);
    assert(ctx.language == nullptr || ctx.key_groups.size() == ctx.entries->key_blocks());
  }
  // The writer of one chunk, its text gathered and its messages kept;
  // `utf8_keys` as the writer of the whole index found it.
  IndexWriter(const OutputContext& ctx, bool utf8_keys)
      : ctx_(ctx),
        style_(ctx.style),
        line_(ctx.style),
        pages_(ctx.style, ctx.implicit_ranges, line_, events_, ctx.entries),
        utf8_keys_(utf8_keys) {}

  int64_t run(std::span<IndexEntry* const> sorted);

  // Writes the entries of `chunk` of `sorted` as the walk over all of them
  // would, and hands over what was written.
  WrittenChunk write_chunk(std::span<IndexEntry* const> sorted, const WriteChunk& chunk);

 private:
  void write_preamble();
  void write_entries(std::span<IndexEntry* const> sorted);
  // Whether `sorted` is written in chunks side by side, and on how many
  // threads (0: by this writer alone).
  size_t threads_for(std::span<IndexEntry* const> sorted) const;
  void write_in_chunks(std::span<IndexEntry* const> sorted, size_t threads);
  // The postamble and the "done" summary; returns the lines written.
  int64_t write_postamble();
  void process_entry(const IndexEntry& entry);
  // The level at which `entry` begins a new item (0 to 2), or 3 when it
  // has the keys of the previous entry and adds its page to the item.
  int item_level_of(const IndexEntry& entry) const;
  void start_item(const IndexEntry& entry);
  bool begins_group(const IndexEntry& entry);
  bool begins_language_group(const IndexEntry& entry);
  void write_heading(const IndexEntry& entry);
  void write_language_heading(bool upper);
  void write_byte_heading(const IndexEntry& entry, bool upper);
  std::string_view first_character(const IndexEntry& entry) const;
  // In the byte order, the level-0 text that groups and heads an entry:
  // its shown text when sort texts are read as markup, else the sort text;
  // and its class.
  std::string_view group_text(const IndexEntry& entry) const {
    std::string_view text = entry.sort_key(0);
    // A text that shows itself is not looked up: the entries come in
    // sorted order, and their shown texts lie scattered in memory.
    return ctx_.shown == nullptr || shows_itself(text) ? text : ctx_.shown->shown(entry.keys(), 0);
  }
  KeyClass group_text_class(const IndexEntry& entry) const {
    return ctx_.shown != nullptr ? key_class_of(group_text(entry)) : entry.key_class();
  }
  void emit_item(const IndexEntry& entry);

  const OutputContext& ctx_;
  const StyleSettings& style_;
  OutputEvents events_;
  LineWriter line_;
  PageList pages_;
  // Warnings of the chunks written by other writers.
  int64_t chunk_warnings_ = 0;
  const IndexEntry* previous_ = nullptr;
  // The sorted entries from the current one on.
  std::span<IndexEntry* const> rest_;
  int item_level_ = 0;
  int previous_item_level_ = 0;
  // Whether every level-0 sort text (or shown text) is well-formed UTF-8,
  // so that letter groups go by whole characters rather than bytes.
  bool utf8_keys_ = false;
  // Ordered by language: the class and the letter group of the level-0
  // sort text of the previous entry.
  KeyClass group_class_ = KeyClass::kSymbol;
  int32_t group_bucket_ = -1;
};

// Whether the level-0 sort text of every entry of `store` is well-formed
// UTF-8; with `shown`, its shown text. Many keys are walked side by side.
bool all_keys_utf8(const EntryStore& store, const ShownKeys* shown, const ThreadLimits& limits) {
  std::atomic<bool> well_formed{true};
  unsigned threads = store.key_blocks() >= limits.least_keys_to_rank_in_parallel ? limits.stage_threads() : 1;
  store.for_each_key_on_threads(threads, [&](KeyBlock key) {
    if (!well_formed.load(std::memory_order_relaxed)) return;
    if (!is_well_formed_utf8(shown != nullptr ? shown->shown(key, 0) : key.text(0)))
      well_formed.store(false, std::memory_order_relaxed);
  });
  return well_formed.load();
}

int64_t IndexWriter::run(std::span<IndexEntry* const> sorted) {
  ctx_.diag.announce(format_message("Generating output file %s...", {ctx_.output_name}));
  write_preamble();
  if (ctx_.language == nullptr) utf8_keys_ = all_keys_utf8(*ctx_.entries, ctx_.shown, ctx_.threads);
  if (size_t threads = threads_for(sorted); threads > 0) {
    write_in_chunks(sorted, threads);
  } else {
    ctx_.diag.reset_progress();
    write_entries(sorted);
  }
  return write_postamble();
}

size_t IndexWriter::threads_for(std::span<IndexEntry* const> sorted) const {
  const ThreadLimits& limits = ctx_.threads;
  if (limits.stage_threads() < 2 || sorted.size() < limits.least_entries_to_write_in_parallel) return 0;
  return limits.stage_threads();
}

void IndexWriter::write_in_chunks(std::span<IndexEntry* const> sorted, size_t threads) {
  std::vector<WriteChunk> chunks = cut_into_chunks(sorted, ctx_.threads.entries_per_write_chunk);
  threads = std::min(threads, chunks.size());
  ctx_.diag.reset_progress();
  std::vector<WrittenChunk> written(chunks.size());
  ChunkRelay relay(chunks.size(), threads + kChunksAheadOfThreads);
  auto format = [&](size_t c) {
    IndexWriter writer(ctx_, utf8_keys_);
    written[c] = writer.write_chunk(sorted, chunks[c]);
  };
  // Only the calling thread writes: the output, the diagnostics and the
  // counts are its own. Each chunk's warnings name the lines before it.
  auto write_out = [&](size_t c) {
    // Taken out of the list, so that its text is freed once written.
    WrittenChunk chunk = std::move(written[c]);
    chunk.events.replay(ctx_.diag, ctx_.output_name, line_.output_lines());
    line_.emit_gathered(chunk.text, chunk.lines);
    chunk_warnings_ += chunk.warnings;
  };
  auto write_all = [&] {
    size_t c = 0;
    for (ChunkRelay::Step step; (step = relay.next_for_writer(c)) != ChunkRelay::Step::kDone;) {
      if (step == ChunkRelay::Step::kWrite) {
        write_out(c);
        relay.written();
      } else {
        format(c);
        relay.formatted(c);
      }
    }
  };
  const std::thread::id caller = std::this_thread::get_id();
  run_tasks(threads, [&](size_t) {
    try {
      if (std::this_thread::get_id() == caller) {
        write_all();
      } else {
        for (size_t c; (c = relay.next_for_formatter()) != ChunkRelay::kNone;) {
          format(c);
          relay.formatted(c);
        }
      }
    } catch (...) {
      relay.fail();
      throw;
    }
  });
  // The other threads may have taken every task before the calling thread
  // took one; then it writes (and formats) what is left now.
  write_all();
}

WrittenChunk IndexWriter::write_chunk(std::span<IndexEntry* const> sorted, const WriteChunk& chunk) {
  if (chunk.previous != nullptr) {
    // The state the walk has after the entry written before the chunk: its
    // letter group, the entry itself and the level its item began at.
    if (ctx_.language != nullptr) begins_language_group(*chunk.previous);
    previous_ = chunk.previous;
    item_level_ = chunk.previous_level;
  }
  write_entries(sorted.subspan(chunk.begin, chunk.end - chunk.begin));
  WrittenChunk result;
  result.text = line_.take_gathered();
  result.lines = line_.output_lines();
  result.warnings = pages_.warnings();
  result.events = std::move(events_);
  return result;
}

void IndexWriter::write_preamble() {
  line_.emit(style_.preamble, style_.preamble_lines);
  if (ctx_.start_page != nullptr) {
    line_.emit(style_.setpage_prefix);
    line_.emit(*ctx_.start_page);
    line_.emit(style_.setpage_suffix, style_.setpage_lines);
  }
}

void IndexWriter::write_entries(std::span<IndexEntry* const> sorted) {
  for (size_t i = 0; i < sorted.size(); ++i) {
    // The sorted entries lie scattered in memory: fetch the entries ahead
    // and their texts a little less far ahead.
    if (i + 32 < sorted.size()) __builtin_prefetch(sorted[i + 32]);
    if (i + 16 < sorted.size()) __builtin_prefetch(sorted[i + 16]->key_address());
    // So do their groups by language.
    if (!ctx_.key_groups.empty() && i + 8 < sorted.size())
      __builtin_prefetch(&ctx_.key_groups[sorted[i + 8]->key_number()]);
    const IndexEntry* entry = sorted[i];
    // The second of two exact duplicates is left out as if it were absent.
    if (entry->is_duplicate()) continue;
    rest_ = sorted.subspan(i);
    process_entry(*entry);
    events_.count_entry();
  }
  if (previous_ != nullptr) pages_.end_item_pages();
}

int64_t IndexWriter::write_postamble() {
  line_.emit(style_.postamble, style_.postamble_lines);
  line_.flush();
  int64_t total = line_.output_lines();
  int64_t warnings = pages_.warnings() + chunk_warnings_;
  ctx_.diag.announce(format_message("done (%d %s, %d %s).\n",
                                    {total, "lines written", warnings, warnings == 1 ? "warning" : "warnings"}));
  return total;
}

void IndexWriter::process_entry(const IndexEntry& entry) {
  if (previous_ == nullptr) {
    item_level_ = 0;
    previous_item_level_ = 0;
    // The first entry's group, for those after it.
    if (ctx_.language != nullptr) begins_language_group(entry);
    if (style_.lethead_flag != 0) write_heading(entry);
    emit_item(entry);
  } else {
    previous_item_level_ = item_level_;
    item_level_ = item_level_of(entry);
    if (item_level_ < 3) {
      start_item(entry);
    } else {
      pages_.add_page(entry);
    }
  }
  pages_.check_range_operators(entry);
  previous_ = &entry;
}

int IndexWriter::item_level_of(const IndexEntry& entry) const { return item_level(entry, *previous_); }

void IndexWriter::start_item(const IndexEntry& entry) {
  pages_.end_item_pages();
  if (begins_group(entry)) {
    line_.emit(style_.group_skip, style_.group_skip_lines);
    if (style_.lethead_flag != 0) write_heading(entry);
  }
  emit_item(entry);
}

// Letter keys group by their first character, case folded; all symbol keys
// form one group; numeric keys group by equal value.
bool IndexWriter::begins_group(const IndexEntry& entry) {
  if (ctx_.language != nullptr) return begins_language_group(entry);
  const IndexEntry& previous = *previous_;
  KeyClass key_class = group_text_class(entry);
  if (key_class == KeyClass::kLetter) {
    if (utf8_keys_) {
      std::string_view a = first_character(entry);
      std::string_view b = first_character(previous);
      if (a.size() > 1 || b.size() > 1) return a != b;
    }
    return to_lower(group_text(entry)[0]) != to_lower(group_text(previous)[0]);
  }
  if (key_class != group_text_class(previous)) return true;
  return key_class == KeyClass::kNumber && compare_numbers(group_text(entry), group_text(previous)) != 0;
}

// Ordered by language, letter texts group by letter group, and all
// numbers and all symbols form one group each.
bool IndexWriter::begins_language_group(const IndexEntry& entry) {
  // Entries of one level-0 sort text are in one group.
  if (previous_ != nullptr && entry.sort_key(0) == previous_->sort_key(0)) return false;
  // Worked out with the key's order key (from its shown text when sort
  // texts are read as markup).
  KeyGroup group = ctx_.key_groups[entry.key_number()];
  KeyClass key_class = group.key_class;
  int32_t bucket = group.bucket;
  bool begins = previous_ == nullptr || key_class != group_class_ || bucket != group_bucket_;
  group_class_ = key_class;
  group_bucket_ = bucket;
  return begins;
}

// The first character of the level-0 sort text (or shown text): its first
// UTF-8 character when every such text is UTF-8, else its first byte.
std::string_view IndexWriter::first_character(const IndexEntry& entry) const {
  std::string_view text = group_text(entry);
  if (!utf8_keys_) return text.substr(0, 1);
  return text.substr(0, utf8_character_size(static_cast<unsigned char>(text[0])));
}

void IndexWriter::write_heading(const IndexEntry& entry) {
  bool upper = style_.lethead_flag > 0;
  line_.emit(style_.lethead_prefix, style_.lethead_prefix_lines);
  if (ctx_.language != nullptr) {
    write_language_heading(upper);
  } else {
    write_byte_heading(entry, upper);
  }
  line_.emit(style_.lethead_suffix, style_.lethead_suffix_lines);
}

// The heading of the group by language begun last: its bucket's label, or
// the heading of the symbols or the numbers.
void IndexWriter::write_language_heading(bool upper) {
  if (group_class_ == KeyClass::kLetter) {
    line_.emit(ctx_.language->bucket_label(group_bucket_, !upper));
  } else if (group_class_ == KeyClass::kSymbol) {
    line_.emit(upper ? style_.symhead_positive : style_.symhead_negative);
  } else {
    line_.emit(upper ? style_.numhead_positive : style_.numhead_negative);
  }
}

// The heading of the group that `entry` begins in the byte order: the
// first character of its key, or the heading of the symbols or the
// numbers.
void IndexWriter::write_byte_heading(const IndexEntry& entry, bool upper) {
  KeyClass key_class = group_text_class(entry);
  if (key_class == KeyClass::kLetter && first_character(entry).size() > 1) {
    // A character of more than one byte is written as it is.
    line_.emit(first_character(entry));
  } else if (key_class == KeyClass::kLetter) {
    char first = group_text(entry)[0];
    char heading = upper ? to_upper(first) : to_lower(first);
    line_.emit(std::string_view(&heading, 1));
  } else if (key_class == KeyClass::kSymbol) {
    line_.emit(upper ? style_.symhead_positive : style_.symhead_negative);
  } else {
    line_.emit(upper ? style_.numhead_positive : style_.numhead_negative);
  }
}

// Composes the item text of an entry that begins an item at level L: the
// item string and key of level L, then one line per deeper level the entry
// opens, then the delimiter of level L and the entry's page.
void IndexWriter::emit_item(const IndexEntry& entry) {
  int level = item_level_;
  // Row 1 of the item table introduces an item deeper than the previous
  // one; row 0 is the ordinary case.
  int row = level > previous_item_level_ ? 1 : 0;
  line_.start_line(style_.item[row][level], style_.item_lines[row][level], key_text(entry, level));
  for (int deeper = level + 1; deeper < 3 && !entry.sort_key(deeper).empty(); ++deeper) {
    line_.write_line();
    line_.start_line(style_.item[2][deeper], style_.item_lines[2][deeper], key_text(entry, deeper));
  }
  line_.set_column_base(0);
  line_.append(style_.delim[level]);
  pages_.begin_item_pages(rest_);
}

}  // namespace

int64_t write_index(std::span<IndexEntry* const> sorted, const OutputContext& ctx) {
  IndexWriter writer(ctx);
  return writer.run(sorted);
}

}  // namespace idxsort
