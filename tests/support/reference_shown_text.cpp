/*
 * Turns a sort text with TeX markup into the text it shows. The text is cut into tokens once, and
 * Interpreter walks them with a single cursor: unit() takes a token with its arguments, handing
 * commands to symbol() or word(), which come back to unit() or group() for an accent's argument.
 * Math mode is one flag shared by the whole walk. At the end blanks are tidied, and a text that
 * shows nothing is given back as it came.
 */
#include "reference_shown_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <map>
#include <vector>

namespace idxsort::testing {
namespace {

enum class Kind { kChar, kWord, kSymbol, kOpen, kClose, kShift, kTie, kScript };

struct Token {
  Kind kind;
  std::string text;  // the character; the name of a word; what follows the backslash of a symbol
};

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool blank(char c) { return c == ' ' || c == '\t'; }

// The bytes of the character at `i`: a whole UTF-8 character when the bytes
// form one, else one byte.
size_t character_length(std::string_view text, size_t i) {
  int32_t end = static_cast<int32_t>(i);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), end, static_cast<int32_t>(text.size()), c);
  // An ill-formed sequence counts as one byte however far U8_NEXT went, so the scan moves on and
  // loses no bytes.
  return c < 0 ? 1 : static_cast<size_t>(end) - i;
}

std::vector<Token> tokenize(std::string_view text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 == text.size()) {
        tokens.push_back({Kind::kSymbol, ""});
        i += 1;
      } else if (letter(text[i + 1])) {
        size_t j = i + 1;
        while (j < text.size() && letter(text[j])) ++j;
        tokens.push_back({Kind::kWord, std::string(text.substr(i + 1, j - i - 1))});
        while (j < text.size() && blank(text[j])) ++j;
        // Blanks after a command word are dropped with it: "\ae b" gives "æb".
        i = j;
      } else {
        size_t length = character_length(text, i + 1);
        tokens.push_back({Kind::kSymbol, std::string(text.substr(i + 1, length))});
        i += 1 + length;
      }
      continue;
    }
    Kind kind = c == '{'               ? Kind::kOpen
                : c == '}'             ? Kind::kClose
                : c == '$'             ? Kind::kShift
                : c == '~'             ? Kind::kTie
                : c == '^' || c == '_' ? Kind::kScript
                                       : Kind::kChar;
    size_t length = kind == Kind::kChar ? character_length(text, i) : 1;
    tokens.push_back({kind, std::string(text.substr(i, length))});
    i += length;
  }
  return tokens;
}

// Each name maps to the combining mark put after the base character. Callers compare find() with
// end() from a second call, which needs this one static map.
const std::map<std::string, int>& word_accents() {
  static const std::map<std::string, int> accents = {
      {"u", 0x306}, {"v", 0x30C}, {"H", 0x30B}, {"c", 0x327}, {"d", 0x323},
      {"b", 0x331}, {"r", 0x30A}, {"k", 0x328}, {"t", 0x361},
  };
  return accents;
}

const std::map<std::string, int>& symbol_accents() {
  static const std::map<std::string, int> accents = {
      {"\"", 0x308}, {"'", 0x301}, {"`", 0x300}, {"^", 0x302}, {"~", 0x303}, {"=", 0x304}, {".", 0x307},
  };
  return accents;
}

const std::map<std::string, std::string>& word_texts() {
  static const std::map<std::string, std::string> texts = [] {
    std::map<std::string, std::string> t = {
        {"ss", "ß"}, {"SS", "SS"},          {"ae", "æ"}, {"AE", "Æ"}, {"oe", "œ"}, {"OE", "Œ"}, {"o", "ø"},
        {"O", "Ø"},  {"aa", "å"},           {"AA", "Å"}, {"l", "ł"},  {"L", "Ł"},  {"i", "ı"},  {"j", "ȷ"},
        {"dh", "ð"}, {"DH", "Ð"},           {"th", "þ"}, {"TH", "Þ"}, {"ng", "ŋ"}, {"NG", "Ŋ"}, {"dj", "đ"},
        {"DJ", "Đ"}, {"LaTeXe", "LaTeX2e"},
    };
    for (const char* name :
         {"alpha",  "beta",    "gamma", "delta",   "epsilon", "zeta",     "eta",    "theta",    "iota",
          "kappa",  "lambda",  "mu",    "nu",      "xi",      "omicron",  "pi",     "rho",      "sigma",
          "tau",    "upsilon", "phi",   "chi",     "psi",     "omega",    "Gamma",  "Delta",    "Theta",
          "Lambda", "Xi",      "Pi",    "Sigma",   "Upsilon", "Phi",      "Psi",    "Omega",    "TeX",
          "LaTeX",  "BibTeX",  "XeTeX", "XeLaTeX", "LuaTeX",  "LuaLaTeX", "pdfTeX", "pdfLaTeX", "ConTeXt"})
      t[name] = name;
    // The variant names show the plain one: "\varphi" gives "phi".
    for (const char* name : {"epsilon", "theta", "kappa", "pi", "rho", "sigma", "phi"})
      t[std::string("var") + name] = name;
    return t;
  }();
  return texts;
}

