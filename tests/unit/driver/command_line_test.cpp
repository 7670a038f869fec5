#include "driver/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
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
  // A stem has no length limit of its own: a long name is looked for like
  // any other, and named in full.
  const std::string stem(300, 'b');
  EXPECT_EQ(fatal_message({"idxsort", stem}), "Couldn't find input index file " + stem + " nor " + stem + ".idx.\n");
  EXPECT_EQ(fatal_message({"idxsort", stem + ".idx"}), "Input index file " + stem + ".idx not found.\n");
  // -L is a flag now; -h is still no option.
  EXPECT_EQ(fatal_message({"idxsort", "-h"}), "Unknown option -h.\n");
  EXPECT_EQ(fatal_message({"idxsort", "--helpme"}), "Unknown option --helpme.\n");
}

// Arguments that begin with "--": "--" ends the options, "--strict" is a
// switch of its own, any other is unknown as a whole.
TEST(CommandLine, LongArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string fatal;  // empty: the command line is good
    bool strict;
    std::vector<std::string> files;
  };
  char name[] = "/tmp/idxsort-dash-XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  close(fd);
  const std::string file = name;
  const Case cases[] = {
      {{"idxsort", "--strict"}, "", true, {}},
      {{"idxsort", file, "--strict"}, "", true, {file}},  // wherever it stands
      {{"idxsort", "-", "--strict"}, "", false, {}},      // not after a lone "-"
      {{"idxsort", "--", "--strict"}, "Couldn't find input index file --strict nor --strict.idx.\n", false, {}},
      {{"idxsort", "--", file, "--"}, "Couldn't find input index file -- nor --.idx.\n", false, {}},
      {{"idxsort", "-q", "--", file}, "", false, {file}},
      {{"idxsort", "--", "-"}, "Couldn't find input index file - nor -.idx.\n", false, {}},  // a name after "--"
      {{"idxsort", "-o", "--", file}, "", false, {file}},  // a value is the whole next argument
      {{"idxsort", "--quiet"}, "Unknown option --quiet.\n", false, {}},
      {{"idxsort", "--version=1"}, "Unknown option --version=1.\n", false, {}},
      {{"idxsort", "--strict=yes"}, "Unknown option --strict=yes.\n", false, {}},
      {{"idxsort", "---"}, "Unknown option ---.\n", false, {}},
      {{"idxsort", "-q-"}, "Unknown option --.\n", false, {}},  // a group, not a long argument
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    if (!c.fatal.empty()) {
      EXPECT_EQ(fatal_message(c.args), c.fatal) << shown;
      continue;
    }
    CommandLine cl = parse(c.args);
    EXPECT_EQ(cl.strict, c.strict) << shown;
    EXPECT_EQ(cl.file_names, c.files) << shown;
  }
  std::remove(name);
}

TEST(CommandLine, LanguageOrderingIsAFlagThatGroups) {
  EXPECT_FALSE(parse({"idxsort"}).language_ordering);
  CommandLine grouped = parse({"idxsort", "-qLo", "out.ind"});
  EXPECT_TRUE(grouped.language_ordering);
  EXPECT_FALSE(grouped.verbose);
  EXPECT_EQ(grouped.output_name, "out.ind");
  EXPECT_FALSE(grouped.letter_ordering);  // -L and -l are two options
}

std::optional<std::string> request(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return information_request(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, HelpAndVersionCountWhereverTheyStandBeforeALoneDash) {
  const std::string help = help_text("idxsort");
  const std::string version = version_text();
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"idxsort", "--help"}, help},
      {{"idxsort", "--version"}, version},
      {{"idxsort", "missing-file", "-x", "--help"}, help},  // earlier arguments are not checked
      {{"idxsort", "--version", "--help"}, version},        // the first decides
      {{"idxsort", "-q", "--help", "--version"}, help},
      {{"idxsort", "a", "-", "--help"}, std::nullopt},  // after a lone "-" it is ignored
      {{"idxsort", "-o", "--help"}, std::nullopt},      // a value is the whole next argument
      {{"idxsort", "-so", "a.ist", "--help", "--version"}, version},
      {{"idxsort", "-s", "-", "--version"}, version},  // a "-" taken as a value ends nothing
      {{"idxsort", "-xo", "--help"}, help},            // the group is refused before -o takes a value
      {{"idxsort", "-h"}, std::nullopt},
      {{"idxsort", "--help=all"}, std::nullopt},
      {{"idxsort", "-", "--version"}, std::nullopt},
      {{"idxsort", "--", "--version"}, std::nullopt},  // "--" ends the options too
      {{"idxsort", "--strict", "--quiet", "--help"}, help},
      {{"idxsort"}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    EXPECT_EQ(request(c.args), c.expected) << shown;
  }
  // The help is named after the program as it was called.
  EXPECT_EQ(request({"/opt/bin/isort", "--help"}), help_text("isort"));
}

