// The first argument of an index line split into key fields in one call,
// with a key syntax made for it.
#pragma once

#include <string>
#include <string_view>

#include "input/key_fields.h"
#include "style/settings.h"

namespace idxsort::testing {

// As KeySyntax::split, with the special characters of `style`.
inline bool split_key(std::string_view first_argument, const StyleSettings& style, bool compress_blanks, KeyFields& out,
                      std::string& error) {
  return KeySyntax(style, compress_blanks).split(first_argument, out, error);
}

}  // namespace idxsort::testing
