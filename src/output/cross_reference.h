// What an encapsulator says about its page: a cross-reference, whose page
// is never printed, or a plain page, printed with no emphasis.
#pragma once

#include <cstring>
#include <string_view>

namespace idxsort {

// Whether `encap` is a cross-reference: NAME{...} or
// hyperindexformat{\NAME{...}}, NAME being see, seealso, seeonly or
// indexsee, optionally followed by blanks (space, tab) before its brace,
// and the braces after NAME balanced and closing at the end of `encap`
// (the last brace being that of hyperindexformat in the second form).
// Names and braces are matched as written: case matters and \{ is an
// ordinary brace, so see{a}{b}, See{x} and hyperindexformat{\see} are not.
bool is_cross_reference(std::string_view encap);

// Whether `encap` writes a plain page: the empty encapsulator or hyperpage.
inline bool is_plain_encap(std::string_view encap) {
  return encap.empty() || (encap.size() == 9 && std::memcmp(encap.data(), "hyperpage", 9) == 0);
}

}  // namespace idxsort
