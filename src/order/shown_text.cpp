#include "order/shown_text.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "base/utf8.h"

namespace idxsort {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }
constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The bytes that begin a token other than a plain character.
constexpr std::array<bool, 256> kMarkupBytes = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("\\{}$~^_")) table[c] = true;
  return table;
}();

// What a control word does beyond what it shows.
enum class Takes : uint8_t {
  kNothing,
  kAccentArgument,  // one argument, which gets a combining mark
  kGlue,            // a dimension with optional plus and minus parts, fil units allowed
  kDimension,       // a dimension
  kGroup,           // a group, hidden
  kStarAndGroup,    // an optional star, then a group, hidden
};

struct ControlWord {
  std::string_view name;
  std::string_view shows;
  Takes takes = Takes::kNothing;
  char16_t mark = 0;
};

// Every control word that shows something or takes something; any other
// shows nothing and takes nothing. Sorted below for the search, by length
// first, so that most names are told apart without comparing letters.
constexpr ControlWord kUnsortedWords[] = {
    // Accents written as control words.
    {"u", "", Takes::kAccentArgument, 0x0306},
    {"v", "", Takes::kAccentArgument, 0x030C},
    {"H", "", Takes::kAccentArgument, 0x030B},
    {"c", "", Takes::kAccentArgument, 0x0327},
    {"d", "", Takes::kAccentArgument, 0x0323},
    {"b", "", Takes::kAccentArgument, 0x0331},
    {"r", "", Takes::kAccentArgument, 0x030A},
    {"k", "", Takes::kAccentArgument, 0x0328},
    {"t", "", Takes::kAccentArgument, 0x0361},
    // Letters.
    {"ss", "\u00DF"},
    {"SS", "SS"},
    {"ae", "\u00E6"},
    {"AE", "\u00C6"},
    {"oe", "\u0153"},
    {"OE", "\u0152"},
    {"o", "\u00F8"},
    {"O", "\u00D8"},
    {"aa", "\u00E5"},
    {"AA", "\u00C5"},
    {"l", "\u0142"},
    {"L", "\u0141"},
    {"i", "\u0131"},
    {"j", "\u0237"},
    {"dh", "\u00F0"},
    {"DH", "\u00D0"},
    {"th", "\u00FE"},
    {"TH", "\u00DE"},
    {"ng", "\u014B"},
    {"NG", "\u014A"},
    {"dj", "\u0111"},
    {"DJ", "\u0110"},
    // Greek letters show their names, the variants without "var".
    {"alpha", "alpha"},
    {"beta", "beta"},
    {"gamma", "gamma"},
    {"delta", "delta"},
    {"epsilon", "epsilon"},
    {"zeta", "zeta"},
    {"eta", "eta"},
    {"theta", "theta"},
    {"iota", "iota"},
    {"kappa", "kappa"},
    {"lambda", "lambda"},
    {"mu", "mu"},
    {"nu", "nu"},
    {"xi", "xi"},
    {"omicron", "omicron"},
    {"pi", "pi"},
    {"rho", "rho"},
    {"sigma", "sigma"},
    {"tau", "tau"},
    {"upsilon", "upsilon"},
    {"phi", "phi"},
    {"chi", "chi"},
    {"psi", "psi"},
    {"omega", "omega"},
    {"Gamma", "Gamma"},
    {"Delta", "Delta"},
    {"Theta", "Theta"},
    {"Lambda", "Lambda"},
    {"Xi", "Xi"},
    {"Pi", "Pi"},
    {"Sigma", "Sigma"},
    {"Upsilon", "Upsilon"},
    {"Phi", "Phi"},
    {"Psi", "Psi"},
    {"Omega", "Omega"},
    {"varepsilon", "epsilon"},
    {"vartheta", "theta"},
    {"varkappa", "kappa"},
    {"varpi", "pi"},
    {"varrho", "rho"},
    {"varsigma", "sigma"},
    {"varphi", "phi"},
    // Logos.
    {"TeX", "TeX"},
    {"LaTeX", "LaTeX"},
    {"LaTeXe", "LaTeX2e"},
    {"BibTeX", "BibTeX"},
    {"XeTeX", "XeTeX"},
    {"XeLaTeX", "XeLaTeX"},
    {"LuaTeX", "LuaTeX"},
    {"LuaLaTeX", "LuaLaTeX"},
    {"pdfTeX", "pdfTeX"},
    {"pdfLaTeX", "pdfLaTeX"},
    {"ConTeXt", "ConTeXt"},
    // Spacing shows nothing and takes its dimension or its group.
    {"hskip", "", Takes::kGlue},
    {"vskip", "", Takes::kGlue},
    {"mskip", "", Takes::kGlue},
    {"kern", "", Takes::kDimension},
    {"mkern", "", Takes::kDimension},
    {"hspace", "", Takes::kStarAndGroup},
    {"vspace", "", Takes::kStarAndGroup},
    {"label", "", Takes::kGroup},
};

