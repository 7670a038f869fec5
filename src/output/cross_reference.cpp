#include "output/cross_reference.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace idxsort {

namespace {

constexpr std::string_view kNames[] = {"see", "seealso", "seeonly", "indexsee"};
// The wrapper the hypertext package puts around every cross-reference.
constexpr std::string_view kHyperWrapper = "hyperindexformat{\\";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Where the argument brace of a name at the start of `text` stands: after
// the name and any blanks. npos when `text` begins with no name followed
// by blanks and a brace (so "seealso" is not read as "see" and "also").
size_t argument_brace(std::string_view text) {
  for (std::string_view name : kNames) {
    if (!text.starts_with(name)) continue;
    size_t at = name.size();
    while (at < text.size() && is_blank(text[at])) ++at;
    if (at < text.size() && text[at] == '{') return at;
  }
  return std::string_view::npos;
}

// Whether the group opened by the brace at `open` closes at the very end
// of `text`, and not before.
bool group_closes_at_end(std::string_view text, size_t open) {
  int64_t depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return i + 1 == text.size();
    }
  }
  return false;
}

}  // namespace

bool is_cross_reference(std::string_view encap) {
  // Both forms end with a brace; most encapsulators are rejected here.
  if (encap.empty() || encap.back() != '}') return false;
  std::string_view inner = encap;
  if (encap.starts_with(kHyperWrapper)) {
    // What stands between the wrapper's opening and its closing brace.
    inner = encap.substr(kHyperWrapper.size(), encap.size() - kHyperWrapper.size() - 1);
  }
  size_t open = argument_brace(inner);
  return open != std::string_view::npos && group_closes_at_end(inner, open);
}

}  // namespace idxsort
