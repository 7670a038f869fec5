// The three rules whose default follows language ordering: what a style
// file gives them, and how they are settled with and without -L.
#include "style/language_switches.h"

#include <gtest/gtest.h>

#include <string>

#include "read_style.h"

namespace idxsort {
namespace {

using testing::done;
using testing::kScanning;
using testing::read_style;
using testing::style_error;

// One row of the table. The file text and the option are the input; both the transcript and the
// settled values are checked, so a row shows how a value was read as well as what it led to.
struct SwitchCase {
  const char* what;
  std::string file;
  bool option_l;
  std::string transcript;
  // Settled values of sort_markup, see_last and page_once, as "010".
  std::string on;
};

// Packs the three flags into one string in a fixed order, so a single comparison covers them all
// and a failure shows which one differs: "101" means sort_markup and page_once are on and see_last
// is off.
std::string settled(const StyleSettings& s) {
  return std::string(1, s.sort_markup.on ? '1' : '0') + (s.see_last.on ? '1' : '0') + (s.page_once.on ? '1' : '0');
}

// Each row reads first and settles afterwards. A number from the file decides its own switch, on
// when above zero; a switch the file leaves out, or whose value was rejected, follows language
// ordering. With -L, see_last -1 and sort_markup -32768 therefore give 001: only page_once is left
// to follow the option.
TEST(LanguageSwitches, StyleValueOrLanguageOrdering) {
  const std::string not_a_number = "Number expected for specifier ";
  const SwitchCase cases[] = {
      {"no value, no -L: all off", "", false, kScanning + done(0, 0), "000"},
      {"no value, -L: all on", "", true, kScanning + done(0, 0), "111"},
      {"a non-empty sort_locale orders by language", "sort_locale \"de\"", false, kScanning + "." + done(1, 0), "111"},
      {"icu_locale too", "icu_locale \"hu\"", false, kScanning + "." + done(1, 0), "111"},
      {"an empty sort_locale does not", "sort_locale \"\"", false, kScanning + "." + done(1, 0), "000"},
      {"each is turned on alone", "see_last 1", false, kScanning + "." + done(1, 0), "010"},
      {"sort_markup is read too", "sort_markup 1", false, kScanning + "." + done(1, 0), "100"},
      {"each is turned off alone under -L", "page_once 0", true, kScanning + "." + done(1, 0), "110"},
      {"a positive number is on", "sort_markup 7\npage_once 32767", false, kScanning + ".." + done(2, 0), "101"},
      {"a negative number is off", "see_last -1\nsort_markup -32768", true, kScanning + ".." + done(2, 0), "001"},
      {"names fold to lower case", "SEE_LAST 1 Page_Once 1", false, kScanning + ".." + done(2, 0), "011"},
      {"a rejected value leaves the default", "see_last on", true,
       kScanning + "\n" + style_error(1, not_a_number + "see_last.\n") + done(0, 1), "111"},
      {"so does a value beyond 16 bits", "page_once 40000\n", false,
       kScanning + "\n" + style_error(1, not_a_number + "page_once.\n") + done(0, 1), "000"},
      {"an accepted value stays when a later one is rejected", "see_last 0\nsee_last x\n", true,
       kScanning + ".\n" + style_error(2, not_a_number + "see_last.\n") + done(1, 1), "101"},
      {"a later accepted value wins", "see_last x\nsee_last 1\n", false,
       kScanning + "\n" + style_error(1, not_a_number + "see_last.\n") + "." + done(1, 1), "010"},
      {"a percent sign is no comment here", "page_once % off\n", true,
       kScanning + "\n" + style_error(1, not_a_number + "page_once.\n") + done(0, 1), "111"},
  };
  for (const SwitchCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = read_style(c.file);
    EXPECT_EQ(run.transcript, c.transcript);
    // Nothing is settled by reading alone.
    EXPECT_EQ(settled(run.style), "000");
    // Language ordering has to be worked out after reading, because a non-empty sort_locale or
    // icu_locale in the file turns it on even without -L.
    resolve_language_switches(run.style, orders_by_language(run.style, c.option_l));
    EXPECT_EQ(settled(run.style), c.on);
  }
}

// Settling twice with different orders gives the second answer: a value
// given by the style file is kept apart from the settled one.
TEST(LanguageSwitches, SettlingKeepsTheGivenValue) {
  auto run = read_style("see_last 0");
  // The file gave see_last a 0, so it stays off in both answers; the other two follow the flag,
  // and 101 becomes 000.
  resolve_language_switches(run.style, true);
  EXPECT_EQ(settled(run.style), "101");
  resolve_language_switches(run.style, false);
  EXPECT_EQ(settled(run.style), "000");
  EXPECT_EQ(run.style.see_last.given, 0);
  EXPECT_EQ(run.style.page_once.given, LanguageSwitch::kNotGiven);
}

}  // namespace
}  // namespace idxsort
