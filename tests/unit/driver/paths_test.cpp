#include "driver/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/diagnostics.h"
#include "driver/file_names.h"

namespace fs = std::filesystem;

namespace idxsort {
namespace {

// Runs every test in a fresh folder of its own.
class PathsTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/idxsort-paths-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = fs::canonical(tmpl);
    old_ = fs::current_path();
    fs::current_path(dir_);
    fs::create_directory("sub");
  }
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path dir_, old_;
};

TEST_F(PathsTest, LinksAreFollowedAsFarAsTheyGo) {
  fs::create_symlink("sub/hop", "first");           // relative to the link's folder
  fs::create_symlink("../sub/end.ind", "sub/hop");  // dangles: end.ind does not exist
  fs::create_symlink("loop", "loop");
  EXPECT_EQ(follow_links("first"), "sub/../sub/end.ind");
  EXPECT_EQ(resolved_path("first"), (dir_ / "sub/end.ind").string());
  EXPECT_EQ(resolved_path("plain.ind"), (dir_ / "plain.ind").string());
  EXPECT_EQ(resolved_path("sub/../plain.ind"), (dir_ / "plain.ind").string());
  EXPECT_EQ(follow_links("loop"), "loop");  // a loop ends the walk
}

std::string clash(const std::string& written, const std::vector<CheckedFile>& read) {
  try {
    check_no_clash(written, read);
  } catch (const FatalError& e) {
    return e.what();
  }
  return "";
}

TEST_F(PathsTest, NamesThatDoNotExistClashByTheFileTheyWouldWrite) {
  fs::create_symlink("sub/o1", "t1");  // dangling: writing t1 creates sub/o1
  EXPECT_EQ(clash("t1", {{"sub/o1"}}), "Output file t1 would overwrite sub/o1.\n");
  EXPECT_EQ(clash("sub/../sub/o1", {{"t1"}}), "Output file sub/../sub/o1 would overwrite t1.\n");
  EXPECT_EQ(clash("t1", {{"o1"}, {"sub/o2"}}), "");
  // An existing file clashes by identity, the first clash in order.
  std::FILE* f = std::fopen("a.idx", "w");
  std::fclose(f);
  fs::create_symlink("a.idx", "b.idx");
  EXPECT_EQ(clash("./a.idx", {{"x"}, {"b.idx"}, {"a.idx"}}), "Output file ./a.idx would overwrite b.idx.\n");
}

TEST_F(PathsTest, DevicesNeverClash) {
  fs::create_symlink("/dev/null", "quiet");
  std::FILE* f = std::fopen("a.idx", "w");
  std::fclose(f);
  struct Case {
    std::string written;
    std::vector<CheckedFile> read;
    std::string expected;
  };
  const Case cases[] = {
      {"/dev/null", {{"/dev/null"}}, ""},  // the other output, or an index read from it
      {"quiet", {{"/dev/null"}}, ""},      // also through a link
      {"/dev/zero", {{"a.idx"}, {"/dev/zero"}}, ""},
      {"a.idx", {{"/dev/null"}, {"a.idx"}}, "Output file a.idx would overwrite a.idx.\n"},  // files as before
  };
  for (const Case& c : cases) EXPECT_EQ(clash(c.written, c.read), c.expected) << c.written;
}

}  // namespace
}  // namespace idxsort
