#include "output/cross_reference.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace idxsort {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether `text` begins with the literal `prefix`, compared in place (no
// call): encapsulators pass through here by the million.
template <size_t N>
bool begins_with(std::string_view text, const char (&prefix)[N]) {
  if (text.size() < N - 1) return false;
  for (size_t i = 0; i + 1 < N; ++i) {
    if (text[i] != prefix[i]) return false;
  }
  return true;
}

// Where the argument brace of a name at the start of `text` stands: after
// the name (see, seealso, seeonly or indexsee) and any blanks. npos when
// `text` begins with no name followed by blanks and a brace. The longer
// names are tried first: "seealso" followed by a brace is never "see"
// followed by "also".
size_t argument_brace(std::string_view text) {
  size_t at;
  if (begins_with(text, "seealso") || begins_with(text, "seeonly")) {
    at = 7;
  } else if (begins_with(text, "see")) {
    at = 3;
  } else if (begins_with(text, "indexsee")) {
    at = 8;
  } else {
    return std::string_view::npos;
  }
  while (at < text.size() && is_blank(text[at])) ++at;
  return at < text.size() && text[at] == '{' ? at : std::string_view::npos;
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
  // Both forms begin with s, i or h and end with a brace; nearly every
  // other encapsulator is rejected here.
  if (encap.empty() || encap.back() != '}' || (encap[0] != 's' && encap[0] != 'i' && encap[0] != 'h')) return false;
  std::string_view inner = encap;
  // The wrapper the hypertext package puts around every cross-reference;
  // what stands between its opening and its closing brace is read.
  constexpr char kHyperWrapper[] = "hyperindexformat{\\";
  if (begins_with(encap, kHyperWrapper))
    inner = encap.substr(sizeof kHyperWrapper - 1, encap.size() - sizeof kHyperWrapper);
  size_t open = argument_brace(inner);
  return open != std::string_view::npos && group_closes_at_end(inner, open);
}

}  // namespace idxsort
