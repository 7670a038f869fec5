// Broken style files: cut anywhere, bytes changed at random, pure noise.
// The reader must always reach its summary and leave settings the rest of
// the run can rely on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "read_style.h"
#include "style/newline_counts.h"
#include "style/page_precedence.h"
#include "style/specifiers.h"

namespace idxsort {
namespace {

using testing::kScanning;
using testing::read_style;
using testing::StyleRun;

// A file that uses every kind of attribute, comments, escapes and errors.
const std::string kRichFile =
    "% a style file\n"
    "preamble \"\\\\begin{theindex}\\n\"\n"
    "POSTAMBLE \"\n\n\\\\end{theindex}\\n\"\n"
    "setpage_prefix \"\\n  \\\\setcounter{page}{\" setpage_suffix \"}\\n\"\n"
    "heading_prefix \"{\\\\bf \" heading_suffix \"}\\n\" headings_flag 1\n"
    "item_x1 \"\\n\\t\\\"x\\\"\" delim_0 % keep\n"
    "line_max\n  60 indent_length -3\n"
    "level '!' actual '\\@' encap '' quote '\\\\' escape 'ab'\n"
    "page_precedence \"nrRaA\" page_precedence \"rr\"\n"
    "unknown_name \"x\"\n"
    "symhead_positive \"Sym\" suffix_2p \"f\" delim_t \".\"\n"
    "lethead_flag abc\n"
    "keyword \"\\\\indexentry\" arg_open '{' arg_close '}'\n";

// What must hold after any style file.
void expect_sound(const StyleRun& run, const std::string& file) {
  // PrintToString escapes line ends and unprintable bytes, so a failing random file can be read in
  // the message and copied into a case of its own.
  SCOPED_TRACE(::testing::PrintToString(file));
  const StyleSettings& s = run.style;
  ASSERT_EQ(run.transcript.compare(0, kScanning.size(), kScanning), 0);
  // 11 is the length of " ignored).\n". With a shorter transcript the subtraction below could wrap
  // around, and substr would throw instead of reporting a failed check.
  ASSERT_GE(run.transcript.size(), kScanning.size() + 11);
  EXPECT_EQ(run.transcript.substr(run.transcript.size() - 11), " ignored).\n");
  // The reader puts both characters back to their defaults when they end up equal, so no input may
  // leave them the same.
  EXPECT_NE(s.quote, s.escape);
  EXPECT_GT(s.line_max, 0);
  EXPECT_GE(s.indent_length, 0);
  for (const Specifier& spec : style_specifiers()) {
    if (spec.text) {
      // The accessor hands out a reference that can be written through, so it gets a copy and not
      // the const settings.
      StyleSettings copy = s;
      EXPECT_LE(spec.text(copy).size(), kStyleStringMax) << spec.name;
    }
  }
  expect_newline_counts_match(s);
  // The bases always lay the kinds' ranges end to end from 0.
  const int32_t width[kPageKinds] = {10000, 10000, 10000, 26, 26};
  std::array<int, kPageKinds> kinds = {0, 1, 2, 3, 4};
  // Sorted by base, each kind must start where the one before it ended. For the default bases the
  // order is 0, 2, 3, 1, 4, with starts 0, 10000, 20000, 20026 and 30026.
  std::sort(kinds.begin(), kinds.end(), [&](int a, int b) { return s.page_kind_base[a] < s.page_kind_base[b]; });
  int32_t end = 0;
  for (int kind : kinds) {
    EXPECT_EQ(s.page_kind_base[kind], end);
    end += width[kind];
  }
}

TEST(StyleReaderRobustness, EveryCutOfARichFile) {
  for (size_t len = 0; len <= kRichFile.size(); ++len) {
    std::string file = kRichFile.substr(0, len);
    expect_sound(read_style(file), file);
  }
}

TEST(StyleReaderRobustness, RandomlyChangedBytes) {
  // The fixed seed yields the same files on every run, so a failure can be repeated.
  std::mt19937 rng(20240611);
  const std::string alphabet = " \t\n\r\"'\\%nt0123456789-+abcXYZ_\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string file = kRichFile;
    int changes = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < changes; ++i) {
      size_t at = rng() % file.size();
      switch (rng() % 3) {
        case 0:
          file[at] = alphabet[rng() % alphabet.size()];
          break;
        case 1:
          // A count that runs past the end is fine: erase stops at the end of the string.
          file.erase(at, 1 + rng() % 5);
          break;
        default:
          file.insert(at, 1, static_cast<char>(rng() % 256));
      }
      // The next change computes rng() % file.size(), which must not divide by zero.
      if (file.empty()) file = "x";
    }
    expect_sound(read_style(file), file);
  }
}

TEST(StyleReaderRobustness, NoiseAndHugeTokens) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string file(rng() % 400, '\0');
    for (char& c : file) c = static_cast<char>(rng() % 256);
    expect_sound(read_style(file), file);
  }
  const std::string huge(1 << 20, 'x');
  for (std::string file : {"preamble \"" + huge, "preamble \"" + huge + "\"", "line_max " + std::string(1 << 20, '9'),
                           "level '" + huge, "foo " + huge, "page_precedence \"" + std::string(100, 'r') + "\"",
                           std::string(1 << 20, '\n') + "quote '\\\\'", std::string(1 << 20, '%')}) {
    // Only the first 40 bytes go into the trace, since most of these files are larger than a
    // megabyte.
    expect_sound(read_style(file), file.substr(0, 40));
  }
}

}  // namespace
}  // namespace idxsort
