// Fuzz target: a whole run in memory. The input is cut at the first
// "\n%%\n" into a style file and a raw index file (without the separator
// the whole input is the index file and no style file is read). The style
// is read, the index scanned, the entries sorted and the formatted index
// written to a string. The bits of the first byte choose the options: 1
// blank compression (-c), 2 letter ordering (-l), 4 no implicit ranges
// (-r), 8 a start-page command; the next three bits a block size of 1 to 8
// bytes for the second scan and, with the top bit (-L), a locale from a
// short list for ordering by language. A `sort_locale` in the style file
// turns ordering by language on as well, with its own locale. The rules
// that follow language ordering (`see_last`, `page_once`, `sort_markup`)
// are settled as a run settles them: sort texts are read as markup when the
// style file says `sort_markup 1`, or by default when ordering by language.
//
// Checked beyond the sanitizers: the settings and entries stay consistent;
// a second scan of the index file from a stream in small blocks gives the
// same entries as the scan from memory; the sort permutes the entry array;
// it agrees with a reference sort of the second scan, which runs the same
// routine with the reference ordering (the byte order written from its
// rules; by language, the plain comparison of two texts; sort texts read as
// markup compared after the plain reader's shown texts): same order, same
// comparison count, same duplicate marks; every exact duplicate keeps one
// unmarked copy; the output opens with the preamble, closes with the
// postamble and shows the key texts of every entry written; the reported
// line count is the number of newlines written when only counted settings
// hold newlines; ordered by language, the output of a UTF-8 input is UTF-8;
// written in chunks side by side, the output, the transcript, standard
// error, the lines kept for --strict and the count are those of one
// thread; and, where the order is consistent, the sorted array is in order.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "base/utf8.h"
#include "entry_array.h"
#include "fuzz_checks.h"
#include "input/entry_store.h"
#include "input/scanner.h"
#include "language/language_order.h"
#include "output/index_writer.h"
#include "reference_ordering.h"
#include "sort/ordering.h"
#include "sort/quicksort.h"
#include "style/language_switches.h"
#include "style/settings.h"
#include "style/style_reader.h"

