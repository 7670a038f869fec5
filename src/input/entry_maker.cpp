#include "input/entry_maker.h"

#include <span>

namespace idxsort {

bool EntryAnalyser::analyse(std::string_view first_argument, std::string_view second_argument, bool plain_key) {
  // A non-empty key without special characters is a single sort text.
  bool single = plain_key && !first_argument.empty();
  if (!single && !syntax_.split(first_argument, key_, error_)) return false;
  if (!parse_page_number(second_argument, style_, page_, error_)) return false;
  if (single) {
    texts_[kSort0] = first_argument;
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
