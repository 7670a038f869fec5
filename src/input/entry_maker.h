// make_entry: the two arguments of a complete index line analysed into an
// entry of the store, or rejected with the index error that says why.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "input/input_context.h"
#include "input/key_fields.h"
#include "input/page_number.h"

namespace idxsort {

// The analysis of the two arguments of a line, apart from any store: it
// touches nothing shared, so that lines may be analysed on several threads.
// Its working storage is kept across the lines, so that a long file costs
// no allocations per entry.
class EntryAnalyser {
 public:
  EntryAnalyser(const StyleSettings& style, bool compress_blanks) : style_(style), syntax_(style, compress_blanks) {}

  // Splits the key argument and analyses the page argument: true with
  // texts() and page() filled (valid until the next call, and as long as
  // the arguments), or false with error() the index error text.
  // `plain_key`: the caller has found no special character of keys in
  // `first_argument`, which, when not empty, is then the single sort text.
  bool analyse(std::string_view first_argument, std::string_view second_argument, bool plain_key);

  const EntryTexts& texts() const { return texts_; }
  const PageNumber& page() const { return page_; }
  const std::string& error() const { return error_; }

 private:
  // Splits `argument` into key_: with the fields of the key split last
  // when it is the same (in an index already in order, the lines of one
  // key follow one another).
  bool split_key(std::string_view argument);
  // key_'s fields, one for each text of an entry but the page.
  std::array<std::string_view*, kEncap + 1> fields();

  const StyleSettings& style_;
  KeySyntax syntax_;
  KeyFields key_;
  // The bytes of the argument key_ was split from, when that succeeded and
  // they are few, and where they were: a field that lay in them lies at the
  // same place of the same bytes read again.
  static constexpr size_t kKeptMost = 96;
  static constexpr size_t kNoneKept = SIZE_MAX;
  size_t kept_size_ = kNoneKept;
  uintptr_t kept_at_ = 0;
  char kept_[kKeptMost];
  PageNumber page_;
  EntryTexts texts_ = {};
  std::string error_;
};

// Makes the entries of one file in the store of the run.
class EntryMaker {
 public:
  explicit EntryMaker(InputContext& ctx) : ctx_(ctx), analyser_(ctx.style, ctx.compress_blanks) {}

  // Splits the key argument, analyses the page argument and appends the
  // entry of the line ending at `line` to ctx.entries: its key is looked
  // up with those of the entries that follow (EntryStore::append_batched).
  // Returns true, or reports the index error naming `input_name` and
  // `line` and returns false; the caller counts the rejection.
  // `plain_key` as for EntryAnalyser::analyse.
  bool make_entry(std::string_view first_argument, std::string_view second_argument, const std::string* input_name,
                  int64_t line, bool plain_key);

 private:
  InputContext& ctx_;
  EntryAnalyser analyser_;
};

}  // namespace idxsort
