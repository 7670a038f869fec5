/*
 * Works out the index's first page from decimal text, so page numbers have no upper limit.
 * find_log_page supplies the digits, and start_page_number steps past them to the parity asked
 * for.
 */
#include "driver/start_page.h"

#include "order/characters.h"

namespace idxsort {

namespace {

// Adds one to a decimal text of any length.
std::string increment(std::string digits) {
  // A 9 turns to 0 and carries left: "199" gives "200", and "99" runs out of digits and gives
  // "100".
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  return "1" + digits;
}

}  // namespace

std::optional<std::string> find_log_page(std::string_view log) {
  // Read backwards: the current character and the one after it.
  for (size_t i = log.size() < 2 ? 0 : log.size() - 1; i-- > 0;) {
    if (log[i] == '[' && is_digit(log[i + 1])) {
      size_t end = i + 1;
      while (end < log.size() && is_digit(log[end])) ++end;
      return std::string(log.substr(i + 1, end - i - 1));
    }
  }
  return std::nullopt;
}

std::string start_page_number(StartPageMode mode, std::string_view text) {
  if (mode == StartPageMode::kGiven) return std::string(text);
  // The last digit is always kept, so "007" becomes "7" and "000" becomes "0".
  size_t zeros = 0;
  while (zeros + 1 < text.size() && text[zeros] == '0') ++zeros;
  std::string n = increment(std::string(text.substr(zeros)));
  bool odd = (n.back() - '0') % 2 == 1;
  // After page "12", kOdd keeps 13 and kEven moves on to 14.
  if ((mode == StartPageMode::kOdd && !odd) || (mode == StartPageMode::kEven && odd)) n = increment(n);
  return n;
}

}  // namespace idxsort
