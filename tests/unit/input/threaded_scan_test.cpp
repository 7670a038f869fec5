// A file scanned in parts on several threads must give exactly what the scan
// on one thread gives: every entry (texts, fields, line, file, key number),
// the key blocks, every message with its line, the dots and where they fall
// among the messages, standard error and the counts. Each test scans its
// inputs with the thresholds of the threaded path lowered to a few bytes, so
// that parts and windows end at every place of a small input, and compares
// the whole result with the scan on one thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "input/scanner.h"

using namespace std::string_literals;

namespace idxsort {
namespace {

// How the bytes of a file reach the scanner.
struct Source {
  enum Kind { kMemory, kStream, kPipe } kind = kMemory;
  size_t block = ByteReader::kBlockSize;  // reads of a stream
};

// Everything a scan of some files leaves, in printed form.
struct Outcome {
  std::string transcript;
  std::string err;  // standard error, verbose
  std::string message_lines;
  std::string entries;
  std::string counts;
  int64_t parts = 0;  // scanned side by side (not compared)
};

// Whether two outcomes are the same; if not, where they first differ (the
// outcomes may be large: only a few lines around the place are shown).
testing::AssertionResult same(const Outcome& got, const Outcome& want) {
  const std::pair<const char*, const std::string Outcome::*> parts[] = {{"transcript", &Outcome::transcript},
                                                                        {"standard error", &Outcome::err},
                                                                        {"message lines", &Outcome::message_lines},
                                                                        {"entries", &Outcome::entries},
                                                                        {"counts", &Outcome::counts}};
  for (const auto& [name, part] : parts) {
    const std::string& a = got.*part;
    const std::string& b = want.*part;
    if (a == b) continue;
    size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin();
    size_t from = at < 200 ? 0 : at - 200;
    return testing::AssertionFailure() << name << " differ at byte " << at << " (" << a.size() << " bytes against "
                                       << b.size() << "):\n--- got:\n"
                                       << a.substr(from, 400) << "\n--- wanted:\n"
                                       << b.substr(from, 400);
  }
  return testing::AssertionSuccess();
}

// Every entry with its key number and file, then the key blocks with the
// classes of their texts.
std::string describe(EntryStore& store) {
  std::string out;
  store.for_each_entry([&](const IndexEntry& e) {
    out += *store.source_file(e) + ":" + std::to_string(e.source_line) + " key " + std::to_string(e.key_number());
    for (int t = 0; t < kEntryTexts; ++t) out += " [" + std::string(e.text(t)) + "]";
    for (int32_t f : e.page_fields()) out += " " + std::to_string(f);
    out += " kind " + std::to_string(e.page_kind()) + "\n";
  });
  out += std::to_string(store.key_blocks()) + " key blocks:";
  store.for_each_key([&](KeyBlock key) {
    out += " " + std::to_string(key.number()) + "/";
    for (int t = 0; t < kKeyTexts; ++t) out += std::to_string(static_cast<int>(key.text_class(t)));
  });
  return out + "\n";
}

// A stream of `bytes` written into a pipe by a thread of its own, a few
// bytes at a time: reads from it come back short and at any place.
class PipeFile {
 public:
  explicit PipeFile(std::string bytes) : bytes_(std::move(bytes)) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    file_ = fdopen(fds[0], "r");
    writer_ = std::thread([this, fd = fds[1]] {
      for (size_t at = 0, step = 1; at < bytes_.size(); step = step % 97 + 13) {
        ssize_t n = write(fd, bytes_.data() + at, std::min(step, bytes_.size() - at));
        if (n <= 0) break;
        at += static_cast<size_t>(n);
      }
      close(fd);
    });
  }
  ~PipeFile() {
    writer_.join();
    std::fclose(file_);
  }
  std::FILE* get() const { return file_; }

