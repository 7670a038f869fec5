#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "input/entry_maker.h"
#include "style/settings.h"

namespace idxsort {
namespace {

// The texts of an analysis in one line, or its error.
std::string outcome(EntryAnalyser& analyser, std::string_view key, std::string_view page) {
  if (!analyser.analyse(key, page, false)) return "error: " + analyser.error();
  std::string s;
  for (std::string_view text : analyser.texts()) s += "[" + std::string(text) + "]";
  return s;
}

// An analyser that meets a key again, in other bytes, splits it as a new
// analyser does, while the bytes it first met have changed since: key
// after key, each twice in a row and the whole list twice over, so that
// each key also follows others of the same length.
TEST(EntryAnalyser, AKeyMetAgainInOtherBytesGivesTheSameTexts) {
  const std::vector<std::string> keys = {
      "a@\\emph{a}!b|textbf",
      "c@\\emph{c}!d|textit",  // the same length as the one before
      "a\"!b@c",               // a quote: a field of its own copy
      "x  y!z   w@v",          // blanks compressed with -c: copies
      "p|(",
      "!bad",                                 // an error, met again
      std::string(150, 'w') + "@v!u|see{t}",  // longer than kept
      "a@\\emph{a}!b|textbf",
  };
  StyleSettings style;
  for (bool compress_blanks : {false, true}) {
    EntryAnalyser met(style, compress_blanks);
    for (int round = 0; round < 2; ++round) {
      for (const std::string& key : keys) {
        std::string first = key;
        EntryAnalyser fresh(style, compress_blanks);
        ASSERT_EQ(outcome(met, first, "3"), outcome(fresh, key, "3")) << key;
        first.assign(first.size(), 'X');
        std::string again = key;
        EntryAnalyser fresh_again(style, compress_blanks);
        ASSERT_EQ(outcome(met, again, "4"), outcome(fresh_again, key, "4")) << key << ", -c " << compress_blanks;
      }
    }
  }
}

}  // namespace
}  // namespace idxsort
