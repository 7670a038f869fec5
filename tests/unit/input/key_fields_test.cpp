#include "input/key_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "split_key.h"

namespace idxsort {
namespace {

// Compact form of a split key: one [sort|display] per present level, then
// the encapsulator; or the error text when the split fails.
std::string split(std::string_view argument, const StyleSettings& style, bool compress_blanks = false) {
  KeyFields out;
  std::string error;
  if (!testing::split_key(argument, style, compress_blanks, out, error)) return error;
  std::string s;
  for (int level = 0; level < 3; ++level) {
    if (level > 0 && out.sort_key[level].empty() && out.actual_key[level].empty()) continue;
    s += "[" + std::string(out.sort_key[level]) + "|" + std::string(out.actual_key[level]) + "]";
  }
  if (!out.page_encap.empty()) s += " enc=" + std::string(out.page_encap);
  return s;
}

struct Case {
  std::string input;
  std::string expected;
};

void run_cases(const std::vector<Case>& cases, const StyleSettings& style, bool compress_blanks) {
  for (const auto& c : cases) {
    EXPECT_EQ(split(c.input, style, compress_blanks), c.expected) << "first argument: " << c.input;
  }
}

TEST(SplitKey, LevelsDisplayTextsAndEncapsulator) {
  run_cases(
      {
          {"a", "[a|]"},
          {"a@b", "[a|b]"},
          {"sort@Display!sub|textbf", "[sort|Display][sub|] enc=textbf"},
          {"a!b!c", "[a|][b|][c|]"},
          {"a@A!b@B!c@C|e", "[a|A][b|B][c|C] enc=e"},
          {"a!b!c@d|e", "[a|][b|][c|d] enc=e"},
          {"a|(see", "[a|] enc=(see"},
          {"a|)", "[a|] enc=)"},
          // Empty trailing levels are allowed and vanish.
          {"a!", "[a|]"},
          {"a!!", "[a|]"},
          {"a|", "[a|]"},
          {"a@", "[a|]"},
          // Braces are ordinary here; only the scanner counts them.
          {"a{b!c}", "[a{b|][c}|]"},
          // Blanks stay exactly as read without compression.
          {"  a  b @ c\t", "[  a  b | c\t]"},
      },
      StyleSettings{}, false);
}

TEST(SplitKey, MissingLevelsAreNullFields) {
  run_cases(
      {
          {"", "Illegal null field.\n"},
          {"@b", "Illegal null field.\n"},
          {"!b", "Illegal null field.\n"},
          {"|textbf", "Illegal null field.\n"},
          {"a!!b", "Illegal null field.\n"},
          {"a!@b", "Illegal null field.\n"},
          {"a!b!@c", "Illegal null field.\n"},
      },
      StyleSettings{}, false);
}

TEST(SplitKey, SpecialCharacterOutOfPlaceNamesItsPosition) {
  run_cases(
      {
          {"a!b!c!d", "Extra `!' at position 6 of first argument.\n"},
          {"a!b!c@d!e", "Extra `!' at position 8 of first argument.\n"},
          {"a@b@c", "Extra `@' at position 4 of first argument.\n"},
          {"a|see{b!c}", "Extra `!' at position 8 of first argument.\n"},
          {"a|b|c", "Extra `|' at position 4 of first argument.\n"},
          {"a|b@c", "Extra `@' at position 4 of first argument.\n"},
          {"a!b@c@d", "Extra `@' at position 6 of first argument.\n"},
          // The extra character is found before the null-field checks run.
          {"@b@c", "Extra `@' at position 3 of first argument.\n"},
      },
      StyleSettings{}, false);
}

TEST(SplitKey, QuoteAndEscape) {
  run_cases(
      {
          // A quote protects the next character, whatever it is, and vanishes.
          {"a\"!b", "[a!b|]"},
          {"a\"@b", "[a@b|]"},
          {"a\"\"b", "[a\"b|]"},
          {"a|see{b\"!c}", "[a|] enc=see{b!c}"},
          // One escape before the quote makes the quote ordinary; both stay.
          {"a\\\"b", "[a\\\"b|]"},
          {"a\\\"!b", "[a\\\"|][b|]"},
          // Two escapes: the quote protects again; the escapes stay.
          {"a\\\\\"!b", "[a\\\\!b|]"},
          // An escape protects nothing but a quote.
          {"a\\!b", "[a\\|][b|]"},
          // Only escapes directly before the quote count, afresh at each
          // character: here each quote has exactly one escape before it.
          {"\\\"\\\"x", "[\\\"\\\"x|]"},
          {"\\a\"!b", "[\\a!b|]"},
          // A quote that ends the argument has nothing to protect: kept.
          {"a\"", "[a\"|]"},
          {"a|x\"", "[a|] enc=x\""},
          {"a\\\"", "[a\\\"|]"},
      },
      StyleSettings{}, false);
}

TEST(SplitKey, CompressedBlanks) {
  run_cases(
      {
          {"  a \t b  @  x  y ", "[a b|x y]"},
          {"a\tb", "[a b|]"},
          {"a ! b | text  bf ", "[a|][b|] enc=text bf"},
          // A quoted blank is kept as it is and ends a run.
          {"a \" b", "[a  b|]"},
          {"\" a", "[ a|]"},
          {"a\" @x", "[a |x]"},
          {"a\"\tb", "[a\tb|]"},
          // Blanks right after an escape still form a run.
          {"a\\ \tb", "[a\\ b|]"},
          // A level of blanks only is empty.
          {"   @x", "Illegal null field.\n"},
          {"a!  !b", "Illegal null field.\n"},
      },
      StyleSettings{}, true);
}

TEST(SplitKey, LongFieldsAreKeptWhole) {
  std::string sort(300, 's');
  std::string display(500, 'd');
  std::string encap(200, 'e');
  EXPECT_EQ(split(sort + "@" + display + "|" + encap, StyleSettings{}), "[" + sort + "|" + display + "] enc=" + encap);
}

TEST(SplitKey, NulBytesAreOrdinary) {
  EXPECT_EQ(split(std::string("a\0b@c\0", 6), StyleSettings{}), std::string("[a\0b|c\0]", 8));
}

TEST(SplitKey, FollowsTheStyleSpecialCharacters) {
  StyleSettings style;
  style.level = '>';
  style.actual = '=';
  style.encap = '#';
  style.quote = '\'';
  style.escape = '~';
  run_cases(
      {
          {"a=b>c#d", "[a|b][c|] enc=d"},
          {"a!b@c|d\"e\\", "[a!b@c|d\"e\\|]"},
          {"a'>b", "[a>b|]"},
          {"a~'>b", "[a~'|][b|]"},
          {"a=b=c", "Extra `=' at position 4 of first argument.\n"},
          {">b", "Illegal null field.\n"},
      },
      style, false);
}

}  // namespace
}  // namespace idxsort