 private:
  std::string bytes_;
  std::FILE* file_ = nullptr;
  std::thread writer_;
};

// Scans `files` (named a.idx, b.idx ...) one after another into one store.
Outcome scan_files(const std::vector<std::string>& files, const ThreadLimits& limits, Source source,
                   bool compress_blanks = false) {
  std::ostringstream err, transcript;
  Diagnostics diag(err);
  diag.set_transcript(&transcript);
  diag.keep_message_lines();
  EntryStore store;
  StyleSettings style;
  InputContext ctx{style, compress_blanks, diag, store, limits};
  ScanCounts total;
  std::string counts;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string* name = store.add_file_name(std::string(1, static_cast<char>('a' + i)) + ".idx");
    std::string copy = files[i];  // fmemopen wants a writable buffer
    ScanCounts c;
    if (source.kind == Source::kMemory) {
      ByteReader in(files[i]);
      c = scan_index_file(name, in, ctx);
    } else if (source.kind == Source::kPipe) {
      PipeFile pipe(files[i]);
      ByteReader in(pipe.get(), source.block);
      c = scan_index_file(name, in, ctx);
    } else {
      std::FILE* f = copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "r");
      ByteReader in(f, source.block);
      c = scan_index_file(name, in, ctx);
      std::fclose(f);
    }
    counts += std::to_string(c.read) + "/" + std::to_string(c.rejected) + " ";
    total += c;
  }
  return {transcript.str(), err.str(), diag.message_lines(), describe(store), counts, total.parts};
}

ThreadLimits one_thread() {
  ThreadLimits limits;
  limits.threads = 1;
  return limits;
}

ThreadLimits parted(unsigned threads, size_t chunk, size_t window) {
  ThreadLimits limits;
  limits.threads = threads;
  limits.read_threads = threads;
  limits.read_chunk = chunk;
  limits.read_window = window;
  return limits;
}

// Lines of every kind: accepted ones of every shape, every error of the
// scanner and of the key and page analysis, blank lines, a carriage return
// before a line feed and alone, NUL bytes, a byte-order mark at the start
// and one at the start of a later line (where it is text), long lines, and
// a last line without its line feed.
const std::string kMixed =
    "\xef\xbb\xbf\\indexentry{plain}{12}\n"
    "\\indexentry{a@b!c|textbf}{ii-3}\n"
    "\\indexentry{with blank}{7}\r\n"
    "  \t\\indexentry{leading}{1}\n"
    "\n"
    "   \t \n"
    "\\indexentry {gap}{1}\n"
    "\\indexentry{nested{x}}{2}\r\n"
    "\\indexentry{k}{ 3 }\n"
    "\\indexentry{plain}{12}\n"
    "\\indexentry{lone\rcr}{5}\n"
    "\\indexentry{c}{2}\r\\indexentry{d}{3}\r\n"
    "\xef\xbb\xbf\\indexentry{marked}{4}\n"
    "\\indexentry{nul\0key}{9}\n"
    "\\index\0entry{e}{4}\n"
    "\\indexentry{k}{1234567890abcde}\n"
    "\\indexentry{k}{1234567890abcdef}\n"
    "\\indexentry{" +
    std::string(1023, 'x') + "}{1}\n\\indexentry{" + std::string(1024, 'y') + "}{1}\n" +
    "\\indexentry{bad}{12a}\n"
    "\\indexentry{@null}{1}\n"
    "\\indexentry{a!b!c!d}{1}\n"
    "\\Indexentry{a}{1}\n"
    "\\indexentry\n"
    "\\indexentry{a}\n"
    "\\indexentry{a}x{1}\n"
    "\\indexentry{a}{1}x\n"
    "\\indexentry{a}{1 2}\n"
    "\\indexentry{cut\n"
    "b}{1}\n"
    "\\indexentry{a}{1\n"
    "\\indexentry{a}{}\n"
    "\\indexentry{k}{1}\\indexentry{k}{2}\n"
    "\\indexentry{plain}{13}\n"
    "\\indexentry{a@b!c|textbf}{ii-4}\n"
    "\\indexentry{unfinished}{1"s;

TEST(ThreadedScan, PartsOfEverySizeGiveTheScanOnOneThread) {
  const Outcome want = scan_files({kMixed}, one_thread(), {});
  ASSERT_NE(want.message_lines, "");
  for (bool compress : {false, true}) {
    const Outcome want_c = compress ? scan_files({kMixed}, one_thread(), {}, true) : want;
    for (unsigned threads : {2u, 3u, 8u}) {
      for (size_t chunk = 1; chunk <= 48; ++chunk) {
        SCOPED_TRACE(std::to_string(threads) + " threads, parts of " + std::to_string(chunk) +
                     (compress ? ", -c" : ""));
        Outcome got = scan_files({kMixed}, parted(threads, chunk, 1 << 20), {}, compress);
        EXPECT_TRUE(same(got, want_c));
        EXPECT_GT(got.parts, 1);
      }
    }
  }
}

