/*
 * Picks the locale identifier from the setting or the environment, and recognises the identifiers
 * that mean root order.
 */
#include "language/locale_choice.h"

#include "order/characters.h"

namespace idxsort {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (to_lower(a[k]) != to_lower(b[k])) return false;
  }
  return true;
}

}  // namespace

std::string locale_identifier(std::string_view setting, const EnvironmentLookup& lookup) {
  // Returned uncut, so a setting keeps any '.' or '@' part.
  if (!setting.empty()) return std::string(setting);
  for (const char* name : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = lookup(name);
    if (value == nullptr || *value == '\0') continue;
    // The codeset and the modifier are not part of the language.
    std::string_view id(value);
    // Without either mark, find_first_of gives npos and substr keeps the whole value; "C.UTF-8"
    // becomes "C", which names_root_locale accepts.
    return std::string(id.substr(0, id.find_first_of(".@")));
  }
  return {};
}

bool names_root_locale(std::string_view id) {
  return id.empty() || equal_ignoring_case(id, "C") || equal_ignoring_case(id, "POSIX");
}

}  // namespace idxsort
