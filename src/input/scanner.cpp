// The raw index file scanner: the lines of a file scanned on the calling
// thread, or in parts side by side and replayed in order.
//
// Counting: every line whose first non-blank character is met begins an
// entry; each begun entry ends up exactly once either accepted or rejected.
// The line scanner does all the counting, including for entries that the
// key or page analysis rejects: the analysis only reports why it refused an
// entry.
#include "input/scanner.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "base/message_format.h"
#include "base/parallel.h"
#include "input/entry_maker.h"
#include "input/line_scanner.h"
#include "input/scanned_part.h"

namespace idxsort {

namespace {

// A dot for the 1st, 1001st, 2001st ... accepted entry of each file.
constexpr int64_t kDotPeriod = 1000;

// The threads that read a file in parts, the calling one included.
unsigned reading_threads(const ThreadLimits& limits) { return std::min(limits.threads, limits.read_threads); }

// The first window of a file: a few parts. Each window after it is twice
// the one before, up to read_window, so that a file of a few windows takes
// little more memory than it needs.
size_t first_window(const ThreadLimits& limits) {
  return std::min(limits.read_window, std::max(limits.read_window / 8, 4 * limits.read_chunk));
}

// Sends the lines straight to the run's transcript and store.
class DirectSink : public LineSink {
 public:
  DirectSink(const std::string* input_name, InputContext& ctx) : name_(input_name), ctx_(ctx), maker_(ctx) {}

  void index_error(int64_t line, std::string_view text) override { ctx_.diag.index_error(*name_, line, text); }
  bool entry(std::string_view first_argument, std::string_view second_argument, int64_t line, bool plain_key) override {
    if (!maker_.make_entry(first_argument, second_argument, name_, line, plain_key)) return false;
    ctx_.diag.count_progress_item(kDotPeriod);
    return true;
  }

 private:
  const std::string* name_;
  InputContext& ctx_;
  EntryMaker maker_;
};

// Scans a file, part after part, and keeps the place in it.
class PartedScan {
 public:
  PartedScan(const std::string* input_name, ByteReader& in, InputContext& ctx)
      : name_(input_name), in_(in), ctx_(ctx) {}

  ScanCounts run();

 private:
  void scan_whole_lines(std::string_view lines);
  // Writes what `part` found, dots included, as a scan of the whole file
  // would have at that place, and stores its entries.
  void replay(ScannedPart& part);

  // A buffer that served a part before, or a new one.
  PageBuffer buffer();
  // About the room in the store that the entries of `bytes` more bytes of
  // lines will take: as much for each byte as those stored so far.
  EntryStore::Room room_for(size_t bytes) const;

