#include "output/page_list.h"

#include <algorithm>
#include <numeric>

#include "base/message_format.h"
#include "output/cross_reference.h"

namespace idxsort {

namespace {

// Up to this many cross-references in one item, a repeated text is found by
// comparing each with those before it; more are sorted by text, so that an
// item with very many of them still costs n log n.
constexpr size_t kFewCrossReferences = 16;

// Whether two entries are on the same page: the same kind and the same
// encoded fields (so 007 and 7 are one page).
bool same_page(const IndexEntry& a, const IndexEntry& b) {
  if (a.page_kind() != b.page_kind()) return false;
  auto fa = a.page_fields();
  auto fb = b.page_fields();
  if (fa.size() != fb.size()) return false;
  // Most pages have one field: a loop beats a call here.
  for (size_t i = 0; i < fa.size(); ++i) {
    if (fa[i] != fb[i]) return false;
  }
  return true;
}

// Whether two entries have equal keys at all three levels: sort and
// display texts.
bool same_keys(const IndexEntry& a, const IndexEntry& b) {
  if (a.same_key(b)) return true;
  for (int level = 0; level < 3; ++level) {
    if (a.sort_key(level) != b.sort_key(level) || a.actual_key(level) != b.actual_key(level)) return false;
  }
  return true;
}

// A short summary of a text: equal texts have equal ones, and unequal
// texts mostly do not, so repeated cross-references are found by comparing
// these first (FNV-1a).
uint64_t fingerprint(std::string_view text) {
  uint64_t h = 14695981039346656037ull;
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

}  // namespace

std::string_view effective_encap(const IndexEntry& entry, const StyleSettings& style) {
  std::string_view encap = entry.page_encap();
  if (!encap.empty() && (encap[0] == style.range_open || encap[0] == style.range_close)) encap.remove_prefix(1);
  return encap;
}

int64_t page_distance(const IndexEntry& a, const IndexEntry& b) {
  auto fa = a.page_fields();
  auto fb = b.page_fields();
  if (fa.size() != fb.size() || fa.empty()) return -1;
  for (size_t i = 0; i + 1 < fa.size(); ++i) {
    if (fa[i] != fb[i]) return -1;
  }
  return static_cast<int64_t>(fb.back()) - fa.back();
}

void PageList::start_run(const IndexEntry& entry) {
  run_first_ = &entry;
  run_last_ = &entry;
  run_encap_ = effective_encap(entry, style_);
}

void PageList::begin_item_pages(std::span<IndexEntry* const> from_here) {
  rest_ = from_here;
  cursor_ = 0;
  ahead_end_ = 0;
  last_emphasis_ = nullptr;
  xrefs_.clear();
  run_first_ = nullptr;
  // With an entry left out, the first that takes part starts the run.
  const IndexEntry& first = *from_here.front();
  if (takes_part(first)) start_run(first);
}

PageList::Role PageList::role_of(const IndexEntry& entry) const {
  std::string_view encap = entry.page_encap();
  // A range marker stays one, whatever follows its range character.
  if (!encap.empty() && (encap[0] == style_.range_open || encap[0] == style_.range_close)) return Role::kRangeMarker;
  if (is_plain_encap(encap)) return Role::kPlain;
  return is_cross_reference(encap) ? Role::kCrossReference : Role::kEmphasis;
}

bool PageList::takes_part(const IndexEntry& entry) {
  if (!see_last_ && !page_once_) return true;
  Role role = role_of(entry);
  bool left_out = false;
  if (role == Role::kCrossReference) {
    // Without see_last a cross-reference is a page like any other; it
    // never hides one. With it, it waits for the end of the item.
    left_out = see_last_;
    if (left_out) xrefs_.push_back({&entry, entry.page_encap(), fingerprint(entry.page_encap())});
  }
  if (role == Role::kEmphasis) {
    last_emphasis_ = &entry;
  } else if (role == Role::kPlain && page_once_) {
    // The entries of one page are adjacent in the sorted item (the sort
    // orders pages by their fields first): an emphasised entry of this
    // page met before is the last one met.
    left_out = (last_emphasis_ != nullptr && same_page(*last_emphasis_, entry)) || emphasis_ahead(entry);
  }
  if (left_out) left_out_ = &entry;
  return !left_out;
}

bool PageList::emphasis_ahead(const IndexEntry& entry) {
  while (cursor_ < rest_.size() && rest_[cursor_] != &entry) ++cursor_;
  // This page was looked at from an earlier entry of it.
  if (cursor_ < ahead_end_) return ahead_emphasis_;
  // The page of the entries a little ahead is wanted soon; it lies behind
  // the entry's header, often in the next cache line.
  if (cursor_ + 8 < rest_.size())
    __builtin_prefetch(reinterpret_cast<const char*>(rest_[cursor_ + 8]) + sizeof(IndexEntry));
  const IndexEntry& first = *rest_.front();
  ahead_emphasis_ = false;
  size_t at = cursor_ + 1;
  for (; at < rest_.size(); ++at) {
    const IndexEntry& next = *rest_[at];
    // Mostly the next entry is on another page, and the key is not looked at.
    if (!same_page(next, entry) || !same_keys(next, first)) break;
    if (!next.is_duplicate() && role_of(next) == Role::kEmphasis) {
      ahead_emphasis_ = true;
      break;
    }
  }
  // Up to the emphasised entry, or over the whole page when it has none;
  // from there on last_emphasis_ knows.
  ahead_end_ = at;
  return ahead_emphasis_;
}

void PageList::add_page(const IndexEntry& entry) {
  if (!takes_part(entry)) return;
  if (run_first_ == nullptr) {
    start_run(entry);
    return;
  }
  int64_t d = page_distance(*run_last_, entry);
  bool same_kind = entry.page_kind() == run_last_->page_kind();
  std::string_view encap = effective_encap(entry, style_);
  bool joins = same_kind && d != -1 &&
               ((d == 0 && encap == run_encap_) || (implicit_ranges_ && d == 1 && encap == run_encap_) || in_range_);

  if (joins) {
    run_last_ = &entry;
    if (in_range_) {
      // A page inside an open range that names another plain encapsulator
      // is also written on its own, wrapped in that encapsulator.
      std::string_view page_encap = entry.page_encap();
      if (!page_encap.empty() && page_encap[0] != style_.range_open && page_encap[0] != style_.range_close &&
          page_encap != run_encap_) {
        write_encapsulated(entry, page_encap, false);
      }
      explicit_range_ = true;
    }
    return;
  }

  flush_run(false);
  if (d == 0 && same_kind) {
    warn(entry, "Conflicting entries: multiple encaps for the same page under same key.\n");
  } else if (in_range_ && !same_kind) {
    warn(entry, "Illegal range formation: starting & ending pages are of different types.\n");
  } else if (in_range_ && d == -1) {
    warn(entry, "Illegal range formation: starting & ending pages cross chap/sec breaks.\n");
  }
  // The range stays open: later pages may still join the new run into it.
  start_run(entry);
}

void PageList::end_item_pages() {
  if (in_range_) {
    warn(*range_opener_, format_message("Unmatched range opening operator %c.\n", {style_.range_open}));
    in_range_ = false;
  }
  if (run_first_ != nullptr) flush_run(xrefs_.empty());
  if (!xrefs_.empty()) write_cross_references();
}

void PageList::write_encapsulated(const IndexEntry& entry, std::string_view encap, bool final) {
  piece_.assign(style_.encap_prefix);
  piece_.append(encap);
  piece_.append(style_.encap_infix);
  piece_.append(entry.page_text());
  piece_.append(style_.encap_suffix);
  line_.append_piece(piece_, final);
}

void PageList::write_cross_references() {
  drop_repeated_cross_references();
  // Each is written once the next is known, so that the last is final.
  const KeptReference* pending = nullptr;
  for (const KeptReference& xref : xrefs_) {
    if (xref.entry == nullptr) continue;
    if (pending != nullptr) write_encapsulated(*pending->entry, pending->text, false);
    pending = &xref;
  }
  if (pending != nullptr) write_encapsulated(*pending->entry, pending->text, true);
}

void PageList::drop_repeated_cross_references() {
  size_t n = xrefs_.size();
  if (n <= kFewCrossReferences) {
    for (size_t i = 1; i < n; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (xrefs_[j].entry != nullptr && xrefs_[j].fingerprint == xrefs_[i].fingerprint &&
            xrefs_[j].text == xrefs_[i].text) {
          xrefs_[i].entry = nullptr;
          break;
        }
      }
    }
    return;
  }
  // Sorted by text and, among equal texts, by position: the first of each
  // text stays. Only this list is sorted; the pieces keep the item's order.
  by_text_.resize(n);
  std::iota(by_text_.begin(), by_text_.end(), 0);
  std::sort(by_text_.begin(), by_text_.end(), [this](uint32_t a, uint32_t b) {
    const KeptReference& x = xrefs_[a];
    const KeptReference& y = xrefs_[b];
    if (x.fingerprint != y.fingerprint) return x.fingerprint < y.fingerprint;
    return x.text != y.text ? x.text < y.text : a < b;
  });
  for (size_t k = 1; k < n; ++k) {
    const KeptReference& x = xrefs_[by_text_[k - 1]];
    KeptReference& y = xrefs_[by_text_[k]];
    if (x.fingerprint == y.fingerprint && x.text == y.text) y.entry = nullptr;
  }
}

void PageList::check_range_operators(const IndexEntry& entry) {
  // An entry left out of the walk draws no range warning either.
  if (&entry == left_out_) return;
  std::string_view encap = entry.page_encap();
  if (encap.empty()) return;
  if (encap[0] == style_.range_open) {
    if (in_range_) {
      warn(entry, format_message("Extra range opening operator %c.\n", {style_.range_open}));
    } else {
      in_range_ = true;
      range_opener_ = &entry;
    }
  } else if (encap[0] == style_.range_close) {
    if (!in_range_) {
      warn(entry, format_message("Unmatched range closing operator %c.\n", {style_.range_close}));
    } else {
      in_range_ = false;
      std::string_view closing = encap.substr(1);
      if (!closing.empty() && closing != run_encap_) {
        warn(entry, format_message("Range closing operator has an inconsitent encapsulator %s.\n", {closing}));
      }
    }
  } else if (in_range_ && encap != run_encap_) {
    warn(entry, format_message("Inconsistent page encapsulator %s within range.\n", {encap}));
  }
}

void PageList::flush_run(bool final) {
  const IndexEntry& first = *run_first_;
  const IndexEntry& last = *run_last_;
  int64_t d = page_distance(first, last);

  // A run joined implicitly may be written as its first page and a suffix
  // ("12f.", "12ff.") when the style asks for one.
  const std::string* suffix = nullptr;
  if (!explicit_range_) {
    if (d == 1 && !style_.suffix_2p.empty()) {
      suffix = &style_.suffix_2p;
    } else if (d == 2 && !style_.suffix_3p.empty()) {
      suffix = &style_.suffix_3p;
    } else if (d >= 2 && !style_.suffix_mp.empty()) {
      suffix = &style_.suffix_mp;
    }
  }

  piece_.clear();
  if (!run_encap_.empty()) {
    piece_.append(style_.encap_prefix);
    piece_.append(run_encap_);
    piece_.append(style_.encap_infix);
  }
  piece_.append(first.page_text());
  if (suffix != nullptr) {
    piece_.append(*suffix);
  } else if (d != 0) {
    // An explicit range is always written in range form; an implicit run
    // needs three pages or more, two consecutive pages make a pair.
    piece_.append(explicit_range_ || d > 1 ? style_.delim_r : style_.delim_n);
    piece_.append(last.page_text());
  }
  if (!run_encap_.empty()) piece_.append(style_.encap_suffix);
  explicit_range_ = false;

  line_.append_piece(piece_, final);
}

void PageList::warn(const IndexEntry& entry, std::string_view text) {
  const std::string* file = entries_ != nullptr ? entries_->source_file(entry) : nullptr;
  std::string_view input_name = file != nullptr ? std::string_view(*file) : "";
  events_.warning(input_name, entry.source_line, line_.output_lines() + 1, text);
  ++warnings_;
}

}  // namespace idxsort