// Holds the position for one pass over one text, so everything() gives the shown text only on its
// first call. Each reading method starts at k_ and leaves it past what it took.
class Interpreter {
 public:
  explicit Interpreter(std::string_view text) : tokens_(tokenize(text)) {}

  std::string everything() {
    std::string shown;
    while (k_ < tokens_.size()) {
      if (is(Kind::kClose)) {
        ++k_;  // closes no group
        continue;
      }
      shown += unit();
    }
    return shown;
  }

 private:
  bool is(Kind kind) const { return k_ < tokens_.size() && tokens_[k_].kind == kind; }

  // The single ASCII character of the plain token at `at`, or 0.
  char plain_at(size_t at) const {
    if (at >= tokens_.size() || tokens_[at].kind != Kind::kChar || tokens_[at].text.size() != 1) return 0;
    return tokens_[at].text[0];
  }

  void skip_blank_tokens() {
    while (blank(plain_at(k_)) && plain_at(k_) != 0) ++k_;
  }

  // A group's contents up to its closing brace (or the end).
  std::string group() {
    // The opening brace is already taken. A math switch inside stays in force after the group, as
    // nothing restores math_ here.
    std::string shown;
    while (k_ < tokens_.size() && !is(Kind::kClose)) shown += unit();
    if (is(Kind::kClose)) ++k_;
    return shown;
  }

  // One token, with the arguments it takes.
  std::string unit() {
    // The cursor moves before the token is handled, so arguments start at k_ and each call makes
    // progress.
    const Token& t = tokens_[k_++];
    switch (t.kind) {
      case Kind::kChar:
        return t.text;
      case Kind::kScript:
        // In math the script characters are markup: "$x^2$" shows "x2", while "x^2" outside math
        // keeps its '^'.
        return math_ ? "" : t.text;
      case Kind::kTie:
        return " ";
      case Kind::kShift:
        math_ = !math_;
        return "";
      case Kind::kOpen:
        return group();
      case Kind::kClose:
        return "";
      case Kind::kSymbol:
        return symbol(t.text);
      case Kind::kWord:
        return word(t.text);
    }
    return "";
  }

  std::string symbol(const std::string& s) {
    if (auto it = symbol_accents().find(s); it != symbol_accents().end()) return accent(it->second, s);
    if (s == "#" || s == "$" || s == "%" || s == "&" || s == "_" || s == "{" || s == "}") return s;
    if (s == " " || s == "\t" || s == "\\") return " ";
    if (s == "(" || s == "[") math_ = true;
    if (s == ")" || s == "]") math_ = false;
    return "";
  }

  std::string word(const std::string& name) {
    if (auto it = word_accents().find(name); it != word_accents().end()) return accent(it->second, "");
    if (auto it = word_texts().find(name); it != word_texts().end()) return it->second;
    if (name == "hskip" || name == "vskip" || name == "mskip") {
      glue();
    } else if (name == "kern" || name == "mkern") {
      dimension(false);
    } else if (name == "hspace" || name == "vspace" || name == "label") {
      if (name != "label" && plain_at(k_) == '*') {
        ++k_;
        skip_blank_tokens();
      }
      if (is(Kind::kOpen)) {
        ++k_;
        group();  // read for its math switches, shown nowhere
      }
    }
    // A word not handled above vanishes alone, without taking an argument, so "\emph{a}" shows
    // "a".
    return "";
  }

  bool math_switch() const {
    if (is(Kind::kShift)) return true;
    if (!is(Kind::kSymbol)) return false;
    const std::string& s = tokens_[k_].text;
    return s == "(" || s == ")" || s == "[" || s == "]";
  }

