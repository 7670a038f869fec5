#include "style/style_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "read_style.h"
#include "style/page_precedence.h"

namespace idxsort {
namespace {

using testing::done;
using testing::kScanning;
using testing::read_style;
using testing::style_error;

using Bases = std::array<int32_t, kPageKinds>;
// Indexed by kind: roman_lower, roman_upper, arabic, alpha_lower, alpha_upper. These belong to the
// default text "rnaRA": r starts at 0, n at 10000, a at 20000, R at 20000 + 26 = 20026 and A at
// 30026.
const Bases kDefaultBases = {0, 20026, 10000, 20000, 30026};
// For "Rr" the named kinds come first, R at 0 and r at 10000; the unnamed ones follow in kind
// order, arabic at 20000, a at 30000 and A at 30026.
const Bases kBasesRr = {10000, 0, 20000, 30000, 30026};

// A case always states its full transcript, while check may be nullptr when the transcript alone
// tells enough.
struct Case {
  const char* what;
  std::string input;
  std::string transcript;
  std::function<void(const StyleSettings&)> check;
};

// Every case starts from a default StyleSettings, because read_style is called without a start
// value. A check can therefore expect built-in defaults for whatever its input does not set, and
// the order of the cases does not matter.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto run = read_style(c.input);
    EXPECT_EQ(run.transcript, c.transcript);
    // A nullptr check makes an empty std::function, and calling that would throw.
    if (c.check) c.check(run.style);
  }
}

