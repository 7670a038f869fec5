/*
 * Collects the entries, index errors and counts of some index lines in a ScannedPart, touching
 * neither transcript nor store. Both entry points hand a batch and a scan callback to one
 * template, where a fresh LineScanner feeds a PartSink that fills the part. Line numbers therefore
 * start anew in each part, and whoever replays it must add the lines before it.
 */
#include "input/scanned_part.h"

#include <span>
#include <utility>

#include "input/entry_maker.h"
#include "input/line_scanner.h"

namespace idxsort {

namespace {

// Keeps what the lines give in a ScannedPart.
class PartSink : public LineSink {
 public:
  PartSink(ScannedPart& part, const StyleSettings& style, bool compress_blanks)
      : part_(part), analyser_(style, compress_blanks) {}

  void index_error(int64_t line, std::string_view text) override {
    // The count of entries accepted so far fixes the message's place among them: after three
    // entries it is 3.
    part_.messages.push_back({line, part_.entries.size(), std::string(text)});
  }
  bool entry(std::string_view first_argument, std::string_view second_argument, int64_t line, bool plain_key) override {
    if (!analyser_.analyse(first_argument, second_argument, plain_key)) {
      // Only the text is kept here, since the scanner counts the rejection when it gets false.
      index_error(line, analyser_.error());
      return false;
    }
    const PageNumber& page = analyser_.page();
    part_.entries.add(analyser_.texts(), std::span<const int32_t>(page.fields, static_cast<size_t>(page.count)),
                      page.type, line);
    return true;
  }

 private:
  ScannedPart& part_;
  EntryAnalyser analyser_;
};

// Scans with `scan` from `in` into a new part.
template <class Scan>
ScannedPart scan_into_part(ByteReader& in, const StyleSettings& style, bool compress_blanks, EntryBatch entries,
                           Scan scan) {
  ScannedPart part{std::move(entries), {}, {}, 0, false};
  PartSink sink(part, style, compress_blanks);
  LineScanner scanner(in, style, compress_blanks, sink);
  // The callback returns false once the input has ended; it must run before the counts and lines
  // are read.
  part.at_end = !scan(scanner);
  part.counts = scanner.counts();
  part.lines = scanner.lines();
  return part;
}

}  // namespace

ScannedPart scan_part(std::string_view text, const StyleSettings& style, bool compress_blanks, PageBuffer buffer) {
  ByteReader in(text, ByteReader::Continued{});
  EntryBatch entries(text.size() + text.size() / 4, std::move(buffer));
  return scan_into_part(in, style, compress_blanks, std::move(entries), [](LineScanner& scanner) {
    scanner.scan_all();
    return true;  // the part ends, not the input
  });
}

ScannedPart scan_next_line(ByteReader& in, const StyleSettings& style, bool compress_blanks) {
  return scan_into_part(in, style, compress_blanks, EntryBatch(),
                        [](LineScanner& scanner) { return scanner.scan_line(); });
}

}  // namespace idxsort
