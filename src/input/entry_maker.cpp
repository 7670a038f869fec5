#include "input/entry_maker.h"

#include <span>

namespace idxsort {

bool EntryMaker::make_entry(std::string_view first_argument, std::string_view second_argument,
                            const std::string* input_name, int64_t line, bool plain_key) {
  // A non-empty key without special characters is a single sort text.
  bool single = plain_key && !first_argument.empty();
  if (!single && !syntax_.split(first_argument, key_, error_)) {
    ctx_.diag.index_error(*input_name, line, error_);
    return false;
  }
  if (!parse_page_number(second_argument, ctx_.style, page_, error_)) {
    ctx_.diag.index_error(*input_name, line, error_);
    return false;
  }
  std::string_view texts[kEntryTexts] = {first_argument, "", "", "", "", "", "", second_argument};
  if (!single) {
    for (int level = 0; level < 3; ++level) {
      texts[kSort0 + 2 * level] = key_.sort_key[level];
      texts[kActual0 + 2 * level] = key_.actual_key[level];
    }
    texts[kEncap] = key_.page_encap;
  }
  ctx_.entries.append_batched(texts, std::span<const int32_t>(page_.fields, static_cast<size_t>(page_.count)),
                              page_.type, input_name, line);
  return true;
}

}  // namespace idxsort
