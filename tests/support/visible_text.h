// A key text as failure messages show it: quoted, its bytes below 32 and
// above 127 as \xNN, so blanks, tabs and UTF-8 bytes can be told apart.
#pragma once

#include <string>
#include <string_view>

namespace idxsort::testing {

inline std::string visible_text(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 128 || c < 32) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace idxsort::testing
