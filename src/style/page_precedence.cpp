#include "style/page_precedence.h"

#include "base/message_format.h"

namespace idxsort {

namespace {

// The letter of each page kind in a precedence text, by kind.
constexpr char kKindLetter[kPageKinds] = {'r', 'R', 'n', 'a', 'A'};

// The value range reserved for the fields of each kind: numeric kinds take
// 0 to 9999, letter kinds 0 to 25.
constexpr int32_t kKindWidth[kPageKinds] = {10000, 10000, 10000, 26, 26};

// The kind a precedence letter stands for, or -1.
int kind_of_letter(char c) {
  for (int kind = 0; kind < kPageKinds; ++kind) {
    if (kKindLetter[kind] == c) return kind;
  }
  return -1;
}

}  // namespace

std::string check_page_precedence(std::string_view text) {
  bool seen[kPageKinds] = {};
  size_t examined = 0;
  for (; examined < text.size() && examined < static_cast<size_t>(kPageKinds); ++examined) {
    char c = text[examined];
    int kind = kind_of_letter(c);
    if (kind < 0) return format_message("Unknow type `%c' in page precedence specification.\n", {c});
    if (seen[kind]) {
      return format_message("Multiple instances of type `%c' in page precedence specification `%s'.\n", {c, text});
    }
    seen[kind] = true;
  }
  if (examined < text.size()) return "Page precedence specification string too long.\n";
  return "";
}

std::array<int32_t, kPageKinds> page_kind_bases(std::string_view text) {
  // The kinds are laid end to end: first those named, in the order named,
  // then the others in kind order, each range starting where the last ended.
  std::array<int32_t, kPageKinds> bases{};
  bool placed[kPageKinds] = {};
  int32_t total = 0;
  auto place = [&](int kind) {
    bases[kind] = total;
    total += kKindWidth[kind];
    placed[kind] = true;
  };
  for (char c : text) {
    int kind = kind_of_letter(c);
    if (kind >= 0 && !placed[kind]) place(kind);
  }
  for (int kind = 0; kind < kPageKinds; ++kind) {
    if (!placed[kind]) place(kind);
  }
  return bases;
}

}  // namespace idxsort
