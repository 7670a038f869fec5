#include "output/page_list.h"

#include "base/message_format.h"

namespace idxsort {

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

void PageList::begin_item_pages(const IndexEntry& entry) { start_run(entry); }

void PageList::add_page(const IndexEntry& entry) {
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
        piece_.assign(style_.encap_prefix);
        piece_.append(page_encap);
        piece_.append(style_.encap_infix);
        piece_.append(entry.page_text());
        piece_.append(style_.encap_suffix);
        line_.append_piece(piece_, false);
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
  flush_run(true);
}

void PageList::check_range_operators(const IndexEntry& entry) {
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
  diag_.output_warning(input_name, entry.source_line, output_name_, line_.output_lines() + 1, text);
  ++warnings_;
}

}  // namespace idxsort