constexpr bool shorter(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return a[k] < b[k];
  return false;
}

constexpr auto kControlWords = [] {
  std::array<ControlWord, std::size(kUnsortedWords)> words{};
  std::copy(std::begin(kUnsortedWords), std::end(kUnsortedWords), words.begin());
  std::sort(words.begin(), words.end(),
            [](const ControlWord& a, const ControlWord& b) { return shorter(a.name, b.name); });
  return words;
}();
static_assert(std::adjacent_find(kControlWords.begin(), kControlWords.end(),
                                 [](const ControlWord& a, const ControlWord& b) { return a.name == b.name; }) ==
              kControlWords.end());

const ControlWord* find_control_word(std::string_view name) {
  auto it = std::lower_bound(kControlWords.begin(), kControlWords.end(), name,
                             [](const ControlWord& w, std::string_view n) { return shorter(w.name, n); });
  return it != kControlWords.end() && it->name == name ? &*it : nullptr;
}

// The combining mark of an accent written as a control symbol, or 0.
constexpr char16_t symbol_accent_mark(char c) {
  switch (c) {
    case '"':
      return 0x0308;
    case '\'':
      return 0x0301;
    case '`':
      return 0x0300;
    case '^':
      return 0x0302;
    case '~':
      return 0x0303;
    case '=':
      return 0x0304;
    case '.':
      return 0x0307;
    default:
      return 0;
  }
}

// The size of the well-formed UTF-8 character at `text[i]`, or 0 when the
// bytes there form none.
size_t character_size_at(std::string_view text, size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  size_t size = utf8_character_size(lead);
  if (size > text.size() - i || !is_well_formed_utf8(text.substr(i, size))) return 0;
  return size;
}

// The code point of the well-formed character of `size` bytes at `p`.
char32_t decode(const char* p, size_t size) {
  auto byte = [&](size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(p[k])); };
  switch (size) {
    case 1:
      return byte(0);
    case 2:
      return (byte(0) & 0x1F) << 6 | (byte(1) & 0x3F);
    case 3:
      return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
    default:
      return (byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 | (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F);
  }
}

const icu::Normalizer2* nfc() {
  static const icu::Normalizer2* const normalizer = [] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
  }();
  return normalizer;
}

// A character with a combining mark after it, in normalization form C, as
// UTF-8. A few code points at most, so it fits a small buffer.
struct Composed {
  char bytes[32];
  size_t size = 0;

  void append(UChar32 c) {
    int32_t at = static_cast<int32_t>(size);
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(bytes), at, static_cast<int32_t>(sizeof bytes), c, error);
    if (!error) size = static_cast<size_t>(at);
  }
};

Composed compose(char32_t base, char16_t mark) {
  Composed out;
  const icu::Normalizer2* n = nfc();
  // An ASCII character has no decomposition and combines with nothing
  // before it, so the pair composes to one character or stays as it is.
  if (base < 0x80 && n != nullptr) {
    UChar32 composite = n->composePair(static_cast<UChar32>(base), mark);
    if (composite >= 0) {
      out.append(composite);
    } else {
      out.append(static_cast<UChar32>(base));
      out.append(mark);
    }
    return out;
  }
  icu::UnicodeString pair;
  pair.append(static_cast<UChar32>(base)).append(static_cast<UChar>(mark));
  icu::UnicodeString normal;
  UErrorCode status = U_ZERO_ERROR;
  if (n != nullptr) n->normalize(pair, normal, status);
  const icu::UnicodeString& chosen = n != nullptr && U_SUCCESS(status) ? normal : pair;
  for (int32_t k = 0; k < chosen.length(); k = chosen.moveIndex32(k, 1)) out.append(chosen.char32At(k));
  return out;
}

