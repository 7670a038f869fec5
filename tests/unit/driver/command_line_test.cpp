#include "driver/command_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "base/diagnostics.h"

namespace idxsort {
namespace {

CommandLine parse(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

std::string fatal_message(std::vector<std::string> args) {
  try {
    parse(std::move(args));
  } catch (const FatalError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(CommandLine, OptionGroupsAndValues) {
  // The lone "-" ends the command line, so the missing file is never checked.
  CommandLine cl = parse({"/usr/local/bin/idxsort", "-qlrc", "-op", "out.ind", "odd", "-t", "-x", "-", "missing"});
  EXPECT_EQ(cl.program_name, "idxsort");
  EXPECT_FALSE(cl.verbose);
  EXPECT_TRUE(cl.letter_ordering);
  EXPECT_FALSE(cl.implicit_ranges);
  EXPECT_TRUE(cl.compress_blanks);
  EXPECT_EQ(cl.output_name, "out.ind");
  EXPECT_EQ(cl.transcript_name, "-x");  // a value is the whole next argument
  EXPECT_TRUE(cl.start_page_wanted);
  EXPECT_EQ(cl.start_page_mode, StartPageMode::kOdd);
  EXPECT_TRUE(cl.log_wanted);
  EXPECT_TRUE(cl.file_names.empty());
}

TEST(CommandLine, StartPageValues) {
  CommandLine given = parse({"idxsort", "-p", "17"});
  EXPECT_EQ(given.start_page_mode, StartPageMode::kGiven);
  EXPECT_FALSE(given.log_wanted);
  EXPECT_EQ(given.start_page_text, "17");
  // The words are exact and case-sensitive.
  EXPECT_EQ(parse({"idxsort", "-p", "Even"}).start_page_mode, StartPageMode::kGiven);
  EXPECT_EQ(parse({"idxsort", "-p", "even"}).start_page_mode, StartPageMode::kEven);
  EXPECT_EQ(parse({"idxsort", "-p", "any"}).start_page_mode, StartPageMode::kAny);
  // A later -p takes its value; the mode stays as an earlier word set it.
  CommandLine twice = parse({"idxsort", "-p", "any", "-p", "3"});
  EXPECT_EQ(twice.start_page_mode, StartPageMode::kAny);
  EXPECT_EQ(twice.start_page_text, "3");
}

TEST(CommandLine, FatalFaults) {
  EXPECT_EQ(fatal_message({"idxsort", "-x"}), "Unknown option -x.\n");
  EXPECT_EQ(fatal_message({"idxsort", "-qz"}), "Unknown option -z.\n");
  EXPECT_EQ(fatal_message({"idxsort", "-o"}), "Missing value for option -o.\n");
  EXPECT_EQ(fatal_message({"idxsort", "-qs"}), "Missing value for option -s.\n");
  EXPECT_EQ(fatal_message({"idxsort", "-s", "/nonexistent/x.sty"}), "Index style file /nonexistent/x.sty not found\n");
  EXPECT_EQ(fatal_message({"idxsort", "/nonexistent/paper"}),
            "Couldn't find input index file /nonexistent/paper nor /nonexistent/paper.idx.\n");
  EXPECT_EQ(fatal_message({"idxsort", "/nonexistent/paper.idx"}),
            "Input index file /nonexistent/paper.idx not found.\n");
  // A dot followed by '/' is no extension.
  EXPECT_EQ(fatal_message({"idxsort", "../paper"}), "Couldn't find input index file ../paper nor ../paper.idx.\n");
  EXPECT_EQ(fatal_message({"idxsort", std::string(63, 'a')}),
            "Couldn't find input index file " + std::string(63, 'a') + " nor " + std::string(63, 'a') + ".idx.\n");
  EXPECT_EQ(fatal_message({"idxsort", std::string(64, 'a') + ".idx"}),
            "Index file name " + std::string(64, 'a') + " too long (max 64).\n");
  EXPECT_EQ(fatal_message({"idxsort", std::string(70, 'b')}),
            "Index file name " + std::string(64, 'b') + " too long (max 64).\n");
}

// The number of descriptors this process has open.
int open_descriptors() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

TEST(CommandLine, TheStyleFileIsFoundButLeftClosed) {
  char name[] = "/tmp/idxsort-style-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  int before = open_descriptors();
  CommandLine cl = parse({"idxsort", "-s", name});
  EXPECT_TRUE(cl.style_given);
  EXPECT_EQ(cl.style_name, name);
  EXPECT_FALSE(parse({"idxsort"}).style_given);
  // Neither a style file given twice nor a fatal fault after one keeps it open.
  parse({"idxsort", "-s", name, "-s", name});
  EXPECT_EQ(fatal_message({"idxsort", "-s", name, "-x"}), "Unknown option -x.\n");
  EXPECT_EQ(open_descriptors(), before);
  std::remove(name);
}

TEST(CommandLine, UsageLine) {
  EXPECT_EQ(usage_line("idxsort"), "Usage: idxsort [-ilqrc] [-s sty] [-o ind] [-t log] [-p no] [idx0 idx1 ...]\n");
}

}  // namespace
}  // namespace idxsort
