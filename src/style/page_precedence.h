// Page precedence: the order of page number kinds in `page_precedence`
// turned into the base of each kind.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "style/settings.h"

namespace idxsort {

// Empty when `text` is a valid precedence (up to five distinct letters of
// r, R, n, a, A; the empty text included); otherwise the style error text.
std::string check_page_precedence(std::string_view text);

// The kind bases for a valid, non-empty precedence text.
std::array<int32_t, kPageKinds> page_kind_bases(std::string_view text);

}  // namespace idxsort
