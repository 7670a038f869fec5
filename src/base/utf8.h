// Well-formed UTF-8: what a text must be for its characters to be read
// whole rather than byte by byte.
#pragma once

#include <cstddef>
#include <string_view>

namespace idxsort {

// Whether `text` is well-formed UTF-8: every character in its shortest
// form, no surrogate, nothing above U+10FFFF.
bool is_well_formed_utf8(std::string_view text);

// The bytes of the character that begins with `lead` in well-formed UTF-8:
// 1 to 4.
size_t utf8_character_size(unsigned char lead);

}  // namespace idxsort
