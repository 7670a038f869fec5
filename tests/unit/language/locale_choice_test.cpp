// The locale of a run: the style file's setting, else the environment.
#include "language/locale_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace idxsort {
namespace {

// Feeds locale_identifier a table of settings and made-up environments, then checks which names
// count as the root locale. With an empty setting, the first non-empty variable of LC_ALL,
// LC_COLLATE and LANG wins, cut at its first '.' or '@', so ".UTF-8" leaves an empty name.
TEST(LocaleChoice, SettingThenEnvironment) {
  struct Case {
    const char* setting;
    std::map<std::string, std::string> env;
    const char* want;
  } cases[] = {
      {"de", {{"LC_ALL", "sv_SE.UTF-8"}}, "de"},
      {"de_DE.UTF-8", {}, "de_DE.UTF-8"},  // a setting is taken as it stands
      {"", {{"LC_ALL", "sv_SE.UTF-8"}, {"LC_COLLATE", "pl_PL"}, {"LANG", "hu_HU"}}, "sv_SE"},
      {"", {{"LC_ALL", ""}, {"LC_COLLATE", "pl_PL.ISO-8859-2"}, {"LANG", "hu_HU"}}, "pl_PL"},
      {"", {{"LANG", "ca_ES@valencia"}}, "ca_ES"},
      {"", {{"LANG", "sr_RS.UTF-8@latin"}}, "sr_RS"},
      {"", {{"LANG", ".UTF-8"}}, ""},
      {"", {{"LC_ALL", "C.UTF-8"}}, "C"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    // Answers from the row's map, so the result does not depend on the machine's environment; null
    // means unset, distinct from the empty LC_ALL above.
    auto lookup = [&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(locale_identifier(c.setting, lookup), c.want) << c.setting;
  }
}

TEST(LocaleChoice, RootNames) {
  for (const char* id : {"", "C", "c", "POSIX", "posix", "Posix"}) EXPECT_TRUE(names_root_locale(id)) << id;
  // Whole names only: "C.UTF-8" counts as root only once its suffix is cut.
  for (const char* id : {"C.UTF-8", "de", "root", "CC"}) EXPECT_FALSE(names_root_locale(id)) << id;
}

}  // namespace
}  // namespace idxsort
