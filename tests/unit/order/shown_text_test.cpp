// The shown text of a sort text: tables of keys as authors type them and
// the text they show, bad input on a small machine stack, and every short
// text over a few small alphabets against the plain reference.
#include "order/shown_text.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

#include "reference_shown_text.h"

namespace idxsort {
namespace {

struct Case {
  std::string text;
  std::string want;
};

// The text with bytes outside printable ASCII as \xNN, for messages.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

void expect_shown(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(printable(shown_text(c.text)), printable(c.want)) << "text: " << printable(c.text);
  }
}

TEST(ShownText, KeysAsAuthorsTypeThem) {
  expect_shown({
      {"\\texttt{malloc}", "malloc"},
      {"\\IeC {\\\"A}quivalenz", "\u00c4quivalenz"},
      {"\\IeC {\\\"A}", "\u00c4"},
      {"Kr\\IeC {\\\"u}mmung", "Kr\u00fcmmung"},
      {"{{Johnstone} et~al.}", "Johnstone et al."},
      {"{{Johnstone} et~al.}\\ (2000)", "Johnstone et al. (2000)"},
      {"{{Rodr{\\'{\\i }}guez} et~al.}\\ (2014)", "Rodr\u00edguez et al. (2014)"},
      {"$\\sigma$-algebra", "sigma-algebra"},
      {"\\(p\\)-adic", "p-adic"},
      {"Stra\\ss e", "Stra\u00dfe"},
      {"{\\bf Zebra}", "Zebra"},
      {"\\hskip -.5em\\tt \\\\relax\\rm", "relax"},
      {"\\LaTeX{} class", "LaTeX class"},
      {"$x^2$", "x2"},
      {"operator\\^{}=", "operator^="},
      {"\\~{}user", "~user"},
      // Nothing shown: the text itself.
      {"\\relax", "\\relax"},
      {"{}", "{}"},
      {"$\\langle$", "$\\langle$"},
      {"\\u{}", "\\u{}"},
  });
}

TEST(ShownText, TokensAndGroups) {
  expect_shown({
      {"plain words", "plain words"},
      {"50% #1 & co", "50% #1 & co"},  // specials of other kinds stand for themselves
      {"\\emph{x}y", "xy"},
      {"\\textbf {x}", "x"},
      {"a}b", "ab"},  // closes no group
      {"{a", "a"},    // ends with the text
      {"}", "}"},
      {"{{{a}}}b}", "ab"},
      // A control word is all the letters after the backslash; the blanks
      // after it are skipped, those after a control symbol are not.
      {"\\TeX book", "TeXbook"},
      {"a\\ssx", "a"},
      {"a\\vs", "a"},
      {"\\#\t 1", "# 1"},
      {"a\\1b", "ab"},
      // A control symbol takes a whole UTF-8 character, else one byte.
      {"a\\\u00e9b", "ab"},
      {"a\\\xc3"
       "b",
       "ab"},
      {"a\\\xa9z", "az"},
      // A backslash at the end shows nothing.
      {"a\\", "a"},
      {"\\", "\\"},
      {"\xff\xfe \xc3\x84pfel", "\xff\xfe \xc3\x84pfel"},
  });
}

TEST(ShownText, Accents) {
  expect_shown({
      {"\\\"a", "\u00e4"},
      {"\\'e", "\u00e9"},
      {"\\`e", "\u00e8"},
      {"\\^o", "\u00f4"},
      {"\\~n", "\u00f1"},
      {"\\=a", "\u0101"},
      {"\\.z", "\u017c"},
      {"\\u g", "\u011f"},
      {"\\v s", "\u0161"},
      {"\\H o", "\u0151"},
      {"\\c c", "\u00e7"},
      {"\\d z", "\u1e93"},
      {"\\b k", "\u1e35"},
      {"\\r u", "\u016f"},
      {"\\k a", "\u0105"},
      {"\\t oo", "o\u0361o"},
      {"\\t{oo}", "o\u0361o"},
      // Blanks before the argument; a group argument marks its first
      // character, the rest follows.
      {"\\\" a", "\u00e4"},
      {"\\\"{ab}c", "\u00e4bc"},
      {"\\\"{{}a}", "\u00e4"},
      {"x\\\"{ a}", "x \u0308a"},
      {"a\\\"~b", "a \u0308b"},
      // No composed form: the mark stays after the character.
      {"\\~x", "x\u0303"},
      {"\\\"\\o", "\u00f8\u0308"},
      // Dotless i and j take the accent as i and j.
      {"\\'\\i", "\u00ed"},
      {"\\'{\\i }", "\u00ed"},
      {"\\\"\xc4\xb1", "\u00ef"},
      {"\\v\\j", "\u01f0"},
      // Accents on accented characters, whole UTF-8 characters, and the
      // character put in normalization form C with its mark.
      {"\\'\\\"u", "\u01d8"},
      {"\\'ü", "\u01d8"},
      {"\\v ü", "\u01da"},
      {"\\'\\c c", "\u1e09"},
      {"\\d{\\'a}", "\u1ea1\u0301"},
      {"\\'\u2126", "\u038f"},
      // The argument read as usual: a command with an argument of its own,
      // a command that shows nothing and leaves its group to what follows.
      {"\\\"\\hspace{x}y", "y"},
      {"\\\"\\texttt{a}", "a"},
      {"\\\"\\relax x", "x"},
      {"\\\"\\alpha", "\u00e4lpha"},
      // A control symbol accent on a group that shows nothing shows itself;
      // a control word accent shows nothing.
      {"\\\"{}", "\""},
      {"\\'{}", "'"},
      {"\\`{}", "`"},
      {"\\={}", "="},
      {"\\.{}", "."},
      {"\\^{\\relax}", "^"},
      {"a\\^ {}", "a^"},
      {"a\\c{}", "a"},
      {"\\\"\\^{}", "^\u0308"},
      // No argument: before a closing brace, a math switch or the end.
      {"\\\"", "\\\""},
      {"a\\\"", "a"},
      {"{a\\\" }b", "ab"},
      {"\\\"$x^2$", "x2"},
      {"\\\"\\(x\\)", "x"},
      {"a\\\"\\\"}b", "ab"},
      {"a\\\"\\", "a"},
      // A first character that is not UTF-8 gets no mark.
      {"\\\"\xff", "\xff"},
      {"\\\"\xc3", "\xc3"},
      {"\\\"\xc3"
       "a",
       "\xc3"
       "a"},
      {"\\\"{\xe2\x82}x", "\xe2\x82x"},
      {"\\\"{\xff"
       "a}",
       "\xff"
       "a"},
      {"\\\"{\\\"\xc3}", "\xc3"},
  });
}

TEST(ShownText, LettersGreekAndLogos) {
  expect_shown({
      {"\\ss\\SS\\ae\\AE\\oe\\OE\\o\\O\\aa\\AA\\l\\L",
       "\u00dfSS\u00e6\u00c6\u0153\u0152\u00f8\u00d8\u00e5\u00c5\u0142\u0141"},
      {"\\i\\j\\dh\\DH\\th\\TH\\ng\\NG\\dj\\DJ", "\u0131\u0237\u00f0\u00d0\u00fe\u00de\u014b\u014a\u0111\u0110"},
      {"\\alpha \\beta \\gamma \\delta \\epsilon \\zeta \\eta \\theta", "alphabetagammadeltaepsilonzetaetatheta"},
      {"\\iota \\kappa \\lambda \\mu \\nu \\xi \\omicron \\pi", "iotakappalambdamunuxiomicronpi"},
      {"\\rho \\sigma \\tau \\upsilon \\phi \\chi \\psi \\omega", "rhosigmatauupsilonphichipsiomega"},
      {"\\Gamma \\Delta \\Theta \\Lambda \\Xi \\Pi", "GammaDeltaThetaLambdaXiPi"},
      {"\\Sigma \\Upsilon \\Phi \\Psi \\Omega", "SigmaUpsilonPhiPsiOmega"},
      {"\\varepsilon \\vartheta \\varkappa \\varpi", "epsilonthetakappapi"},
      {"\\varrho \\varsigma \\varphi", "rhosigmaphi"},
      {"$\\sigma$ and \\sigma", "sigma and sigma"},
      {"x\\Alpha \\varomega", "x"},  // not Greek letters of the typesetter
      {"\\TeX,\\LaTeX,\\LaTeXe,\\BibTeX,\\XeTeX,\\XeLaTeX", "TeX,LaTeX,LaTeX2e,BibTeX,XeTeX,XeLaTeX"},
      {"\\LuaTeX,\\LuaLaTeX,\\pdfTeX,\\pdfLaTeX,\\ConTeXt", "LuaTeX,LuaLaTeX,pdfTeX,pdfLaTeX,ConTeXt"},
  });
}

TEST(ShownText, Spacing) {
  expect_shown({
      {"a~b", "a b"},
      {"a\\ b", "a b"},
      {"a\\\tb", "a b"},
      {"a\\\\b", "a b"},
      {"a~~ \\ b", "a b"},
      {"a\\hskip 5pt b", "a b"},
      {"a\\hskip5ptb", "ab"},
      {"a\\kern-3ptb", "ab"},
      {"a\\kern+3PTb", "ab"},
      {"a\\kern 5 pt b", "a b"},
      {"a\\kern 1,5cm b", "a b"},
      {"a\\kern 0.6em b", "a b"},
      {"a\\kern .5ex b", "a b"},
      {"a\\kern 5.mm b", "a b"},
      {"a\\mkern 3mu b", "a b"},
      {"a\\kern 2in\\kern 1bp\\kern 1pc\\kern 1dd\\kern 1cc\\kern 1sp b", "a b"},
      // Nothing more is taken where no whole dimension follows.
      {"a\\kern 5 b", "a5 b"},
      {"a\\kern .b", "a.b"},
      {"a\\kern 1.2.3pt", "a1.2.3pt"},
      {"a\\kern - 5pt", "a- 5pt"},
      {"a\\hskip -pt", "a-pt"},
      {"a\\kern 5fil b", "a5fil b"},  // fil is for the skips
      {"a\\kern 5pt plus 1pt b", "a plus 1pt b"},
      // Glue of the skips.
      {"a\\hskip 0pt plus 1fill b", "a b"},
      {"a\\vskip 0pt plus 1filll minus 2pt b", "a b"},
      {"a\\mskip 3mu minus 1mu b", "a b"},
      {"a\\hskip 1EM PLUS 2Pt MiNuS 1fil b", "a b"},
      {"a\\hskip1filllll b", "all b"},
      {"a\\hskip 1pt plus1fil minus2ptb", "ab"},
      {"a\\hskip 1em plus b", "a plus b"},
      {"a\\hskip 1em plus x minus 1pt", "a plus x minus 1pt"},
      {"a\\hskip 1em minus 2pt plus 3pt b", "a plus 3pt b"},
      {"a\\hskip 1em plus 2pt minus b", "a minus b"},
      // Commands whose group is hidden.
      {"\\hspace{1cm}x", "x"},
      {"\\hspace*{1cm}x", "x"},
      {"\\vspace * {2pt}x", "x"},
      {"\\label{sec:a}b", "b"},
      {"\\label*{x}", "*x"},
      {"\\hspace x", "x"},
      {"\\hspace{$}a^b$", "ab"},  // a math switch inside counts
      {"\\hspace{\\\"{}}{x}", "x"},
      {"\\hspace{{a}b}c", "c"},  // the group ends at its own brace
  });
}

TEST(ShownText, SpecialsCommandsAndMath) {
  expect_shown({
      {"\\#1", "#1"},
      {"\\$5", "$5"},
      {"50\\%", "50%"},
      {"AT\\&T", "AT&T"},
      {"a\\_b", "a_b"},
      {"\\{x\\}", "{x}"},
      {"a\\,b\\-c\\/d\\@e\\+f\\!g\\;h\\:i\\|j", "abcdefghij"},
      {"\\mathrm{d}\\sqrt{x}\\myown{y}", "dxy"},
      {"a^b_c", "a^b_c"},
      {"$a_i^2$", "ai2"},
      {"$$x^2$$", "x^2"},  // two switches
      {"\\[x^2\\]", "x2"},
      {"\\(a\\(b^c\\)d^e\\)", "abcd^e"},  // \( and \) set math, never toggle it
      {"{$}x^2$", "x2"},                  // groups do not end math
      {"$x^", "x"},
      {"$\\^x$", "x\u0302"},
  });
}

TEST(ShownText, BlanksAndEmptyResults) {
  expect_shown({
      {"  a   b  ", "a b"},
      {"a\t\tb", "a b"},
      {"\ta \t b\t", "a b"},
      {" ", " "},
      {"", ""},
      {" {} ", " {} "},
      {"{ }~", "{ }~"},
      {"\\relax  x ", "x"},
      {"{ a }", "a"},
  });
}

// Every call appends: what the buffer held stays, blanks at its end too.
TEST(ShownText, AppendsAfterWhatTheBufferHolds) {
  struct Row {
    std::string text;
    std::string want;
  } rows[] = {
      {"\\\"a  b ", "\u00e4 b"}, {" \\\"a", "\u00e4"}, {"  plain ", "plain"},
      {"\\relax", "\\relax"},    {"{}x", "x"},         {"\\hspace{x}y", "y"},
  };
  for (const Row& r : rows) {
    for (std::string prefix : {"", "pre  ", "\xc3"}) {
      std::string out = prefix;
      append_shown_text(r.text, out);
      EXPECT_EQ(printable(out), printable(prefix + r.want)) << printable(r.text);
    }
  }
  std::string out;
  for (const Row& r : rows) append_shown_text(r.text, out);
  EXPECT_EQ(printable(out), printable("\u00e4 b\u00e4plain\\relaxxy"));
}

TEST(ShownText, HasMarkup) {
  struct Row {
    std::string text;
    bool want;
  } rows[] = {
      {"", false},
      {"plain text, 12 & 50%!", false},
      {"\xc3\x84pfel", false},
      {"a\\b", true},
      {"{", true},
      {"}", true},
      {"$", true},
      {"a~b", true},
      {"x^2", true},
      {"a_b", true},
  };
  for (const Row& r : rows) EXPECT_EQ(has_markup(r.text), r.want) << printable(r.text);
}

// A text that shows itself without being read is one that reading would
// leave as it is; a blank that squeezing or trimming would change, or any
// markup byte, sends the text to the reader.
TEST(ShownText, ShowsItself) {
  struct Row {
    std::string text;
    bool want;
  } rows[] = {
      {"", true},
      {"plain text, 12 & 50%!", true},
      {"\xc3\x84pfel", true},
      {"a b c", true},
      {"a  b", false},
      {"a\tb", false},
      {" a", false},
      {"a ", false},
      {" ", false},
      {"a\\b", false},
      {"{a}", false},
      {"a~b", false},
      {"x^2", false},
      {"a_b", false},
      {"$", false},
  };
  for (const Row& r : rows) EXPECT_EQ(shows_itself(r.text), r.want) << printable(r.text);
}

// Runs `work` on a thread with a small stack, so that reading which
// recursed once per nesting level would overflow it.
void on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; ++k) out += s;
  return out;
}

