/*
 * Checks how a starting page is worked out: find_log_page pulls the digits of the last page marker
 * out of log text, and start_page_number derives the next page from such digits. Pages stay
 * strings throughout, so leading zeros and long numbers count.
 */
#include "driver/start_page.h"

#include <gtest/gtest.h>

namespace idxsort {
namespace {

// No closing bracket is needed: in "[12] [13 [x] [" the later brackets lack a digit, so 13 wins.
TEST(FindLogPage, TakesTheLastBracketFollowedByADigit) {
  struct Case {
    std::string log;
    std::optional<std::string> page;
  } cases[] = {
      {"[1] text [12] more text\n", "12"},
      {"[12] [13 [x] [", "13"},
      {"Output [007 pages", "007"},
      {"[5", "5"},          // two characters are enough
      {"[", std::nullopt},  // one is not
      {"", std::nullopt},
      {"[a] [ 1] no markers\n", std::nullopt},
      {"[[[", std::nullopt},
      {"12]", std::nullopt},
      {std::string("[3\0[x", 5), "3"},  // NUL bytes are ordinary characters
  };
  for (const auto& c : cases) EXPECT_EQ(find_log_page(c.log), c.page) << c.log;
}

// The result is the smallest larger number of the requested parity: 9 gives 10 for kEven but 11
// for kOdd. The twenty nines exceed a 64-bit integer.
TEST(StartPageNumber, NextPageOfTheRequestedParity) {
  struct Case {
    StartPageMode mode;
    std::string text, page;
  } cases[] = {
      {StartPageMode::kAny, "12", "13"},
      {StartPageMode::kOdd, "12", "13"},
      {StartPageMode::kEven, "12", "14"},
      {StartPageMode::kAny, "99", "100"},
      {StartPageMode::kAny, "007", "8"},
      {StartPageMode::kEven, "007", "8"},
      {StartPageMode::kOdd, "007", "9"},
      {StartPageMode::kOdd, "0", "1"},
      {StartPageMode::kEven, "000", "2"},
      {StartPageMode::kEven, "9", "10"},
      {StartPageMode::kOdd, "9", "11"},
      {StartPageMode::kAny, "99999999999999999999", "100000000000000000000"},
      {StartPageMode::kGiven, "xii", "xii"},
      {StartPageMode::kGiven, "007", "007"},  // a given page is written as it stands
  };
  for (const auto& c : cases) EXPECT_EQ(start_page_number(c.mode, c.text), c.page) << c.text;
}

}  // namespace
}  // namespace idxsort
