// A plain reference of the shown text of a sort text, for checking the
// fast reader against. It shares nothing with the program's reader: it
// cuts the whole text into tokens first and then reads them by recursive
// descent, one function per kind of thing read. Its recursion goes as deep
// as the text nests, so give it short texts only (a key holds at most 1023
// bytes).
#pragma once

#include <string>
#include <string_view>

namespace idxsort::testing {

std::string reference_shown_text(std::string_view text);

}  // namespace idxsort::testing