TEST(CommandLine, HelpShowsTheUsageLineEveryOptionAndTheManualPage) {
  const std::string help = help_text("idxsort");
  EXPECT_EQ(help.substr(0, usage_line("idxsort").size()), usage_line("idxsort"));
  for (const char* option : {"-c", "-i", "-l", "-L", "-q", "-r", "-s sty", "-o ind", "-t log", "-p no", "--strict",
                             "--", "--help", "--version"})
    EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  EXPECT_NE(help.find("idxsort(1)"), std::string::npos);
  EXPECT_EQ(help.back(), '\n');
  // One line for each option: every line between the usage line and the
  // last names an option, none goes on from the one before.
  std::istringstream lines(help.substr(usage_line("idxsort").size()));
  std::vector<std::string> rest;
  for (std::string line; std::getline(lines, line);) rest.push_back(line);
  ASSERT_FALSE(rest.empty());
  rest.pop_back();
  for (const auto& line : rest) EXPECT_EQ(line.rfind("  -", 0), 0u) << line;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The version is stated in CMakeLists.txt alone; the golden case of
// --version and the manual page must say the same.
TEST(CommandLine, VersionIsTheBuildVersionEverywhere) {
  const std::filesystem::path root = std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "..";
  const std::string version = version_text();
  ASSERT_EQ(version.rfind("idxsort ", 0), 0u);
  EXPECT_EQ(read_text(root / "tests" / "e2e" / "cases" / "cli-version" / "stdout"), version);
  const std::string cmake = read_text(root / "CMakeLists.txt");
  const std::string number = version.substr(8, version.size() - 9);
  EXPECT_NE(cmake.find("project(idxsort VERSION " + number + " "), std::string::npos) << number;
  const std::string man = read_text(root / "doc" / "idxsort.1");
  const size_t th = man.find("\n.TH IDXSORT 1 ");
  ASSERT_NE(th, std::string::npos);
  EXPECT_NE(man.substr(th, man.find('\n', th + 1) - th).find("\"idxsort " + number + "\""), std::string::npos);
}

// A scratch folder, left as the test found the working folder and
// INDEXSTYLE.
class StyleSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/idxsort-style-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    if (const char* env = std::getenv("INDEXSTYLE")) old_env_ = env;
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
    if (old_env_)
      setenv("INDEXSTYLE", old_env_->c_str(), 1);
    else
      unsetenv("INDEXSTYLE");
  }
  static void write(const std::filesystem::path& path) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "preamble \"x\"\n";
  }
  // The path the style file was opened under, or the fatal message.
  static std::string found(const std::string& name) {
    try {
      CommandLine cl = parse({"idxsort", "-s", name});
      return cl.style_name;
    } catch (const FatalError& e) {
      return e.what();
    }
  }

  std::filesystem::path dir_, old_cwd_;
  std::optional<std::string> old_env_;
};

TEST_F(StyleSearch, BareNamesAlongEitherSeparatorNamesWithASlashAsGiven) {
  write("two/x.ist");
  write("x.ist");
  write("sub/y.ist");
  struct Case {
    const char* indexstyle;  // null: unset
    std::string name, expected;
  };
  const Case cases[] = {
      {"one:two", "x.ist", "two/x.ist"},
      {"one;two", "x.ist", "two/x.ist"},
      {"one;two:.", "x.ist", "two/x.ist"},  // the separators mix
      {".:two", "x.ist", "./x.ist"},
      {"one:", "x.ist", "Index style file x.ist not found\n"},  // a final separator adds nothing
      {"one", "x.ist", "Index style file x.ist not found\n"},   // never the name alone
      {"", "x.ist", "Index style file x.ist not found\n"},
      {"one:two", "./x.ist", "./x.ist"},
      {"one:two", "sub/y.ist", "sub/y.ist"},
      {"sub", "two/x.ist", "two/x.ist"},  // not sub/two/x.ist
      {"one:two", "one/x.ist", "Index style file one/x.ist not found\n"},
      {nullptr, "x.ist", "x.ist"},
  };
  for (const Case& c : cases) {
    if (c.indexstyle)
      setenv("INDEXSTYLE", c.indexstyle, 1);
    else
      unsetenv("INDEXSTYLE");
    EXPECT_EQ(found(c.name), c.expected) << (c.indexstyle ? c.indexstyle : "(unset)") << " " << c.name;
  }
  // A path named in full, wherever it is.
  setenv("INDEXSTYLE", "one", 1);
  const std::string absolute = (dir_ / "sub" / "y.ist").string();
  EXPECT_EQ(found(absolute), absolute);
}

TEST_F(StyleSearch, LongDirectoriesHaveNoLimitOfTheirOwn) {
  std::filesystem::path deep;
  for (int i = 0; i < 6; ++i) deep /= std::string(40, static_cast<char>('a' + i));
  write(deep / "x.ist");
  setenv("INDEXSTYLE", ("short:" + deep.string()).c_str(), 1);
  EXPECT_EQ(found("x.ist"), deep.string() + "/x.ist");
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
  EXPECT_EQ(usage_line("idxsort"), "Usage: idxsort [-ilLqrc] [-s sty] [-o ind] [-t log] [-p no] [idx0 idx1 ...]\n");
}

}  // namespace
}  // namespace idxsort
