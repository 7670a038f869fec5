/*
 * Reads the thread cap digit by digit, falling back to the full core count when the text is
 * unusable.
 */
#include "driver/threads.h"

#include <algorithm>

namespace idxsort {

unsigned run_threads(unsigned cores, const char* setting) {
  // A count of 0 becomes 1.
  cores = std::max(1u, cores);
  if (setting == nullptr || *setting == '\0') return cores;
  unsigned long long value = 0;
  for (const char* p = setting; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return cores;
    // Past the cores, more digits change nothing.
    if (value <= cores) value = value * 10 + static_cast<unsigned>(*p - '0');
  }
  if (value == 0) return cores;
  // With 8 cores, "123" stops growing at 12 and yields 8.
  return static_cast<unsigned>(std::min<unsigned long long>(value, cores));
}

}  // namespace idxsort