// Read from a stream, the file comes in windows: lines cross their ends at
// every place, the line feed after a carriage return among them, and some
// lines are longer than a whole window.
TEST(ThreadedScan, WindowsEndingAnywhereGiveTheScanOnOneThread) {
  const Outcome want = scan_files({kMixed}, one_thread(), {});
  struct Reading {
    size_t block, window;
  };
  for (Reading r : {Reading{1, 16}, Reading{3, 61}, Reading{8, 256}, Reading{64, 1024}, Reading{4096, 8192}}) {
    // A first window of less than two parts is scanned on one thread; the
    // small parts of each reading are scanned side by side.
    int in_parts = 0;
    for (size_t chunk : {1, 2, 5, 13, 40, 200}) {
      for (unsigned threads : {2u, 4u}) {
        SCOPED_TRACE("blocks of " + std::to_string(r.block) + ", windows of " + std::to_string(r.window) +
                     ", parts of " + std::to_string(chunk) + ", " + std::to_string(threads) + " threads");
        Outcome got = scan_files({kMixed}, parted(threads, chunk, r.window), {Source::kStream, r.block});
        EXPECT_TRUE(same(got, want));
        if (got.parts > 1) ++in_parts;
      }
    }
    EXPECT_GE(in_parts, 4) << "blocks of " << r.block << ", windows of " << r.window;
  }
  // From a pipe, reads come back short.
  for (size_t window : {9, 100, 5000}) {
    SCOPED_TRACE("a pipe, windows of " + std::to_string(window));
    Outcome got = scan_files({kMixed}, parted(3, 2, window), {Source::kPipe, 4});
    EXPECT_TRUE(same(got, want));
    EXPECT_GT(got.parts, 1);
  }
}

// Several files into one store: the keys of a later file are looked up
// among those of the earlier ones, each file has its own lines, dots and
// summary, and a small file among large ones is scanned on one thread.
TEST(ThreadedScan, FilesOneAfterAnother) {
  std::string many;
  for (int i = 0; i < 2100; ++i)
    many += "\\indexentry{key" + std::to_string(i % 300) + "}{" + std::to_string(i) + "}\n";
  many += "\\indexentry{a}{x}\n";
  for (int i = 0; i < 1500; ++i) many += "\\indexentry{plain}{" + std::to_string(i % 40 + 1) + "}\n";
  const std::vector<std::string> files = {many, "\\indexentry{plain}{1}\n\\indexentry{@}{1}\n", kMixed, many};
  const Outcome want = scan_files(files, one_thread(), {});
  for (size_t chunk : {1, 100, 4000}) {
    SCOPED_TRACE("parts of " + std::to_string(chunk));
    for (const Outcome& got : {scan_files(files, parted(4, chunk, 1 << 20), {}),
                               scan_files(files, parted(4, chunk, 9000), {Source::kStream, 1000})}) {
      EXPECT_TRUE(same(got, want));
      EXPECT_GT(got.parts, 1);
    }
  }
}

// Past some hundred thousand distinct keys the store stops sharing them:
// the later entries get key blocks of their own, also those whose key was
// met before. The parts make the same blocks in the same order.
TEST(ThreadedScan, KeysStopBeingSharedWhereTheyDoOnOneThread) {
  std::string file;
  const int distinct = static_cast<int>(EntryStore::kAlwaysSharedKeys) + 2000;
  for (int i = 0; i < distinct; ++i) file += "\\indexentry{k" + std::to_string(i) + "}{1}\n";
  for (int i = 0; i < 500; ++i) file += "\\indexentry{k" + std::to_string(i) + "}{2}\n";
  const Outcome want = scan_files({file}, one_thread(), {});
  // Every entry has a key block of its own.
  EXPECT_NE(want.entries.find("\n" + std::to_string(distinct + 500) + " key blocks:"), std::string::npos);
  for (const Outcome& got : {scan_files({file}, parted(3, 50000, 400000), {Source::kStream, 4096}),
                             scan_files({file}, parted(8, 7777, 1 << 22), {})}) {
    EXPECT_TRUE(same(got, want));
    EXPECT_GT(got.parts, 1);
  }
}

