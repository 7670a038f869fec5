// Which locale orders the index: the style file's setting, else the
// collation locale of the environment.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace idxsort {

// Reads an environment variable: its value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;

// The locale identifier of a run: `setting` when it is not empty, else the
// first of LC_ALL, LC_COLLATE and LANG that is set and not empty, cut at
// its first '.' and at its first '@' ("de_DE.UTF-8" gives "de_DE"); the
// empty text when none is.
std::string locale_identifier(std::string_view setting, const EnvironmentLookup& lookup);

// Whether `id` names the root locale (the default order of the characters):
// the empty text, "C" or "POSIX" in any case.
bool names_root_locale(std::string_view id);

}  // namespace idxsort
