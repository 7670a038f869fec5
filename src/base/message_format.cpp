/*
 * Fills message slots in one pass over the format, each argument appending itself to the output by
 * its own kind, whatever the slot's letter.
 */
#include "base/message_format.h"

namespace idxsort {

void MessageArg::append_to(std::string& out) const {
  switch (kind_) {
    case kText:
      out.append(text_);
      break;
    case kNumber:
      out.append(std::to_string(number_));
      break;
    case kChar:
      out.push_back(static_cast<char>(number_));
      break;
  }
}

std::string format_message(std::string_view format, std::initializer_list<MessageArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  auto next = args.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      char slot = format[i + 1];
      if (slot == 's' || slot == 'd' || slot == 'c') {
        if (next != args.end()) (next++)->append_to(out);
        // Steps onto the slot's letter; the loop's own step then passes it.
        ++i;
        continue;
      }
      if (slot == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    // A percent sign before another character, or ending the text, stays: "5%" gives "5%".
    out.push_back(c);
  }
  return out;
}

}  // namespace idxsort