TEST(ShownText, DeepAndLongTexts) {
  const size_t n = 10000;
  std::vector<Case> cases = {
      {repeat("{", n) + "a" + repeat("}", n) + "b", "ab"},
      {repeat("{", n) + "a", "a"},
      {repeat("}", n) + "a", "a"},
      {repeat("\\hspace{", n) + "a" + repeat("}", n) + "b", "b"},
      {repeat("\\hspace{", n) + "a", repeat("\\hspace{", n) + "a"},
      // Each accent past the first finds its mark has no composed form.
      {repeat("\\\"{", n) + "a" + repeat("}", n), "\u00e4" + repeat("\u0308", n - 1)},
      {repeat("\\\"{", n) + "a", "\u00e4" + repeat("\u0308", n - 1)},
      {repeat("\\\"", n) + "a", "\u00e4" + repeat("\u0308", n - 1)},
      {repeat("\\\"", n), repeat("\\\"", n)},
      {repeat("\\\"{}", n), repeat("\"", n)},
      {repeat("\\texttt{ab}~", 8334), repeat("ab ", 8333) + "ab"},
      {repeat("\\\"a", 33334), repeat("\u00e4", 33334)},
      {repeat("a ", 50000), repeat("a ", 49999) + "a"},
  };
  std::vector<std::string> got(cases.size());
  on_small_stack([&] {
    for (size_t k = 0; k < cases.size(); ++k) got[k] = shown_text(cases[k].text);
  });
  for (size_t k = 0; k < cases.size(); ++k) {
    EXPECT_TRUE(got[k] == cases[k].want) << "case " << k << ": " << got[k].size() << " bytes, want "
                                         << cases[k].want.size();
  }
}