// What the reader takes: values, newline counts, names, comments, layout.
TEST(StyleReader, AcceptedAttributes) {
  run_cases({
      {"empty file", "", kScanning + done(0, 0),
       [](const StyleSettings& s) { EXPECT_EQ(s.preamble, "\\begin{theindex}\n"); }},
      {"only comments and blank lines", "\n% one\n   \n\t% two \"x\"\n\n", kScanning + done(0, 0), nullptr},
      {"names fold to lower case; the later value wins", "PREAMBLE \"a\"\nPreamble \"b\\n\"\n",
       kScanning + ".." + done(2, 0),
       [](const StyleSettings& s) {
         // Both lines count as redefined although they set the same field. The newline count is
         // taken from the second text, so it is 1 and not a sum over both.
         EXPECT_EQ(s.preamble, "b\n");
         EXPECT_EQ(s.preamble_lines, 1);
       }},
      {"several pairs on one line, a pair across lines", "delim_0 \"a\" delim_1 \"b\" level\n\n  '#' Delim_2\n\"c\"",
       kScanning + "...." + done(4, 0),
       [](const StyleSettings& s) {
         // Line ends between a name and its attribute are skipped like blanks, so level finds its
         // character two lines further down. The last string may close at the very end of the
         // file.
         EXPECT_EQ(s.delim[0], "a");
         EXPECT_EQ(s.delim[1], "b");
         EXPECT_EQ(s.delim[2], "c");
         EXPECT_EQ(s.level, '#');
       }},
      {"string spanning lines keeps its newline and counts the line", "item_x2 \"a\nb\"\nfoo z\n",
       kScanning + ".\n" + style_error(3, "Unknown specifier foo.\n") + done(1, 1),
       [](const StyleSettings& s) {
         EXPECT_EQ(s.item[2][2], "a\nb");
         EXPECT_EQ(s.item_lines[2][2], 1);
       }},
      {"backslash: n and t translate, others stand for themselves", R"(keyword "\\idx\tA\qB\"C\\" encap_infix "\n")",
       kScanning + ".." + done(2, 0),
       [](const StyleSettings& s) {
         EXPECT_EQ(s.keyword, "\\idx\tAqB\"C\\");
         EXPECT_EQ(s.encap_infix, "\n");
       }},
      {"backslash before a line end keeps it and counts the line", "delim_0 \"x\\\ny\"\nfoo q\n",
       kScanning + ".\n" + style_error(3, "Unknown specifier foo.\n") + done(1, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.delim[0], "x\ny"); }},
      {"empty string is a value", "delim_0 \"\"", kScanning + "." + done(1, 0),
       [](const StyleSettings& s) { EXPECT_EQ(s.delim[0], ""); }},
      {"a comment in place of an attribute keeps the default and counts as redefined",
       "item_0 % keep\nlevel %\"x\"\npage_precedence % no\n", kScanning + "..." + done(3, 0),
       [](const StyleSettings& s) {
         // All three names earn a dot and count as redefined although nothing changes. For
         // page_precedence the text still held is the valid default, so the bases come out the
         // same.
         EXPECT_EQ(s.item[0][0], "\n  \\item ");
         EXPECT_EQ(s.item_lines[0][0], 1);
         EXPECT_EQ(s.level, '!');
         EXPECT_EQ(s.page_kind_base, kDefaultBases);
       }},
      {"percent inside a string is text", "item_1 \"%\"\n", kScanning + "." + done(1, 0),
       [](const StyleSettings& s) { EXPECT_EQ(s.item[0][1], "%"); }},
      {"setpage_prefix alone: shared count adds the default suffix", "setpage_prefix \"\\n\\n\"",
       kScanning + "." + done(1, 0), [](const StyleSettings& s) { EXPECT_EQ(s.setpage_lines, 3); }},
      {"setpage_suffix alone: shared count adds the default prefix", "setpage_suffix \"}\\n\\n\\n\"",
       kScanning + "." + done(1, 0), [](const StyleSettings& s) { EXPECT_EQ(s.setpage_lines, 4); }},
      {"counts of the other strings follow them",
       "preamble \"x\" postamble \"\\n\" group_skip \"\\n\\n\\n\\n\" lethead_prefix \"\\n\" lethead_suffix "
       "\"\\n\\n\" item_0 \"\" item_2 \"\\n\\n\" item_12 \"\" item_x1 \"\\n\\n\\n\"",
       kScanning + "........." + done(9, 0),
       [](const StyleSettings& s) {
         // Each count must be replaced, never added to: the default preamble has one newline, and
         // after "x" the count is 0.
         EXPECT_EQ(s.preamble_lines, 0);
         EXPECT_EQ(s.postamble_lines, 1);
         EXPECT_EQ(s.group_skip_lines, 4);
         EXPECT_EQ(s.lethead_prefix_lines, 1);
         EXPECT_EQ(s.lethead_suffix_lines, 2);
         EXPECT_EQ(s.item_lines[0][0], 0);
         // The file does not mention item_1, so this 1 is the newline of its default text. It
         // shows that setting item_0 and item_2 leaves the cell between them alone.
         EXPECT_EQ(s.item_lines[0][1], 1);
         EXPECT_EQ(s.item_lines[0][2], 2);
         EXPECT_EQ(s.item_lines[1][2], 0);
         // item_x1 lands in row 2, level 1, while item_12 above lands in row 1, level 2.
         EXPECT_EQ(s.item_lines[2][1], 3);
       }},
      {"item_01 without a newline: only its own cell changes", "item_01 \"\\\\subitem \"", kScanning + "." + done(1, 0),
       [](const StyleSettings& s) {
         // item_01 is row 1, level 1. The new text has no newline, so its count drops to 0, while
         // item_1 in row 0 and item_x1 in row 2 keep the 1 of their defaults.
         EXPECT_EQ(s.item[1][1], "\\subitem ");
         EXPECT_EQ(s.item_lines[1][1], 0);
         EXPECT_EQ(s.item_lines[0][1], 1);
         EXPECT_EQ(s.item_lines[2][1], 1);
         EXPECT_EQ(s.item[0][1], "\n    \\subitem ");
       }},
      {"other names of the lethead settings",
       "heading_prefix \"\\n\\\\idxhead{\"\nheading_suffix \"}\n\n\"\nHEADINGS_FLAG 1\n",
       kScanning + "..." + done(3, 0),
       [](const StyleSettings& s) {
         // The heading_ names write to the lethead_ fields, and the counts must follow whichever
         // name was used. The prefix gets its newline from an escape and the suffix gets its two
         // from raw line ends; both kinds count alike.
         EXPECT_EQ(s.lethead_prefix, "\n\\idxhead{");
         EXPECT_EQ(s.lethead_prefix_lines, 1);
         EXPECT_EQ(s.lethead_suffix, "}\n\n");
         EXPECT_EQ(s.lethead_suffix_lines, 2);
         EXPECT_EQ(s.lethead_flag, 1);
       }},
      {"settings of current style files",
       "symhead_positive \"Sym\" symhead_negative \"sym\" numhead_positive \"Num\" numhead_negative \"num\"\n"
       "suffix_2p \"f.\" suffix_3p \"ff.\" SUFFIX_MP \"\\\\,ff\" delim_t \".\"\n",
       kScanning + "........" + done(8, 0),
       [](const StyleSettings& s) {
         EXPECT_EQ(s.symhead_positive, "Sym");
         EXPECT_EQ(s.symhead_negative, "sym");
         EXPECT_EQ(s.numhead_positive, "Num");
         EXPECT_EQ(s.numhead_negative, "num");
         EXPECT_EQ(s.suffix_2p, "f.");
         EXPECT_EQ(s.suffix_3p, "ff.");
         EXPECT_EQ(s.suffix_mp, "\\,ff");
         EXPECT_EQ(s.delim_t, ".");
         // None of the eight strings above has a newline count of its own, and setting them must
         // not disturb the counts of the letter heading.
         EXPECT_EQ(s.lethead_prefix_lines, 0);
       }},
      {"characters: after a backslash taken as they are",
       R"(level '>' actual '\n' encap '\'' arg_open '\\' range_open '"')", kScanning + "....." + done(5, 0),
       [](const StyleSettings& s) {
         EXPECT_EQ(s.level, '>');
         // Here a character attribute differs from a string: \n gives the letter n, not a newline.
         // The backslash only lets the next character through, which is how a quote or a backslash
         // itself can be given.
         EXPECT_EQ(s.actual, 'n');
         EXPECT_EQ(s.encap, '\'');
         EXPECT_EQ(s.arg_open, '\\');
         EXPECT_EQ(s.range_open, '"');
       }},
      {"numbers: white space and line ends before them, signs, limits",
       "line_max\n\n  100\nindent_length 0\nlethead_flag -32768\nfoo x\n",
       kScanning + "...\n" + style_error(6, "Unknown specifier foo.\n") + done(3, 1),
       [](const StyleSettings& s) {
         EXPECT_EQ(s.line_max, 100);
         EXPECT_EQ(s.indent_length, 0);
         EXPECT_EQ(s.lethead_flag, -32768);
       }},
      {"numbers: plus sign, other white space", "lethead_flag\t\v\f\r+7 line_max 32767 indent_length 32767",
       kScanning + "..." + done(3, 0),
       [](const StyleSettings& s) {
         // Tab, vertical tab, form feed and carriage return are all skipped before a number, and a
         // plus sign is accepted. 32767 is the largest value that fits in 16 bits with a sign.
         EXPECT_EQ(s.lethead_flag, 7);
         EXPECT_EQ(s.line_max, 32767);
         EXPECT_EQ(s.indent_length, 32767);
       }},
      {"a number ends at its last digit; what follows is the next name", "line_max 80x y\n",
       kScanning + ".\n" + style_error(1, "Unknown specifier x.\n") + done(1, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.line_max, 80); }},
      {"page precedence sets the bases", "page_precedence \"Rr\"\n", kScanning + "." + done(1, 0),
       [](const StyleSettings& s) {
         EXPECT_EQ(s.page_precedence, "Rr");
         EXPECT_EQ(s.page_kind_base, kBasesRr);
       }},
      {"an empty page precedence keeps the bases", "page_precedence \"Rr\"\npage_precedence \"\"\n",
       kScanning + ".." + done(2, 0),
       [](const StyleSettings& s) {
         // An empty text is valid and is stored, but it names no order, so the bases of "Rr" stay
         // in force. They do not fall back to the defaults.
         EXPECT_EQ(s.page_precedence, "");
         EXPECT_EQ(s.page_kind_base, kBasesRr);
       }},
  });
}