namespace idxsort::fuzz {
namespace {

constexpr std::string_view kSeparator = "\n%%\n";

// The order by language for a locale, made once per locale (making one
// takes ICU a while); a few at a time.
const LanguageOrder& language_order(const std::string& id) {
  static std::map<std::string, std::unique_ptr<LanguageOrder>> orders;
  if (orders.size() > 16 && !orders.count(id)) orders.clear();
  std::unique_ptr<LanguageOrder>& order = orders[id];
  if (!order) order = std::make_unique<LanguageOrder>(id);
  return *order;
}

// The reference of the order of entries: the byte order written from its
// rules, or, ordered by language, the plain comparison of two texts of the
// language order.
testing::ReferenceOrdering reference_ordering(const StyleSettings& style, bool letter_ordering,
                                              const LanguageOrder* language) {
  bool markup = style.sort_markup.on;
  if (language == nullptr) return testing::ReferenceOrdering(style, letter_ordering, markup);
  return testing::ReferenceOrdering(
      style,
      [language, letter_ordering](std::string_view x, std::string_view y) {
        return language->compare_keys(x, y, letter_ordering);
      },
      markup);
}

// Position of each entry of `entries` in input order, by address.
std::map<const IndexEntry*, size_t> input_positions(const std::vector<IndexEntry*>& entries) {
  std::map<const IndexEntry*, size_t> positions;
  for (size_t i = 0; i < entries.size(); ++i) positions[entries[i]] = i;
  return positions;
}

// What one write of the index left behind.
struct Written {
  std::string ind, transcript, err, strict;
  int64_t lines = 0;
  bool operator==(const Written&) const = default;
};

struct Options {
  bool compress_blanks = false;
  bool letter_ordering = false;
  bool implicit_ranges = true;
  bool start_page = false;
  size_t block_size = 1;
  bool language_ordering = false;
  const char* locale = "";
};

// Everything that makes two entries exact duplicates: keys and display
// texts equal in order (all-digit texts by value, so 42 and 042 are one
// key), the same encapsulator and the same encoded page fields (not the
// page text: 7 and 007 are the same page).
std::string identity_of(const IndexEntry& e) {
  std::string id;
  for (int which = 0; which < kPageText; ++which) {
    std::string_view text = e.text(which);
    if (which < kKeyTexts && !text.empty() && key_class_of(text) == KeyClass::kNumber) {
      size_t zeros = text.find_first_not_of('0');
      text = zeros == std::string_view::npos ? "0" : text.substr(zeros);
    }
    id += std::to_string(text.size());
    id += ':';
    id += text;
  }
  for (int32_t field : e.page_fields()) {
    id += ',';
    id += std::to_string(field);
  }
  return id;
}

// A mark is set only on one of two exact duplicates, and never on every
// copy of a page.
void check_duplicate_marks(const std::vector<IndexEntry*>& entries) {
  struct Copies {
    int total = 0;
    int unmarked = 0;
  };
  std::map<std::string, Copies> pages;
  for (size_t i = 0; i < entries.size(); ++i) {
    Copies& copies = pages[identity_of(*entries[i])];
    ++copies.total;
    if (!entries[i]->is_duplicate()) ++copies.unmarked;
  }
  for (const auto& [id, copies] : pages) {
    FUZZ_CHECK(copies.unmarked >= 1);
    FUZZ_CHECK(copies.unmarked == copies.total || copies.total >= 2);
  }
}

// True when only settings with a newline count can put newlines into the
// output (keys and page texts never hold one).
bool uncounted_settings_lack_newlines(const StyleSettings& s) {
  const std::string* uncounted[] = {&s.encap_prefix,     &s.encap_infix,      &s.encap_suffix,     &s.delim[0],
                                    &s.delim[1],         &s.delim[2],         &s.delim_n,          &s.delim_r,
                                    &s.indent_space,     &s.symhead_positive, &s.symhead_negative, &s.numhead_positive,
                                    &s.numhead_negative, &s.suffix_2p,        &s.suffix_3p,        &s.suffix_mp,
                                    &s.delim_t};
  return std::all_of(std::begin(uncounted), std::end(uncounted),
                     [](const std::string* text) { return count_newlines(*text) == 0; });
}

// The order is a total preorder unless letter ordering is on in the byte
// order (skipping single blanks need not be transitive) or some
// encapsulator begins with a range character (two range openers on one
// page each sort first).
bool order_is_consistent(const std::vector<IndexEntry*>& entries, const StyleSettings& style, const Options& options) {
  if (options.letter_ordering && !options.language_ordering) return false;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string_view encap = entries[i]->page_encap();
    if (!encap.empty() && (encap[0] == style.range_open || encap[0] == style.range_close)) return false;
  }
  return true;
}

void run_once(std::string_view input) {
  Options options;
  if (!input.empty()) {
    unsigned char flags = static_cast<unsigned char>(input[0]);
    options.compress_blanks = (flags & 1) != 0;
    options.letter_ordering = (flags & 2) != 0;
    options.implicit_ranges = (flags & 4) == 0;
    options.start_page = (flags & 8) != 0;
    options.block_size = 1 + ((flags >> 4) & 7);
    static const char* const kLocales[] = {"", "de", "sv", "hu", "ja", "zh", "pl", "de-u-co-phonebk"};
    options.language_ordering = (flags & 0x80) != 0;
    options.locale = kLocales[(flags >> 4) & 7];
  }

  std::ostringstream transcript;
  Diagnostics diag(std::cerr);
  diag.set_verbose(false);
  diag.set_transcript(&transcript);

  StyleSettings style;
  std::string_view index_file = input;
  if (size_t cut = input.find(kSeparator); cut != std::string_view::npos) {
    ByteReader style_in(input.substr(0, cut));
    read_style_file("fuzz.ist", style_in, style, diag);
    check_style_invariants(style);
    index_file = input.substr(cut + kSeparator.size());
  }
  resolve_language_switches(style, orders_by_language(style, options.language_ordering));

  // The file is scanned twice, from memory and from a stream, since the
  // reference sort needs entries of its own (sorting marks duplicates).
  auto scan_into = [&](EntryStore& store, ByteReader& in) {
    const std::string* name = store.add_file_name("fuzz.idx");
    InputContext input_ctx{style, options.compress_blanks, diag, store};
    ScanCounts counts = scan_index_file(name, in, input_ctx);
    FUZZ_CHECK(counts.accepted() == static_cast<int64_t>(store.size()));
  };
  EntryStore entries;
  ByteReader memory_in(index_file);
  scan_into(entries, memory_in);
  EntryStore reference_entries;
  MemoryFile index_copy(index_file);
  ByteReader stream_in(index_copy.get(), options.block_size);
  scan_into(reference_entries, stream_in);
  FUZZ_CHECK(describe_entries(entries) == describe_entries(reference_entries));
  FUZZ_CHECK(entries.size() == reference_entries.size());
  std::vector<IndexEntry*> listed = in_input_order(entries);
  std::vector<IndexEntry*> reference_listed = in_input_order(reference_entries);
  bool quote_free = index_file.find(style.quote) == std::string_view::npos;
  for (const IndexEntry* e : listed) {
    check_entry_invariants(*e, style);
    if (options.compress_blanks && quote_free) check_compressed_blanks(*e);
  }
  if (entries.size() == 0) return;

  const LanguageOrder* language = nullptr;
  if (!style.sort_locale.empty()) options.language_ordering = true;
  if (options.language_ordering)
    language = &language_order(style.sort_locale.empty() ? options.locale : style.sort_locale);

  std::vector<IndexEntry*> before = listed;
  // A thread for every few keys ordered by language, and the sort shared
  // among threads down to small parts, so that the threaded paths are
  // fuzzed on small inputs too (the reference sort below is sequential).
  ThreadLimits threads;
  threads.keys_per_thread = 4;
  threads.sort_entries_for_threads = 24;
  threads.sort_part_for_task = 4;
  EntryOrdering ordering(style, options.letter_ordering, diag, language, threads);
  SortedEntries entry_array = sort_entries(entries, ordering, diag);

  // The sort only moves the pointers around.
  FUZZ_CHECK(entry_array.size() == before.size());
  std::vector<IndexEntry*> after(entry_array.begin(), entry_array.end());
  std::sort(before.begin(), before.end(), std::less<IndexEntry*>());
  std::sort(after.begin(), after.end(), std::less<IndexEntry*>());
  FUZZ_CHECK(before == after);
  check_duplicate_marks(listed);

  // The same routine over the plain comparison gives the same order, count
  // and marks.
  std::vector<IndexEntry*> reference_array = testing::entry_array(reference_entries);
  testing::ReferenceOrdering reference = reference_ordering(style, options.letter_ordering, language);
  sort_array(reference_array.data(), reference_array.size(), reference);
  FUZZ_CHECK(ordering.comparison_count() == reference.count());
  std::map<const IndexEntry*, size_t> position = input_positions(listed);
  std::map<const IndexEntry*, size_t> reference_position = input_positions(reference_listed);
  for (size_t i = 0; i < entry_array.size(); ++i) {
    FUZZ_CHECK(position[entry_array[i]] == reference_position[reference_array[i]]);
  }
  for (size_t i = 0; i < listed.size(); ++i)
    FUZZ_CHECK(listed[i]->is_duplicate() == reference_listed[i]->is_duplicate());

  std::ostringstream out;
  const std::string start_page = "7";
  OutputContext output_ctx{style,
                           options.implicit_ranges,
                           diag,
                           out,
                           "fuzz.ind",
                           options.start_page ? &start_page : nullptr,
                           &entries,
                           language,
                           entry_array.shown_keys(),
                           entry_array.key_groups()};
  int64_t lines = write_index(entry_array, output_ctx);

  std::string text = out.str();
  std::string opening = style.preamble;
  if (options.start_page) opening += style.setpage_prefix + start_page + style.setpage_suffix;
  FUZZ_CHECK(text.starts_with(opening));
  FUZZ_CHECK(text.size() >= opening.size() + style.postamble.size());
  FUZZ_CHECK(text.ends_with(style.postamble));
  if (uncounted_settings_lack_newlines(style)) {
    FUZZ_CHECK(lines == static_cast<int64_t>(std::count(text.begin(), text.end(), '\n')));
  }
  // Every key level of every entry written shows in the output with its
  // display text (its sort text when it has none). Skipped for the large
  // replayed inputs, where the search would take long.
  if (entries.size() <= 500) {
    for (const IndexEntry* e : entry_array) {
      if (e->is_duplicate()) continue;
      for (int level = 0; level < 3 && !e->sort_key(level).empty(); ++level) {
        std::string_view shown = e->actual_key(level).empty() ? e->sort_key(level) : e->actual_key(level);
        FUZZ_CHECK(text.find(shown) != std::string::npos);
      }
    }
  }

  // Written again on one thread and in a few chunks side by side (the cuts
  // depend on the input): every byte and count the same.
  auto write_with = [&](const ThreadLimits& limits) {
    std::ostringstream ind, err, written_transcript;
    Diagnostics write_diag(err);
    write_diag.set_transcript(&written_transcript);
    write_diag.keep_message_lines();
    OutputContext ctx{style,
                      options.implicit_ranges,
                      write_diag,
                      ind,
                      "fuzz.ind",
                      options.start_page ? &start_page : nullptr,
                      &entries,
                      language,
                      entry_array.shown_keys(),
                      entry_array.key_groups(),
                      limits};
    Written w;
    w.lines = write_index(entry_array, ctx);
    w.ind = ind.str();
    w.transcript = written_transcript.str();
    w.err = err.str();
    w.strict = write_diag.message_lines();
    return w;
  };
  ThreadLimits one_thread;
  one_thread.most_threads = 1;
  ThreadLimits chunked;
  chunked.threads = 3;
  chunked.most_threads = 3;
  chunked.least_entries_to_write_in_parallel = 0;
  chunked.entries_per_write_chunk = 1 + entry_array.size() / 5 + input.size() % 3;
  Written alone = write_with(one_thread);
  FUZZ_CHECK(alone.ind == text);
  FUZZ_CHECK(write_with(chunked) == alone);

  // Headings by language are whole characters: nothing the input does not
  // split is split.
  if (language != nullptr && is_well_formed_utf8(input.substr(1))) FUZZ_CHECK(is_well_formed_utf8(text));

  // Checked last: these comparisons may set further duplicate marks.
  if (order_is_consistent(listed, style, options)) {
    testing::ReferenceOrdering check = reference_ordering(style, options.letter_ordering, language);
    for (size_t i = 1; i < entry_array.size(); ++i) FUZZ_CHECK(check(entry_array[i - 1], entry_array[i]) <= 0);
  }
}

}  // namespace
}  // namespace idxsort::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  idxsort::fuzz::run_once(idxsort::fuzz::as_text(data, size));
  return 0;
}
