#include "driver/threads.h"

#include <gtest/gtest.h>

namespace idxsort {
namespace {

TEST(RunThreads, TheCoresCappedByTheVariable) {
  struct Row {
    unsigned cores;
    const char* setting;  // null: not set
    unsigned threads;
  };
  const Row rows[] = {
      {8, nullptr, 8},
      {8, "1", 1},
      {8, "3", 3},
      {8, "8", 8},
      {8, "9", 8},  // never more than the cores
      {8, "0008", 8},
      {8, "02", 2},
      {2, "123456789012345678901234567890", 2},
      {1, "4", 1},
      {0, nullptr, 1},  // a count of no cores still runs on one
      // Ignored: not a whole number of at least 1 in digits alone.
      {8, "", 8},
      {8, "0", 8},
      {8, "000", 8},
      {8, "-2", 8},
      {8, "+2", 8},
      {8, " 2", 8},
      {8, "2 ", 8},
      {8, "2x", 8},
      {8, "two", 8},
      {8, "1.5", 8},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(run_threads(row.cores, row.setting), row.threads)
        << row.cores << " cores, " << (row.setting ? row.setting : "(not set)");
  }
}

}  // namespace
}  // namespace idxsort