// Calls `visit` for every text of up to `max_tokens` pieces of `alphabet`.
void for_each_text(const std::vector<std::string>& alphabet, size_t max_tokens,
                   const std::function<void(const std::string&)>& visit) {
  std::vector<size_t> digits;
  while (digits.size() <= max_tokens) {
    std::string text;
    for (size_t d : digits) text += alphabet[d];
    visit(text);
    size_t k = 0;
    while (k < digits.size() && ++digits[k] == alphabet.size()) digits[k++] = 0;
    if (k == digits.size()) digits.push_back(0);
  }
}

void expect_agreement(const std::vector<std::string>& alphabet, size_t max_tokens) {
  size_t disagreements = 0;
  for_each_text(alphabet, max_tokens, [&](const std::string& text) {
    std::string fast = shown_text(text);
    std::string plain = testing::reference_shown_text(text);
    if (fast != plain && ++disagreements <= 10) {
      ADD_FAILURE() << "text " << printable(text) << ": shown " << printable(fast) << ", reference "
                    << printable(plain);
    }
  });
  EXPECT_EQ(disagreements, 0u);
}

TEST(ShownText, ATextThatShowsItselfIsItsShownText) {
  for_each_text({"\\", "{", "a", " ", "\t", "~"}, 5, [](const std::string& text) {
    if (shows_itself(text)) {
      EXPECT_EQ(printable(shown_text(text)), printable(text));
    }
  });
}

TEST(ShownTextReference, AgreesOnEveryShortText) { expect_agreement({"\\", "{", "}", "$", "\"", "a", "B", " "}, 6); }

TEST(ShownTextReference, AgreesOnAccentsAndMath) {
  expect_agreement({"\\", "{", "}", "'", "i", "s", "~", "^", "$", "_", " ", "\xc3", "\xa9"}, 4);
}

TEST(ShownTextReference, AgreesOnCommandsAndTheirArguments) {
  expect_agreement(
      {"\\\"", "\\c", "\\i", "\\hspace", "\\label", "\\(", "\\)", "{", "}", "a", "*", " ", "\xc4\xb1", "\\\\", "\\#"},
      4);
}

TEST(ShownTextReference, AgreesOnDimensionsAndGlue) {
  expect_agreement({"\\hskip", "\\kern", "1", ".", ",", "pt", "fi", "l", "plus", "minus", " ", "-", "{", "x"}, 4);
}

}  // namespace
}  // namespace idxsort