// What the reader still waits for: the argument of an accent (one token,
// or a group) or the end of a group whose text is hidden. They nest: an
// accent's argument can hold more accents.
enum class Waits : uint8_t { kAccentToken, kAccentGroup, kHiddenGroup };

struct Frame {
  Waits waits;
  // The accent written as a control symbol, or 0: on a group that shows
  // nothing it shows this character itself.
  char symbol;
  char16_t mark;
  // Where the shown text of the argument begins in the output.
  size_t start;
  // The group depth inside the group argument.
  size_t depth;
};

// A stack of frames that lives on the machine stack until it holds more
// than a few, so that a common text allocates nothing for it.
class FrameStack {
 public:
  bool empty() const { return size_ == 0; }
  Frame& top() { return size_ <= kInline ? inline_[size_ - 1] : spill_.back(); }
  void push(const Frame& f) {
    if (size_ < kInline) {
      inline_[size_] = f;
    } else {
      spill_.push_back(f);
    }
    ++size_;
  }
  Frame pop() {
    Frame f = top();
    if (size_ > kInline) spill_.pop_back();
    --size_;
    return f;
  }

 private:
  static constexpr size_t kInline = 32;
  std::array<Frame, kInline> inline_;
  std::vector<Frame> spill_;
  size_t size_ = 0;
};

// Reads one text with markup from left to right, writing what it shows to
// the end of `out`. Nested arguments are kept on an explicit stack, not in
// recursive calls, so deep nesting costs no machine stack.
class Reader {
 public:
  Reader(std::string_view text, std::string& out) : text_(text), out_(out) {}

  void read() {
    while (pos_ < text_.size()) {
      unsigned char c = static_cast<unsigned char>(text_[pos_]);
      if (!kMarkupBytes[c]) {
        plain_characters();
        continue;
      }
      ++pos_;
      switch (c) {
        case '{':
          ++depth_;
          break;
        case '}':
          close_group();
          break;
        case '$':
          math_ = !math_;
          break;
        case '~':
          out_ += ' ';
          unit_done();
          break;
        case '^':
        case '_':
          if (!math_) out_ += static_cast<char>(c);
          unit_done();
          break;
        default:
          control_sequence();
          break;
      }
    }
    // A group or an argument still open ends with the text.
    while (!frames_.empty()) finish(frames_.pop());
  }

 private:
  bool awaits_token() { return !frames_.empty() && frames_.top().waits == Waits::kAccentToken; }

  // Plain characters show themselves. As an accent's argument only one is
  // taken: a whole UTF-8 character where the bytes form one, else a byte.
  void plain_characters() {
    size_t begin = pos_;
    if (awaits_token()) {
      size_t size = character_size_at(text_, pos_);
      pos_ += size == 0 ? 1 : size;
      out_.append(text_, begin, pos_ - begin);
      unit_done();
      return;
    }
    while (pos_ < text_.size() && !kMarkupBytes[static_cast<unsigned char>(text_[pos_])]) ++pos_;
    out_.append(text_, begin, pos_ - begin);
  }

  // A token (with whatever it took) is complete: every accent waiting for
  // a single token gets its argument, innermost first.
  void unit_done() {
    while (awaits_token()) finish(frames_.pop());
  }

  void close_group() {
    if (depth_ == 0) return;  // closes no group: shows nothing
    bool ends_frame = !frames_.empty() && frames_.top().waits != Waits::kAccentToken && frames_.top().depth == depth_;
    --depth_;
    if (ends_frame) {
      finish(frames_.pop());
      unit_done();
    }
  }

