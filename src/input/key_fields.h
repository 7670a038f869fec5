// Key field analysis: the first argument of an index line split into key
// levels, display texts and the encapsulator.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "input/byte_set.h"
#include "input/key_block.h"
#include "style/settings.h"

namespace idxsort {

// The fields of a first argument. Most are pieces of the argument itself,
// valid as long as it is; a field that is not as it stands there (a quote
// dropped, blanks compressed) is a copy held here.
struct KeyFields {
  std::string_view sort_key[3];
  std::string_view actual_key[3];
  std::string_view page_encap;
  std::string copies[kEncap + 1];  // indexed by EntryText
};

// The special characters of keys in a table, built once for all the
// entries of a file.
class KeySyntax {
 public:
  KeySyntax(const StyleSettings& style, bool compress_blanks);
  // Splits `first_argument` (sort0@display0!sort1@display1!sort2@display2|encap
  // with the default special characters) into `out`, which must be empty.
  // On failure returns false with `error` set to the index error text to
  // report (for example "Illegal null field.\n").
  bool split(std::string_view first_argument, KeyFields& out, std::string& error) const;

 private:
  friend class KeySplitter;
  const StyleSettings& style_;
  bool compress_blanks_;
  ByteSet special_;  // characters that need a step of their own
};

}  // namespace idxsort
