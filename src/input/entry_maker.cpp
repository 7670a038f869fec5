/*
 * Turns a line's two arguments into a store entry, or into an error report with nothing appended.
 * The analyser fills views of the key parts and page text, which the maker passes on before the
 * next call can change them. A key equal to the last one split reuses that split, so key_, kept_,
 * kept_size_ and kept_at_ must stay in step.
 */
#include "input/entry_maker.h"

#include <cstring>
#include <span>

namespace idxsort {

bool EntryAnalyser::analyse(std::string_view first_argument, std::string_view second_argument, bool plain_key) {
  // A non-empty key without special characters is a single sort text.
  bool single = plain_key && !first_argument.empty();
  if (!single && !split_key(first_argument)) return false;
  // The key goes first, so a line with both arguments bad reports the key's error.
  if (!parse_page_number(second_argument, style_, page_, error_)) return false;
  if (single) {
    texts_[kSort0] = first_argument;
    // Clears the encapsulator too, which an earlier line may have set.
    for (int i = kActual0; i < kPageText; ++i) texts_[i] = {};
  } else {
    for (int level = 0; level < 3; ++level) {
      texts_[kSort0 + 2 * level] = key_.sort_key[level];
      texts_[kActual0 + 2 * level] = key_.actual_key[level];
    }
    texts_[kEncap] = key_.page_encap;
  }
  texts_[kPageText] = second_argument;
  return true;
}

std::array<std::string_view*, kEncap + 1> EntryAnalyser::fields() {
  return {&key_.sort_key[0],   &key_.sort_key[1],   &key_.sort_key[2], &key_.actual_key[0],
          &key_.actual_key[1], &key_.actual_key[2], &key_.page_encap};
}

bool EntryAnalyser::split_key(std::string_view argument) {
  if (argument.size() == kept_size_ && std::memcmp(argument.data(), kept_, kept_size_) == 0) {
    // The same fields, at the same places of this argument, or the same
    // copies (made while those bytes were alive: never where they were).
    for (std::string_view* field : fields()) {
      // Unsigned: a field lying before the kept bytes wraps to a huge offset and fails the test
      // below. With kept_at_ 1000 and size 9, a field at 1004 of size 3 becomes argument.substr(4,
      // 3).
      uintptr_t at = reinterpret_cast<uintptr_t>(field->data()) - kept_at_;
      if (at <= kept_size_ && field->size() <= kept_size_ - at) *field = argument.substr(at, field->size());
    }
    kept_at_ = reinterpret_cast<uintptr_t>(argument.data());
    return true;
  }
  // Forgotten first, so after a failed split or an argument over 96 bytes the next call splits
  // afresh.
  kept_size_ = kNoneKept;
  if (!syntax_.split(argument, key_, error_)) return false;
  if (argument.size() <= kKeptMost) {
    std::memcpy(kept_, argument.data(), argument.size());
    kept_size_ = argument.size();
    kept_at_ = reinterpret_cast<uintptr_t>(argument.data());
  }
  return true;
}

bool EntryMaker::make_entry(std::string_view first_argument, std::string_view second_argument,
                            const std::string* input_name, int64_t line, bool plain_key) {
  if (!analyser_.analyse(first_argument, second_argument, plain_key)) {
    ctx_.diag.index_error(*input_name, line, analyser_.error());
    return false;
  }
  const PageNumber& page = analyser_.page();
  ctx_.entries.append_batched(analyser_.texts(), std::span<const int32_t>(page.fields, static_cast<size_t>(page.count)),
                              page.type, input_name, line);
  return true;
}

}  // namespace idxsort