  // After the backslash.
  void control_sequence() {
    if (pos_ == text_.size()) {
      unit_done();  // a backslash at the very end shows nothing
      return;
    }
    if (is_letter(text_[pos_])) {
      size_t begin = pos_;
      while (pos_ < text_.size() && is_letter(text_[pos_])) ++pos_;
      std::string_view name = text_.substr(begin, pos_ - begin);
      skip_blanks();
      control_word(name);
      return;
    }
    char c = text_[pos_];
    size_t size = character_size_at(text_, pos_);
    pos_ += size == 0 ? 1 : size;
    if (char16_t mark = symbol_accent_mark(c)) {
      accent(mark, c);
      return;
    }
    switch (c) {
      case '#':
      case '$':
      case '%':
      case '&':
      case '_':
      case '{':
      case '}':
        out_ += c;
        break;
      case ' ':
      case '\t':
      case '\\':
        out_ += ' ';
        break;
      case '(':
      case '[':
        math_ = true;
        return;
      case ')':
      case ']':
        math_ = false;
        return;
      default:
        break;  // every other control symbol shows nothing
    }
    unit_done();
  }

  void control_word(std::string_view name) {
    const ControlWord* word = find_control_word(name);
    if (word == nullptr) {
      unit_done();
      return;
    }
    switch (word->takes) {
      case Takes::kNothing:
        out_ += word->shows;
        break;
      case Takes::kAccentArgument:
        accent(word->mark, 0);
        return;
      case Takes::kGlue:
        take_glue();
        break;
      case Takes::kDimension:
        take_dimension(false);
        break;
      case Takes::kStarAndGroup:
        if (pos_ < text_.size() && text_[pos_] == '*') {
          ++pos_;
          skip_blanks();
        }
        [[fallthrough]];
      case Takes::kGroup:
        if (pos_ < text_.size() && text_[pos_] == '{') {
          ++pos_;
          ++depth_;
          frames_.push({Waits::kHiddenGroup, 0, 0, out_.size(), depth_});
          return;
        }
        break;
    }
    unit_done();
  }

  // An accent takes the next token or group after any blanks; before a
  // closing brace, a math switch or the end it has none and shows nothing.
  void accent(char16_t mark, char symbol) {
    skip_blanks();
    if (pos_ == text_.size() || text_[pos_] == '}' || text_[pos_] == '$' || math_switch_at(pos_)) {
      unit_done();
      return;
    }
    if (text_[pos_] == '{') {
      ++pos_;
      ++depth_;
      frames_.push({Waits::kAccentGroup, symbol, mark, out_.size(), depth_});
      return;
    }
    frames_.push({Waits::kAccentToken, 0, mark, out_.size(), 0});
  }

  bool math_switch_at(size_t i) const {
    if (text_[i] != '\\' || i + 1 >= text_.size()) return false;
    char c = text_[i + 1];
    return c == '(' || c == ')' || c == '[' || c == ']';
  }

  // The argument of `f` is complete, its shown text at the end of the
  // output from `f.start`.
  void finish(const Frame& f) {
    if (f.waits == Waits::kHiddenGroup) {
      out_.resize(f.start);
      return;
    }
    if (out_.size() == f.start) {
      if (f.waits == Waits::kAccentGroup && f.symbol != 0) out_ += f.symbol;
      return;
    }
    size_t size = character_size_at(out_, f.start);
    if (size == 0) return;  // not UTF-8: no mark
    char32_t base = decode(out_.data() + f.start, size);
    if (base == 0x0131) base = 'i';  // dotless i and j take the accent as i and j
    if (base == 0x0237) base = 'j';
    Composed pair = compose(base, f.mark);
    if (pair.size == 0) return;
    out_.replace(f.start, size, pair.bytes, pair.size);
  }

  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  // Takes a dimension at the reading position when one is there whole:
  // blanks, a sign, a number, blanks, a unit. Returns whether it did.
  bool take_dimension(bool fil_units) {
    size_t p = pos_;
    while (p < text_.size() && is_blank(text_[p])) ++p;
    if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
    size_t digits = 0;
    bool separator = false;
    for (; p < text_.size(); ++p) {
      char c = text_[p];
      if (is_digit(c)) {
        ++digits;
      } else if ((c == '.' || c == ',') && !separator) {
        separator = true;
      } else {
        break;
      }
    }
    if (digits == 0) return false;
    while (p < text_.size() && is_blank(text_[p])) ++p;
    size_t unit = unit_size_at(p, fil_units);
    if (unit == 0) return false;
    pos_ = p + unit;
    return true;
  }

