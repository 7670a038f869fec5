// Formatting of the program's fixed message texts.
//
// Every message of idxsort is a fixed text with %s, %d and %c slots, kept
// verbatim next to the code that issues it. `format_message` fills the
// slots from left to right. Arguments are only ever substituted, never
// interpreted, so a key or setting holding a percent sign is safe.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace idxsort {

// One argument of a message: a text (%s), a whole number (%d) or a single
// byte (%c).
class MessageArg {
 public:
  MessageArg(std::string_view text) : kind_(kText), text_(text) {}
  MessageArg(const std::string& text) : kind_(kText), text_(text) {}
  MessageArg(const char* text) : kind_(kText), text_(text) {}
  MessageArg(char c) : kind_(kChar), number_(static_cast<unsigned char>(c)) {}
  MessageArg(int n) : kind_(kNumber), number_(n) {}
  MessageArg(long n) : kind_(kNumber), number_(n) {}
  MessageArg(long long n) : kind_(kNumber), number_(n) {}
  MessageArg(unsigned long n) : kind_(kNumber), number_(static_cast<int64_t>(n)) {}
  MessageArg(unsigned long long n) : kind_(kNumber), number_(static_cast<int64_t>(n)) {}

  void append_to(std::string& out) const;

 private:
  enum Kind { kText, kNumber, kChar };
  Kind kind_;
  std::string_view text_;
  int64_t number_ = 0;
};

// Returns `format` with each %s, %d or %c replaced by the next argument.
// A slot without an argument is left out; "%%" gives one percent sign.
std::string format_message(std::string_view format, std::initializer_list<MessageArg> args = {});

}  // namespace idxsort