// Every style error: its text, the line it names, what it consumes, the
// counts, and the setting left as it was.
TEST(StyleReader, StringAndNameErrors) {
  // 143 characters is the longest value a string attribute can hold; the cases below add one more,
  // once as a plain letter and once as an escape.
  const std::string x143(143, 'x');
  run_cases({
      {"unknown specifier, attribute on the next line: line of the attribute", "foo\n\"bar\"\n",
       kScanning + "\n" + style_error(2, "Unknown specifier foo.\n") + done(0, 1), nullptr},
      {"unknown specifier: the rest of the attribute's line goes too", "foo\n\n  x y \"z\"\nlevel '?'\n",
       kScanning + "\n" + style_error(3, "Unknown specifier foo.\n") + "." + done(1, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.level, '?'); }},
      {"percent inside a name is ordinary and the name is data", "item%0 \"x\"\na%d%s \"y\"\n",
       kScanning + "\n" + style_error(1, "Unknown specifier item%0.\n") + style_error(2, "Unknown specifier a%d%s.\n") +
           done(0, 2),
       nullptr},
      {"errors after accepted attributes each end the progress line", "preamble \"a\"\nfoo x\npostamble \"b\"\nbar y\n",
       kScanning + ".\n" + style_error(2, "Unknown specifier foo.\n") + ".\n" +
           style_error(4, "Unknown specifier bar.\n") + done(2, 2),
       [](const StyleSettings& s) {
         // An error does not undo what was accepted before it, nor stop what comes after. Each
         // error begins on a fresh line because a dot was still open on the progress line.
         EXPECT_EQ(s.preamble, "a");
         EXPECT_EQ(s.postamble, "b");
       }},
      {"string without opening quote: rest of line skipped", "item_0 x y\nitem_1 \"A\"\n",
       kScanning + "\n" + style_error(1, "No opening delimiter.\n") + "." + done(1, 1),
       [](const StyleSettings& s) {
         // Text and count must stay a matching pair when the read fails. The y is skipped with the
         // rest of the line; otherwise it would be taken as the next name.
         EXPECT_EQ(s.item[0][0], "\n  \\item ");
         EXPECT_EQ(s.item_lines[0][0], 1);
         EXPECT_EQ(s.item[0][1], "A");
         EXPECT_EQ(s.item_lines[0][1], 0);
       }},
      {"string attribute missing at the end of the file", "preamble \n\n",
       kScanning + "\n" + style_error(3, "No opening delimiter.\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.preamble, "\\begin{theindex}\n"); }},
      {"end of file inside a string", "delim_0 \"ab\\\"c\nd",
       kScanning + "\n" + style_error(1, "No closing delimiter in ab\"c\nd.\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.delim[0], ", "); }},
      {"end of file right after a backslash in a string", "postamble \"ab\\",
       kScanning + "\n" + style_error(0, "No closing delimiter in ab.\n") + done(0, 1),
       [](const StyleSettings& s) {
         // The input ends straight after the backslash, so there is no character to take and the
         // message shows only ab. Nothing reaches the setting, and its count of 3 still fits the
         // default text.
         EXPECT_EQ(s.postamble, "\n\n\\end{theindex}\n");
         EXPECT_EQ(s.postamble_lines, 3);
       }},
      {"143 characters fit", "delim_n \"" + x143 + "\"", kScanning + "." + done(1, 0),
       [&](const StyleSettings& s) { EXPECT_EQ(s.delim_n, x143); }},
      {"a 144th character: rest of line skipped", "delim_n \"" + x143 + "xy\" rest\nlevel '#'\n",
       kScanning + "\n" + style_error(1, "Attribute string " + x143 + " too long (max 144).\n") + "." + done(1, 1),
       [](const StyleSettings& s) {
         // The 144th character, the x after x143, triggers the error. The rest, y" rest, goes with
         // the line, so its closing quote cannot open a new string and level on the next line is
         // read normally.
         EXPECT_EQ(s.delim_n, ", ");
         EXPECT_EQ(s.level, '#');
       }},
      {"a 144th character made by a backslash", "group_skip \"" + x143 + "\\n\"\nlevel '#'\n",
       kScanning + "\n" + style_error(1, "Attribute string " + x143 + " too long (max 144).\n") + "." + done(1, 1),
       [](const StyleSettings& s) {
         // The limit applies to the translated text: 143 letters plus one newline make 144,
         // although the escape takes two characters in the file.
         EXPECT_EQ(s.group_skip, "\n\n  \\indexspace\n");
         EXPECT_EQ(s.group_skip_lines, 3);
       }},
      {"a name of 63 characters is looked up", std::string(63, 'a') + " \"x\"\n",
       kScanning + "\n" + style_error(1, "Unknown specifier " + std::string(63, 'a') + ".\n") + done(0, 1), nullptr},
      {"a name of 64 characters ends the reading",
       "preamble \"P\"\n" + std::string(64, 'B') + " \"x\"\npostamble \"Q\"\n",
       kScanning + ".\n" + style_error(1, "Specifier " + std::string(63, 'b') + " too long (max 64).\n") + done(1, 1),
       [](const StyleSettings& s) {
         // A name of 64 characters stops the reader altogether, so postamble two lines later keeps
         // its default. What was accepted earlier stays, and the long name counts as the one
         // ignored entry. The message quotes its first 63 characters in lower case.
         EXPECT_EQ(s.preamble, "P");
         EXPECT_EQ(s.postamble, "\n\n\\end{theindex}\n");
       }},
      {"a very long name", std::string(100000, 'q'),
       // The too-long name counts as read and ignored: never a negative count.
       kScanning + "\n" + style_error(0, "Specifier " + std::string(63, 'q') + " too long (max 64).\n") + done(0, 1),
       nullptr},
      {"a name ended by the end of the file", "delim_0 \"x\"\nlevel",
       kScanning + ".\n" + style_error(1, "No attribute for specifier level (premature EOF)\n") + done(1, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.level, '!'); }},
      {"an unknown name ended by the end of the file: one error", "foo",
       kScanning + "\n" + style_error(0, "No attribute for specifier foo (premature EOF)\n") + done(0, 1), nullptr},
  });
}

// Unlike the string errors, a missing closing quote here does not skip the rest of the line.
// Reading goes on right behind the offending character, so one bad attribute can produce a second
// error from what is left.
TEST(StyleReader, CharacterErrors) {
  run_cases({
      {"no opening quote", "level x\n", kScanning + "\n" + style_error(1, "No opening delimiter.\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.level, '!'); }},
      {"end of file after the quote", "level '",
       kScanning + "\n" + style_error(0, "No character (premature EOF).\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.level, '!'); }},
      {"line end after the quote: only it is consumed", "level '\nactual '#'\n",
       kScanning + "\n" + style_error(1, "No character (premature EOF).\n") + "." + done(1, 1),
       [](const StyleSettings& s) {
         // The line end itself was consumed as the missing character, so nothing more is skipped
         // and actual on the next line is still accepted.
         EXPECT_EQ(s.level, '!');
         EXPECT_EQ(s.actual, '#');
       }},
      {"two quotes in a row", "encap ''x\nactual '#'\n",
       kScanning + "\n" + style_error(1, "Premature closing delimiter.\n") + "." + done(1, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.encap, '|'); }},
      {"too many letters: what follows is read as a name", "level '!!'\n",
       kScanning + "\n" + style_error(0, "No closing delimiter or too many letters.\n") +
           style_error(2, "Unknown specifier '.\n") + done(0, 2),
       [](const StyleSettings& s) { EXPECT_EQ(s.level, '!'); }},
      {"backslash and two characters", "escape '\\ab' level '+'",
       kScanning + "\n" + style_error(0, "No closing delimiter or too many letters.\n") +
           style_error(1, "Unknown specifier '.\n") + done(0, 2),
       [](const StyleSettings& s) {
         // After the backslash, a is the character and b stands where the closing quote belongs.
         // The quote left over is then read as an unknown name whose attribute takes the rest of
         // the line, so level '+' is never seen and both settings keep their defaults.
         EXPECT_EQ(s.escape, '\\');
         EXPECT_EQ(s.level, '!');
       }},
      {"end of file after a backslash", "quote '\\",
       kScanning + "\n" + style_error(0, "No closing delimiter or too many letters.\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.quote, '"'); }},
  });
}

TEST(StyleReader, NumberErrors) {
  run_cases({
      {"line_max zero", "line_max 0\n",
       kScanning + "\n" + style_error(0, "line_max must be positive (got 0)") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.line_max, 72); }},
      {"line_max negative", "line_max -5",
       kScanning + "\n" + style_error(0, "line_max must be positive (got -5)") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.line_max, 72); }},
      {"indent_length negative: the next message continues the line", "indent_length -1\nfoo x\n",
       kScanning + "\n" + style_error(0, "indent_length must be nonnegative (got -1)") +
           style_error(2, "Unknown specifier foo.\n") + done(0, 2),
       [](const StyleSettings& s) { EXPECT_EQ(s.indent_length, 16); }},
      {"not a number: rest of line skipped first", "line_max abc\nlevel '?'\n",
       kScanning + "\n" + style_error(1, "Number expected for specifier line_max.\n") + "." + done(1, 1),
       [](const StyleSettings& s) {
         // The old value stays, and because abc was skipped with its line, level on the next line
         // is read as usual.
         EXPECT_EQ(s.line_max, 72);
         EXPECT_EQ(s.level, '?');
       }},
      {"beyond 16 bits", "line_max 40000\nindent_length -32769\nlethead_flag 32768\n",
       kScanning + "\n" + style_error(1, "Number expected for specifier line_max.\n") +
           style_error(2, "Number expected for specifier indent_length.\n") +
           style_error(3, "Number expected for specifier lethead_flag.\n") + done(0, 3),
       [](const StyleSettings& s) {
         // -32769 and 32768 each lie one step outside the 16-bit range. They are refused, not
         // wrapped or clamped, so all three settings keep their defaults.
         EXPECT_EQ(s.line_max, 72);
         EXPECT_EQ(s.indent_length, 16);
         EXPECT_EQ(s.lethead_flag, 0);
       }},
      {"far beyond any integer", "lethead_flag 999999999999999999999999999999 1\n",
       kScanning + "\n" + style_error(1, "Number expected for specifier lethead_flag.\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.lethead_flag, 0); }},
      {"percent where a number is expected is no comment", "lethead_flag % 1\nlevel '?'\n",
       kScanning + "\n" + style_error(1, "Number expected for specifier lethead_flag.\n") + "." + done(1, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.lethead_flag, 0); }},
      {"a sign alone at the end of the file", "line_max -",
       kScanning + "\n" + style_error(1, "Number expected for specifier line_max.\n") + done(0, 1), nullptr},
      {"a sign and a blank", "line_max - 5\n",
       kScanning + "\n" + style_error(1, "Number expected for specifier line_max.\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.line_max, 72); }},
      {"the message names the name read", "headings_flag x\n",
       kScanning + "\n" + style_error(1, "Number expected for specifier headings_flag.\n") + done(0, 1), nullptr},
  });
}

// The text and the bases are handled separately: a text that was read but fails the check is still
// stored, while the bases change only after a check succeeds. After an error the two may therefore
// not belong together.
TEST(StyleReader, PagePrecedenceErrors) {
  run_cases({
      {"too long: rest of line skipped, text kept, bases unchanged",
       "page_precedence \"rnaRAx\" trailing\nline_max 50\n",
       kScanning + "\n" + style_error(1, "Page precedence specification string too long.\n") + "." + done(1, 1),
       [](const StyleSettings& s) {
         // The word trailing is dropped with the rest of the line, so it does not become an
         // unknown name, and line_max below it is accepted.
         EXPECT_EQ(s.page_precedence, "rnaRAx");
         EXPECT_EQ(s.page_kind_base, kDefaultBases);
         EXPECT_EQ(s.line_max, 50);
       }},
      {"a repeated letter keeps the last accepted bases", "page_precedence \"Rr\"\npage_precedence \"rrn\"\n",
       kScanning + ".\n" + style_error(2, "Multiple instances of type `r' in page precedence specification `rrn'.\n") +
           done(1, 1),
       [](const StyleSettings& s) {
         // The bases are those of the earlier "Rr", not the built-in ones: a rejected text leaves
         // the last accepted order in place.
         EXPECT_EQ(s.page_precedence, "rrn");
         EXPECT_EQ(s.page_kind_base, kBasesRr);
       }},
      {"repeated lower-case letter", "page_precedence \"aa\"\n",
       kScanning + "\n" + style_error(1, "Multiple instances of type `a' in page precedence specification `aa'.\n") +
           done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.page_kind_base, kDefaultBases); }},
      {"unknown type at the end of the file", "page_precedence \"rx\"",
       kScanning + "\n" + style_error(1, "Unknow type `x' in page precedence specification.\n") + done(0, 1),
       [](const StyleSettings& s) { EXPECT_EQ(s.page_kind_base, kDefaultBases); }},
      {"a failed read after a rejected text reports only the failed read",
       "page_precedence \"xy\"\npage_precedence Rr\n",
       kScanning + "\n" + style_error(1, "Unknow type `x' in page precedence specification.\n") +
           style_error(2, "No opening delimiter.\n") + done(0, 2),
       [](const StyleSettings& s) {
         // The second line fails for lack of a quote, so no new text arrives. The stored xy must
         // not be checked again then, or its error would be reported twice.
         EXPECT_EQ(s.page_precedence, "xy");
         EXPECT_EQ(s.page_kind_base, kDefaultBases);
       }},
      {"a failed read keeps the text still held", "page_precedence Rr\n",
       kScanning + "\n" + style_error(1, "No opening delimiter.\n") + done(0, 1),
       [](const StyleSettings& s) {
         // Without quotes Rr is not read at all, so the default text remains and still matches its
         // bases.
         EXPECT_EQ(s.page_precedence, "rnaRA");
         EXPECT_EQ(s.page_kind_base, kDefaultBases);
       }},
  });
}

// The two characters are compared once, after the whole file is read. A clash is reported below
// the dots already written and moves one attribute from the redefined count to the ignored count,
// so three accepted lines end as done(2, 1).
TEST(StyleReader, QuoteAndEscapeMustDiffer) {
  run_cases({
      {"quote set to the escape: reported at the end, both reset", "quote '\\\\'\n",
       kScanning + ".\n" + style_error(1, "Quote and escape symbols must be distinct (both `\\' now).\n") + done(0, 1),
       [](const StyleSettings& s) {
         // The file sets only quote, to a backslash, which is already the default escape.
         EXPECT_EQ(s.quote, '"');
         EXPECT_EQ(s.escape, '\\');
       }},
      {"line number of the end of the file", "escape '\"'\n% end\n\n",
       kScanning + ".\n" + style_error(3, "Quote and escape symbols must be distinct (both `\"' now).\n") + done(0, 1),
       [](const StyleSettings& s) {
         EXPECT_EQ(s.quote, '"');
         EXPECT_EQ(s.escape, '\\');
       }},
      {"both set to another character: both go back to the defaults", "quote '+'\nescape '+'\nlevel '>'",
       kScanning + "...\n" + style_error(2, "Quote and escape symbols must be distinct (both `+' now).\n") + done(2, 1),
       [](const StyleSettings& s) {
         // Neither character goes back to a value from the file; both get the built-in pair, which
         // is known to differ. Other settings, such as level here, are not touched.
         EXPECT_EQ(s.quote, '"');
         EXPECT_EQ(s.escape, '\\');
         EXPECT_EQ(s.level, '>');
       }},
      {"swapped is fine", "quote '\\\\' escape '\"'", kScanning + ".." + done(2, 0),
       [](const StyleSettings& s) {
         // After the first attribute both characters are a backslash for a moment. Comparing them
         // after each attribute would reject this file, although the final pair is distinct.
         EXPECT_EQ(s.quote, '\\');
         EXPECT_EQ(s.escape, '"');
       }},
  });
}

// Progress texts go to standard error only when verbose; errors never do;
// the transcript is the same either way.
TEST(StyleReader, ProgressOnStandardErrorOnlyWhenVerbose) {
  // The error sits between two accepted attributes, so the outputs can be told apart: the
  // transcript breaks its progress line for the error, while standard error shows the two dots
  // side by side.
  const std::string file = "preamble \"a\"\nfoo x\npostamble \"b\"\n";
  const std::string transcript = kScanning + ".\n" + style_error(2, "Unknown specifier foo.\n") + "." + done(2, 1);
  auto verbose = read_style(file, {}, true);
  EXPECT_EQ(verbose.transcript, transcript);
  // The summary still counts the ignored attribute, so a verbose run hints at the error even
  // though its text is only in the transcript.
  EXPECT_EQ(verbose.err, kScanning + ".." + done(2, 1));
  auto quiet = read_style(file, {}, false);
  EXPECT_EQ(quiet.transcript, transcript);
  EXPECT_EQ(quiet.err, "");
}

}  // namespace
}  // namespace idxsort