// The store's entries and keys go to chunks made ahead of them while the
// entries before are stored: the same store. Keys of pages in a row, keys
// met once and keys met again, and long encapsulators, so that the entries
// and the keys fill many chunks.
TEST(ThreadedScan, StoredIntoRoomMadeAheadAsOnOneThread) {
  std::string file;
  for (int i = 0; i < 6000; ++i) {
    std::string key = i % 3 == 0 ? std::to_string(i) + std::string(300, 'k') : std::to_string(i / 7 % 500);
    file +=
        "\\indexentry{key " + key + "|" + std::string(240 + i % 9, 'e') + "}{" + std::to_string(i % 500 + 1) + "}\n";
  }
  const Outcome want = scan_files({file}, one_thread(), {});
  for (const Outcome& got : {scan_files({file}, parted(4, 16 << 10, 64 << 10), {}),
                             scan_files({file}, parted(2, 20 << 10, 100 << 10), {Source::kStream, 4096})}) {
    EXPECT_TRUE(same(got, want));
    EXPECT_GT(got.parts, 50);
  }
}

// A stream whose read numbered `failing` (from 1) fails; the reads before
// and after it give `data` on, a block of the reader's at a time.
constexpr size_t kFailingBlock = 1000;

struct FailingSource {
  std::string data;
  size_t at = 0;
  int reads = 0;
  int failing = 0;
};

ssize_t failing_read(void* cookie, char* buf, size_t size) {
  auto* s = static_cast<FailingSource*>(cookie);
  if (++s->reads == s->failing) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min({size, kFailingBlock, s->data.size() - s->at});
  std::memcpy(buf, s->data.data() + s->at, n);
  s->at += n;
  return static_cast<ssize_t>(n);
}

// A read error comes where it comes on one thread: the entries and dots of
// the whole lines before the failed read are written, and nothing of the
// line it cuts. With a handler that ends the scan by throwing, as the run's
// does, and with one that lets the scan end there as at the end of the file.
TEST(ThreadedScan, AReadErrorComesWhereItComesOnOneThread) {
  std::string file;
  for (int i = 0; i < 3000; ++i) file += "\\indexentry{k" + std::to_string(i % 7) + "}{" + std::to_string(i) + "}\n";
  file += "\\indexentry{k}{1 2}\n" + file;
  struct Result {
    Outcome outcome;
    bool thrown;
  };
  auto scan = [&](const ThreadLimits& limits, int failing, bool throws) {
    FailingSource source{file, 0, 0, failing};
    cookie_io_functions_t io{failing_read, nullptr, nullptr, nullptr};
    std::FILE* f = fopencookie(&source, "r", io);
    std::ostringstream err, transcript;
    Diagnostics diag(err);
    diag.set_transcript(&transcript);
    EntryStore store;
    StyleSettings style;
    InputContext ctx{style, false, diag, store, limits};
    ByteReader in(f, kFailingBlock);
    in.set_error_handler([throws] {
      if (throws) throw std::runtime_error("read failed");
    });
    bool thrown = false;
    try {
      scan_index_file(store.add_file_name("a.idx"), in, ctx);
    } catch (const std::runtime_error&) {
      thrown = true;
    }
    std::fclose(f);
    return Result{{transcript.str(), err.str(), "", describe(store), in.failed() ? "failed" : ""}, thrown};
  };
  ASSERT_GT(file.size(), 129000u);  // more than 129 reads
  for (int failing : {1, 2, 40, 81, 129}) {
    for (bool throws : {true, false}) {
      SCOPED_TRACE("read " + std::to_string(failing) + " fails" + (throws ? ", the handler throws" : ""));
      Result want = scan(one_thread(), failing, throws);
      EXPECT_EQ(want.thrown, throws);
      for (size_t window : {kFailingBlock, size_t{2500}, size_t{64000}}) {
        Result got = scan(parted(3, 300, window), failing, throws);
        EXPECT_EQ(got.thrown, want.thrown) << "windows of " << window;
        EXPECT_TRUE(same(got.outcome, want.outcome)) << "windows of " << window;
      }
    }
  }
}

}  // namespace
}  // namespace idxsort