  const std::string* name_;
  ByteReader& in_;
  InputContext& ctx_;
  int64_t line_ = 0;  // line ends met before the part replayed next
  // The store's room when the file began, and the bytes of whole lines
  // whose entries have been stored since.
  EntryStore::Room stored_at_start_ = ctx_.entries.room_used();
  size_t bytes_stored_ = 0;
  ScanCounts counts_;
  // The buffers of the parts replayed: their pages serve the next parts,
  // and are given back when the file is read.
  std::mutex buffers_mutex_;
  std::vector<PageBuffer> buffers_;
};

PageBuffer PartedScan::buffer() {
  std::lock_guard<std::mutex> lock(buffers_mutex_);
  if (buffers_.empty()) return {};
  PageBuffer b = std::move(buffers_.back());
  buffers_.pop_back();
  return b;
}

EntryStore::Room PartedScan::room_for(size_t bytes) const {
  if (bytes_stored_ == 0) return {};
  EntryStore::Room now = ctx_.entries.room_used();
  double per_byte = static_cast<double>(bytes) / static_cast<double>(bytes_stored_);
  auto more = [&](size_t then, size_t later) {
    return static_cast<size_t>(static_cast<double>(later - then) * per_byte);
  };
  return {more(stored_at_start_.entries, now.entries), more(stored_at_start_.keys, now.keys)};
}

ScanCounts PartedScan::run() {
  for (size_t window = first_window(ctx_.threads);;) {
    window = std::min(ctx_.threads.read_window, 2 * window);
    in_.set_window(window);  // for the next read
    std::string_view buf = in_.peek();
    if (buf.empty()) break;
    // The whole lines read ahead, then the line that goes on past them, if
    // any: it is read on as far as it goes.
    const void* last_end = memrchr(buf.data(), '\n', buf.size());
    size_t whole = last_end ? static_cast<size_t>(static_cast<const char*>(last_end) - buf.data()) + 1 : 0;
    if (whole > 0) {
      scan_whole_lines(buf.substr(0, whole));
      in_.skip(whole);
    }
    if (whole == buf.size()) continue;
    ScannedPart rest = scan_next_line(in_, ctx_.style, ctx_.compress_blanks);
    replay(rest);
    if (rest.at_end) break;
  }
  return counts_;
}

// The lines are cut into parts of about read_chunk bytes, at line ends.
// The parts are scanned side by side and replayed in order, each as soon as
// it is scanned: the calling thread replays while the others scan.
void PartedScan::scan_whole_lines(std::string_view lines) {
  const size_t chunk = std::max<size_t>(1, ctx_.threads.read_chunk);
  std::vector<std::string_view> pieces;
  for (size_t from = 0; from < lines.size();) {
    // The first parts are smaller, so that the calling thread soon has one
    // to replay; so are the last, each about half of what is left, so
    // that no thread is left with a large part to scan, or to replay,
    // while the others wait for the next window.
    size_t size = std::max<size_t>(1, chunk >> (pieces.size() < 3 ? 3 - pieces.size() : 0));
    size = std::min(size, std::max({size_t{1}, chunk >> 3, (lines.size() - from) / 2}));
    size_t to = lines.size();
    if (lines.size() - from > size + size / 2) {
      size_t end = lines.find('\n', from + size - 1);
      if (end != std::string_view::npos) to = end + 1;
    }
    pieces.push_back(lines.substr(from, to - from));
    from = to;
  }
  counts_.parts += static_cast<int64_t>(pieces.size());
  // The store's room for the entries of these lines is made ahead, and
  // each part's task prepares the pages of its share: the calling thread
  // then stores the entries without waiting for the system to make pages.
  RoomAhead room = ctx_.entries.make_room_ahead(room_for(lines.size()));
  std::vector<ScannedPart> scanned(pieces.size());
  // Beside the parts the next window is read, by the first thread to join
  // the calling one, while the parts are scanned and replayed: the reads of
  // the file stay in order, since nothing else reads it until every task
  // has ended, and a failure of the read (no memory for its buffer) is
  // raised once the parts are replayed, where reading in order meets it.
  run_tasks_in_order(
      pieces.size(), reading_threads(ctx_.threads),
      [&](size_t i) {
        scanned[i] = scan_part(pieces[i], ctx_.style, ctx_.compress_blanks, buffer());
        size_t from = static_cast<size_t>(pieces[i].data() - lines.data());
        room.prepare_share(from, from + pieces[i].size(), lines.size());
      },
      [&](size_t i) {
        replay(scanned[i]);
        // Its entries are in the store now.
        PageBuffer done = scanned[i].entries.take_buffer();
        scanned[i] = ScannedPart();
        std::lock_guard<std::mutex> lock(buffers_mutex_);
        buffers_.push_back(std::move(done));
      },
      [&] { in_.read_ahead(); });
  bytes_stored_ += lines.size();
}

void PartedScan::replay(ScannedPart& part) {
  size_t counted = 0;
  for (const ScannedPart::Message& m : part.messages) {
    for (; counted < m.accepted_before; ++counted) ctx_.diag.count_progress_item(kDotPeriod);
    ctx_.diag.index_error(*name_, line_ + m.line, m.text);
  }
  for (; counted < part.entries.size(); ++counted) ctx_.diag.count_progress_item(kDotPeriod);
  ctx_.entries.append_batch(part.entries, name_, line_);
  line_ += part.lines;
  counts_ += part.counts;
}

// Whether a file is worth scanning in parts: it is read in windows, and the
// first holds two parts at least.
bool scan_in_parts(ByteReader& in, const ThreadLimits& limits) {
  if (reading_threads(limits) <= 1) return false;
  in.set_window(first_window(limits));
  return in.peek().size() >= 2 * limits.read_chunk;
}

}  // namespace

ScanCounts scan_index_file(const std::string* input_name, ByteReader& in, InputContext& ctx) {
  ctx.diag.announce(format_message("Scanning input file %s...", {*input_name}));
  ctx.diag.reset_progress();
  ScanCounts counts;
  if (scan_in_parts(in, ctx.threads)) {
    counts = PartedScan(input_name, in, ctx).run();
  } else {
    DirectSink sink(input_name, ctx);
    LineScanner scanner(in, ctx.style, ctx.compress_blanks, sink);
    scanner.scan_all();
    counts = scanner.counts();
  }
  ctx.entries.finish_pending_keys();
  ctx.diag.announce(
      format_message("done (%d %s, %d %s).\n", {counts.accepted(), "entries accepted", counts.rejected, "rejected"}));
  return counts;
}

}  // namespace idxsort