  std::string accent(int mark, const std::string& own) {
    skip_blank_tokens();
    // The token found here stays unread: a closing brace must still end its group, and a math
    // switch must still change math_.
    if (k_ == tokens_.size() || is(Kind::kClose) || math_switch()) return "";
    if (is(Kind::kOpen)) {
      ++k_;
      std::string argument = group();
      // An empty group shows the accent symbol itself: "\~{}" gives "~", while "\v{}" gives
      // nothing, as word() passes an empty own.
      return argument.empty() ? own : with_mark(argument, mark);
    }
    std::string argument = unit();
    return argument.empty() ? "" : with_mark(argument, mark);
  }

  // The argument must not be empty, since U8_NEXT reads its first byte unchecked. Only the first
  // character takes the mark: "ab" with 0x301 gives "áb".
  static std::string with_mark(const std::string& argument, int mark) {
    int32_t end = 0;
    UChar32 first;
    U8_NEXT(reinterpret_cast<const uint8_t*>(argument.data()), end, static_cast<int32_t>(argument.size()), first);
    if (first < 0) return argument;
    // Accents go on the dotted letter: in "\'\i" the argument is "ı", which becomes i and then,
    // with 0x301, "í".
    if (first == 0x131) first = 'i';
    if (first == 0x237) first = 'j';
    icu::UnicodeString pair(first);
    pair.append(static_cast<UChar>(mark));
    UErrorCode status = U_ZERO_ERROR;
    // NFC joins the pair into one character where it can, as e and 0x301 into "é".
    icu::UnicodeString composed = icu::Normalizer2::getNFCInstance(status)->normalize(pair, status);
    std::string out;
    composed.toUTF8String(out);
    return out + argument.substr(static_cast<size_t>(end));
  }

  // A dimension, taken only when it is there whole.
  bool dimension(bool fil) {
    // p runs ahead and k_ moves only once number and unit are both found, so a failed try takes
    // nothing.
    size_t p = k_;
    while (blank(plain_at(p))) ++p;
    if (plain_at(p) == '+' || plain_at(p) == '-') ++p;
    int digits = 0;
    int separators = 0;
    while (true) {
      char c = plain_at(p);
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if ((c == '.' || c == ',') && separators == 0) {
        ++separators;
      } else {
        break;
      }
      ++p;
    }
    if (digits == 0) return false;
    while (blank(plain_at(p))) ++p;
    std::vector<std::string> units = {"pt", "pc", "in", "bp", "cm", "mm", "dd", "cc", "sp", "em", "ex", "mu"};
    // Longest first: with "fil" tried before "filll", the last two l's would be left to show.
    if (fil) units.insert(units.begin(), {"filll", "fill", "fil"});
    for (const std::string& unit : units) {
      if (letters_at(p, unit)) {
        k_ = p + unit.size();
        return true;
      }
    }
    return false;
  }

  // The word must be lowercase; each letter matches in either case, so "Pt" is a unit. Past the
  // last token plain_at gives 0, which matches no letter.
  bool letters_at(size_t p, const std::string& word) const {
    for (size_t i = 0; i < word.size(); ++i) {
      char c = plain_at(p + i);
      if (c != word[i] && c != word[i] - 'a' + 'A') return false;
    }
    return true;
  }

  void glue() {
    if (!dimension(true)) return;
    for (std::string keyword : {"plus", "minus"}) {
      size_t p = k_;
      while (blank(plain_at(p))) ++p;
      if (!letters_at(p, keyword)) continue;
      size_t before = k_;
      k_ = p + keyword.size();
      // A keyword without a whole dimension is text: in "\hskip 1pt plus x" k_ goes back to just
      // after "1pt", and "plus x" is shown.
      if (!dimension(true)) k_ = before;
    }
  }

  std::vector<Token> tokens_;
  size_t k_ = 0;
  bool math_ = false;
};

}  // namespace

std::string reference_shown_text(std::string_view text) {
  std::string raw = Interpreter(text).everything();
  std::string shown;
  std::string word;
  // The added blank flushes the last word; runs of blanks become one and those at the ends go.
  for (char c : raw + ' ') {
    if (!blank(c)) {
      word += c;
    } else if (!word.empty()) {
      if (!shown.empty()) shown += ' ';
      shown += word;
      word.clear();
    }
  }
  // Markup that shows nothing, such as "\relax", comes back unchanged, so the result is empty only
  // for an empty text.
  return shown.empty() ? std::string(text) : shown;
}

}  // namespace idxsort::testing
