// make_entry: the two arguments of a complete index line analysed into an
// entry of the store, or rejected with the index error that says why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/input_context.h"
#include "input/key_fields.h"
#include "input/page_number.h"

namespace idxsort {

// Makes the entries of one file. Its working storage is kept across the
// entries, so that a long file costs no allocations per entry.
class EntryMaker {
 public:
  explicit EntryMaker(InputContext& ctx) : ctx_(ctx), syntax_(ctx.style, ctx.compress_blanks) {}

  // Splits the key argument, analyses the page argument and appends the
  // entry of the line ending at `line` to ctx.entries: its key is looked
  // up with those of the entries that follow (EntryStore::append_batched).
  // Returns true, or reports the index error naming `input_name` and
  // `line` and returns false; the caller counts the rejection.
  // `plain_key`: the caller has found no special character of keys in
  // `first_argument`, which, when not empty, is then the single sort text.
  bool make_entry(std::string_view first_argument, std::string_view second_argument, const std::string* input_name,
                  int64_t line, bool plain_key);

 private:
  InputContext& ctx_;
  KeySyntax syntax_;
  KeyFields key_;
  PageNumber page_;
  std::string error_;
};

}  // namespace idxsort
