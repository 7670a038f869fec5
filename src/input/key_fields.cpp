// Splitting the first argument of an index line into its key fields.
//
// With the default special characters the argument reads
// sort0@display0!sort1@display1!sort2@display2|encapsulator. Each field is
// copied up to the special character that ends it; a special character that
// may not appear in the field, met unprotected, rejects the entry.
#include "input/key_fields.h"

#include <array>
#include <cstdint>

#include "base/message_format.h"
#include "order/characters.h"

namespace idxsort {

namespace {

// Which special characters end the field being copied. The others, met
// unquoted inside the field, are errors.
struct FieldEnds {
  bool level;
  bool encap;
  bool actual;
};

}  // namespace

class KeySplitter {
 public:
  KeySplitter(std::string_view argument, const KeySyntax& syntax, std::string& error)
      : arg_(argument),
        style_(syntax.style_),
        compress_blanks_(syntax.compress_blanks_),
        error_(error),
        special_(syntax.special_) {}

  bool split(KeyFields& out);

 private:
  bool ends_field(char c, FieldEnds ends) const {
    return (ends.level && c == style_.level) || (ends.encap && c == style_.encap) ||
           (ends.actual && c == style_.actual);
  }
  bool take_field(std::string_view& field, std::string& copy, FieldEnds ends);
  bool copy_key_field(std::string& dest, FieldEnds ends);

  std::string_view arg_;
  const StyleSettings& style_;
  bool compress_blanks_;
  std::string& error_;
  size_t pos_ = 0;  // read position in the argument, shared by all fields
  const ByteSet& special_;
};

// Takes one field, leaving the position on the character that ends it: the
// piece of the argument up to that character when no character inside
// needs a step of its own, otherwise a copy made in `copy`.
bool KeySplitter::take_field(std::string_view& field, std::string& copy, FieldEnds ends) {
  // Escapes are copied like any character unless a quote follows them.
  for (size_t at = pos_; !compress_blanks_;) {
    size_t run = special_.find(arg_, at);
    if (run < arg_.size() && arg_[run] == style_.escape) {
      while (run < arg_.size() && arg_[run] == style_.escape) ++run;
      if (run < arg_.size() && arg_[run] == style_.quote) break;
      at = run;
      continue;
    }
    if (run == arg_.size() || (arg_[run] != style_.quote && ends_field(arg_[run], ends))) {
      field = arg_.substr(pos_, run - pos_);
      pos_ = run;
      return true;
    }
    break;
  }
  bool ok = copy_key_field(copy, ends);
  field = copy;
  return ok;
}

// Copies one field into `dest`, leaving the position on the character that
// ends it. The escape character is always copied; it matters only before a
// quote, where an odd number of escapes directly in front (counted afresh
// at every step) makes the quote an ordinary character. An even number,
// none included, lets the quote protect the next character, whatever it is.
//
// With compress_blanks, unprotected blanks at the start of the field are
// skipped, a run of them inside it becomes one space, and those at its end
// are dropped. A quoted blank is copied as it is and ends a run.
bool KeySplitter::copy_key_field(std::string& dest, FieldEnds ends) {
  dest.clear();
  const size_t end = arg_.size();
  bool blank_run = false;  // unprotected blanks met after copied text
  auto put = [&](char c) {
    if (blank_run) {
      dest.push_back(' ');
      blank_run = false;
    }
    dest.push_back(c);
  };
  for (;;) {
    size_t run = special_.find(arg_, pos_);
    if (run > pos_) {
      put(arg_[pos_]);
      dest.append(arg_.data() + pos_ + 1, run - pos_ - 1);
      pos_ = run;
      continue;
    }
    if (compress_blanks_) {
      while (pos_ < end && is_blank(arg_[pos_])) {
        ++pos_;
        blank_run = !dest.empty();
      }
    }
    int escapes = 0;
    while (pos_ < end && arg_[pos_] == style_.escape) {
      put(arg_[pos_++]);
      ++escapes;
    }
    if (pos_ < end && arg_[pos_] == style_.quote) {
      // A quote that ends the argument has nothing to protect and is kept.
      if (escapes % 2 == 0 && pos_ + 1 < end) {
        put(arg_[pos_ + 1]);
        pos_ += 2;
      } else {
        put(arg_[pos_++]);
      }
      continue;
    }
    if (pos_ == end || ends_field(arg_[pos_], ends)) return true;
    char c = arg_[pos_];
    if (compress_blanks_ && is_blank(c)) {  // a blank right after escapes
      ++pos_;
      blank_run = true;
      continue;
    }
    put(c);
    if ((c == style_.level && !ends.level) || (c == style_.encap && !ends.encap) ||
        (c == style_.actual && !ends.actual)) {
      error_ = format_message("Extra `%c' at position %d of first argument.\n", {c, static_cast<int64_t>(pos_ + 1)});
      return false;
    }
    ++pos_;
  }
}

bool KeySplitter::split(KeyFields& out) {
  for (auto& t : out.sort_key) t = {};
  for (auto& t : out.actual_key) t = {};
  out.page_encap = {};

  int level = 0;
  bool sort_read = false;
  while (pos_ < arg_.size()) {
    char c = arg_[pos_];
    if (c == style_.encap) {
      // The encapsulator takes the rest of the argument.
      ++pos_;
      if (!take_field(out.page_encap, out.copies[kEncap], {false, false, false})) return false;
      break;
    }
    if (c == style_.actual) {
      ++pos_;
      if (!take_field(out.actual_key[level], out.copies[kActual0 + 2 * level], {level < 2, true, false})) return false;
      continue;
    }
    // Any other character after a sort text is the level character that
    // ended it. Fields of the deepest level never end at a level character,
    // so what follows them is an encap, an actual or the end: the level
    // cannot pass 2 here.
    if (sort_read) {
      ++level;
      ++pos_;
    }
    if (!take_field(out.sort_key[level], out.copies[kSort0 + 2 * level], {level < 2, true, true})) return false;
    sort_read = true;
  }

  // A level may be left out only at the end of the key.
  if (out.sort_key[0].empty() ||
      (out.sort_key[1].empty() && (!out.actual_key[1].empty() || !out.sort_key[2].empty())) ||
      (out.sort_key[2].empty() && !out.actual_key[2].empty())) {
    error_ = "Illegal null field.\n";
    return false;
  }
  return true;
}

KeySyntax::KeySyntax(const StyleSettings& style, bool compress_blanks)
    : style_(style),
      compress_blanks_(compress_blanks),
      special_({style.level, style.actual, style.encap, style.quote, style.escape}) {
  if (compress_blanks) {
    special_.add(' ');
    special_.add('\t');
  }
}

bool KeySyntax::split(std::string_view first_argument, KeyFields& out, std::string& error) const {
  // Most keys are a single sort text without any special character.
  if (!first_argument.empty() && special_.find(first_argument) == first_argument.size()) {
    out.sort_key[0] = first_argument;
    for (int level = 0; level < 3; ++level) {
      if (level > 0) out.sort_key[level] = {};
      out.actual_key[level] = {};
    }
    out.page_encap = {};
    return true;
  }
  return KeySplitter(first_argument, *this, error).split(out);
}

}  // namespace idxsort
