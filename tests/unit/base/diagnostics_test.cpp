#include "base/diagnostics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/message_format.h"

namespace idxsort {
namespace {

TEST(MessageFormat, FillsSlotsInOrderAndNeverReadsArgumentsAsFormats) {
  EXPECT_EQ(format_message("Extra `%c' at position %d of first argument.\n", {'!', 6}),
            "Extra `!' at position 6 of first argument.\n");
  EXPECT_EQ(format_message("Unknown specifier %s.\n", {"%s%d%c"}), "Unknown specifier %s%d%c.\n");
  EXPECT_EQ(format_message("%d of %d", {int64_t{5000000000}, -3}), "5000000000 of -3");
  EXPECT_EQ(format_message("%s must be positive (got %d)", {"line_max", 0}), "line_max must be positive (got 0)");
}

struct Channels {
  std::ostringstream err, transcript;
  Diagnostics diag{err};
  Channels() { diag.set_transcript(&transcript); }
};

TEST(Diagnostics, AnnounceGoesToBothChannelsUnlessQuiet) {
  Channels c;
  c.diag.announce("Scanning input file a.idx...");
  EXPECT_EQ(c.err.str(), "Scanning input file a.idx...");
  EXPECT_EQ(c.transcript.str(), "Scanning input file a.idx...");
  c.diag.set_verbose(false);
  c.diag.announce("done");
  EXPECT_EQ(c.err.str(), "Scanning input file a.idx...");
  EXPECT_EQ(c.transcript.str(), "Scanning input file a.idx...done");
}

TEST(Diagnostics, TranscriptOnStandardErrorGetsEveryTextOnce) {
  std::ostringstream err;
  Diagnostics diag(err);
  diag.set_transcript(&err);
  diag.announce("This is idxsort, ");
  diag.announce("portable version 2.3 [16-Jan-88].\n");
  diag.set_verbose(false);  // -q: the transcript itself is still written
  diag.announce("Scanning input file stdin...");
  diag.index_error("stdin", 1, "Illegal null field.\n");
  EXPECT_EQ(err.str(),
            "This is idxsort, portable version 2.3 [16-Jan-88].\nScanning input file stdin...\n"
            "!! Input index error (file = stdin, line = 1):\n   -- Illegal null field.\n");
}

TEST(Diagnostics, PendingNewlineStartsSetAndIsClearedOnlyByAHeader) {
  Channels c;
  c.diag.index_error("a.idx", 1, "Illegal null field.\n");
  c.diag.transcript_only("note\n");  // leaves the flag as it is
  c.diag.style_error("x.sty", 2, "No opening delimiter.\n");
  c.diag.count_progress_item(1000);
  c.diag.announce("done (1 entries accepted, 0 rejected).\n");
  c.diag.output_warning("a.idx", 3, "a.ind", 7, "Extra range opening operator (.\n");
  EXPECT_EQ(
      c.transcript.str(),
      "\n!! Input index error (file = a.idx, line = 1):\n   -- Illegal null field.\n"
      "note\n"
      "** Input style error (file = x.sty, line = 2):\n   -- No opening delimiter.\n"
      ".done (1 entries accepted, 0 rejected).\n"
      "\n## Warning (input = a.idx, line = 3; output = a.ind, line = 7):\n   -- Extra range opening operator (.\n");
  EXPECT_EQ(c.err.str(), ".done (1 entries accepted, 0 rejected).\n");
}

TEST(Diagnostics, MessagesAreKeptAsFileLineTextLinesOnlyWhenAsked) {
  Channels c;
  c.diag.index_error("a.idx", 1, "Illegal null field.\n");  // before: not kept
  c.diag.keep_message_lines();
  c.diag.style_error("x.ist", 4, "line_max must be positive (got 0)");  // no newline of its own
  c.diag.index_error("a.idx", 9, "Two\nlines\n\n");                     // inner newlines become blanks
  c.diag.announce("done (1 entries accepted, 2 rejected).\n");
  c.diag.output_warning("b.idx", 3, "a.ind", 7, "Unmatched range opening operator (.\n");  // the input's file and line
  c.diag.index_error("stdin", 2, "");
  EXPECT_EQ(c.diag.message_lines(),
            "x.ist:4: line_max must be positive (got 0)\n"
            "a.idx:9: Two lines \n"
            "b.idx:3: Unmatched range opening operator (.\n"
            "stdin:2: \n");
  // The transcript and standard error are as without it.
  EXPECT_EQ(c.err.str(), "done (1 entries accepted, 2 rejected).\n");
  EXPECT_EQ(c.transcript.str().find("x.ist:4"), std::string::npos);
}

TEST(Diagnostics, ProgressDotsAreSpacedByThePeriod) {
  Channels c;
  c.diag.set_verbose(false);
  for (int i = 1; i <= 3001; ++i) c.diag.count_progress_item(1000);
  EXPECT_EQ(c.transcript.str(), "....");  // items 1, 1001, 2001 and 3001
  c.diag.reset_progress();
  c.diag.count_progress_item(1500);
  EXPECT_EQ(c.transcript.str(), ".....");
}

}  // namespace
}  // namespace idxsort