  size_t unit_size_at(size_t p, bool fil_units) const {
    static constexpr std::string_view kUnits[] = {"pt", "pc", "in", "bp", "cm", "mm",
                                                  "dd", "cc", "sp", "em", "ex", "mu"};
    if (fil_units && keyword_at(p, "fil")) {
      size_t size = 3;
      while (size < 5 && p + size < text_.size() && lower(text_[p + size]) == 'l') ++size;
      return size;
    }
    for (std::string_view unit : kUnits)
      if (keyword_at(p, unit)) return unit.size();
    return 0;
  }

  // Whether the letters of `word` (lower case) are at `p`, in either case.
  bool keyword_at(size_t p, std::string_view word) const {
    if (word.size() > text_.size() - p) return false;
    for (size_t k = 0; k < word.size(); ++k)
      if (lower(text_[p + k]) != word[k]) return false;
    return true;
  }

  // A skip's glue: a dimension, then optionally "plus" and a dimension,
  // then optionally "minus" and a dimension; a keyword without its
  // dimension stays in the text.
  void take_glue() {
    if (!take_dimension(true)) return;
    for (std::string_view keyword : {std::string_view("plus"), std::string_view("minus")}) {
      size_t before = pos_;
      size_t p = pos_;
      while (p < text_.size() && is_blank(text_[p])) ++p;
      if (!keyword_at(p, keyword)) continue;
      pos_ = p + keyword.size();
      if (!take_dimension(true)) pos_ = before;
    }
  }

  std::string_view text_;
  std::string& out_;
  size_t pos_ = 0;
  size_t depth_ = 0;
  bool math_ = false;
  FrameStack frames_;
};

// Appends `text` from `from` on with every run of blanks made one space and
// none at either end; returns whether anything was appended.
bool append_squeezed(std::string_view text, std::string& out) {
  bool any = false;
  size_t i = 0;
  while (true) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) return any;
    size_t j = i;
    while (j < text.size() && !is_blank(text[j])) ++j;
    if (any) out += ' ';
    out.append(text, i, j - i);
    any = true;
    i = j;
  }
}

// Squeezes the blanks of `out` from `from` on in place, as above. The
// bytes before the first that must change stay where they are.
void squeeze_in_place(std::string& out, size_t from) {
  size_t read = from;
  while (read < out.size()) {
    char c = out[read];
    if (c == '\t' || (c == ' ' && (read == from || read + 1 == out.size() || is_blank(out[read + 1])))) break;
    ++read;
  }
  size_t write = read;
  bool pending_blank = false;
  for (; read < out.size(); ++read) {
    char c = out[read];
    if (is_blank(c)) {
      pending_blank = write > from;
      continue;
    }
    if (pending_blank) out[write++] = ' ';
    pending_blank = false;
    out[write++] = c;
  }
  out.resize(write);
}

}  // namespace

bool has_markup(std::string_view text) {
  for (char c : text)
    if (kMarkupBytes[static_cast<unsigned char>(c)]) return true;
  return false;
}

bool shows_itself(std::string_view text) {
  // A blank at the start counts as following one.
  char previous = ' ';
  for (char c : text) {
    if (kMarkupBytes[static_cast<unsigned char>(c)] || c == '\t' || (c == ' ' && previous == ' ')) return false;
    previous = c;
  }
  return text.empty() || previous != ' ';
}

void append_shown_text(std::string_view text, std::string& out) {
  size_t from = out.size();
  // One pass tells a text without markup, and whether its blanks need
  // squeezing: a tab, two blanks in a row, or a blank at either end.
  bool squeeze = false;
  char previous = ' ';
  for (char c : text) {
    if (kMarkupBytes[static_cast<unsigned char>(c)]) {
      Reader(text, out).read();
      squeeze_in_place(out, from);
      if (out.size() == from) out.append(text);
      return;
    }
    squeeze |= c == '\t' || (c == ' ' && previous == ' ');
    previous = c;
  }
  // A text without markup is appended as it is when its blanks need no
  // squeezing, or when they squeeze to nothing.
  if ((!squeeze && previous != ' ') || !append_squeezed(text, out)) out.append(text);
}

std::string shown_text(std::string_view text) {
  std::string out;
  append_shown_text(text, out);
  return out;
}

}  // namespace idxsort
