/*
 * Checks the text that message formatting and the diagnostics object produce, by comparing whole
 * strings. The diagnostics tests write into two string streams, one in place of standard error and
 * one for the transcript, and then read both back. The object keeps state between calls: whether
 * it is quiet, whether a newline is pending, how many progress items it has counted and which
 * message lines it has kept. The expected strings therefore depend on the order of the calls in
 * each test, and moving one call can change the text of later ones.
 */
#include "base/diagnostics.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/message_format.h"

namespace idxsort {
namespace {

TEST(MessageFormat, FillsSlotsInOrderAndNeverReadsArgumentsAsFormats) {
  EXPECT_EQ(format_message("Extra `%c' at position %d of first argument.\n", {'!', 6}),
            "Extra `!' at position 6 of first argument.\n");
  // The argument itself holds specifiers and must come out unchanged: scanning it again would look
  // for three more arguments that were not given.
  EXPECT_EQ(format_message("Unknown specifier %s.\n", {"%s%d%c"}), "Unknown specifier %s%d%c.\n");
  // 5000000000 does not fit in 32 bits, so this fails if integers are narrowed on their way to the
  // text.
  EXPECT_EQ(format_message("%d of %d", {int64_t{5000000000}, -3}), "5000000000 of -3");
  EXPECT_EQ(format_message("%s must be positive (got %d)", {"line_max", 0}), "line_max must be positive (got 0)");
}

// `err` must stay declared before `diag`, which is built with a reference to it; members are
// initialized in the order of their declaration.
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
  // Both channels are now one stream, so a text sent to each of them separately would show up
  // twice.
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

// The first header opens with a newline and the style error after it does not. A dot and a status
// text come before the warning, so its header opens with one again.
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
  // Errors and warnings reach the transcript alone; standard error gets just the dot and the
  // status text.
  EXPECT_EQ(c.err.str(), ".done (1 entries accepted, 0 rejected).\n");
}

TEST(Diagnostics, MessagesAreKeptAsFileLineTextLinesOnlyWhenAsked) {
  Channels c;
  c.diag.index_error("a.idx", 1, "Illegal null field.\n");  // before: not kept
  c.diag.keep_message_lines();
  c.diag.style_error("x.ist", 4, "line_max must be positive (got 0)");  // no newline of its own
  // The last newline ends the kept line and the two others turn into blanks, which gives "Two
  // lines " with a blank at its end.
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
  // The next item counts as the first again and so writes a dot at once, the fifth in all.
  c.diag.reset_progress();
  c.diag.count_progress_item(1500);
  EXPECT_EQ(c.transcript.str(), ".....");
}

TEST(Diagnostics, ProgressItemsCountedAtOnceAsOneByOne) {
  // Items counted one by one with `before_period`, then `count` more with
  // `period` one by one or at once; a warning and more items follow, so
  // that the counter and the progress mark left behind show too.
  struct Case {
    int64_t before;
    int64_t before_period;
    int64_t count;
    int64_t period;
  };
  // With a period of 1000, {999, 1000, 1, 1000} adds item 1000 and no dot, while {999, 1000, 2,
  // 1000} also adds item 1001 and its dot. {500, 1000, 2600, 1000} adds items 501 to 3100, with
  // dots at 1001, 2001 and 3001.
  const Case cases[] = {
      {0, 1000, 0, 1000},    {0, 1000, 1, 1000},   {0, 1000, 1000, 1000}, {0, 1000, 1001, 1000},
      {1, 1000, 999, 1000},  {999, 1000, 1, 1000}, {999, 1000, 2, 1000},  {500, 1000, 2600, 1000},
      {3, 4, 10, 4},         {0, 1, 5, 1},         {7, 1000, 0, 1000},    {1200, 1500, 900, 1000},
      {1499, 1500, 3, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " by " + std::to_string(c.before_period) + ", then " +
                 std::to_string(c.count) + " by " + std::to_string(c.period));
    Channels one, all;
    for (Channels* ch : {&one, &all}) {
      // The mark starts set, so without this warning the second one would open with a newline even
      // where no item was counted, as in the first case.
      ch->diag.output_warning("a.idx", 1, "a.ind", 1, "first\n");  // clears the progress mark
      for (int64_t i = 0; i < c.before; ++i) ch->diag.count_progress_item(c.before_period);
    }
    for (int64_t i = 0; i < c.count; ++i) one.diag.count_progress_item(c.period);
    all.diag.count_progress_items(c.count, c.period);
    for (Channels* ch : {&one, &all}) {
      ch->diag.output_warning("a.idx", 2, "a.ind", 2, "second\n");
      for (int64_t i = 0; i < 2 * c.period; ++i) ch->diag.count_progress_item(c.period);
    }
    EXPECT_EQ(all.transcript.str(), one.transcript.str());
    EXPECT_EQ(all.err.str(), one.err.str());
  }
}

}  // namespace
}  // namespace idxsort
