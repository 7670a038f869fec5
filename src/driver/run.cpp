#include "driver/run.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "base/mapped_file.h"
#include "base/message_format.h"
#include "base/parallel.h"
#include "base/thread_limits.h"
#include "driver/command_line.h"
#include "driver/file_names.h"
#include "driver/run_files.h"
#include "driver/start_page.h"
#include "driver/threads.h"
#include "input/entry_store.h"
#include "input/scanner.h"
#include "language/language_order.h"
#include "language/locale_choice.h"
#include "output/index_writer.h"
#include "sort/ordering.h"
#include "sort/quicksort.h"
#include "style/language_switches.h"
#include "style/settings.h"
#include "style/style_reader.h"

namespace idxsort {

namespace {

[[noreturn]] void read_failed(const std::string& name) { fatal_error(format_message("Error reading %s.\n", {name})); }

// Everything one run owns: settings, streams, counters and the entries. The
// command line is only read; what the run learns on the way (the start
// page found in the log, whether standard input is read) is kept here.
class Run {
 public:
  explicit Run(const CommandLine& cl)
      : cl_(cl),
        diag_(std::cerr),
        read_stdin_(cl.read_stdin || cl.file_names.empty()),
        start_page_wanted_(cl.start_page_wanted),
        start_page_text_(cl.start_page_text) {
    threads_.threads = run_threads(usable_cores(), std::getenv(kThreadsVariable));
    diag_.set_verbose(cl_.verbose);
    if (cl_.strict) diag_.keep_message_lines();
  }

  // The run, step by step, and its exit status; a fatal error ends it by
  // throwing FatalError.
  int execute() {
    open_files();
    read_style();
    read_index_files();
    if (totals_.accepted() > 0) {
      SortedEntries sorted = sort();
      write(sorted);
    } else {
      diag_.announce(format_message("Nothing written in %s.\n", {out_.output_name}));
    }
    commit();
    return report_strictly();
  }

 private:
  // Files: the first index file opened, the names the run writes derived,
  // no clash among them, the output and transcript created, the log read.
  void open_files();
  // Style: the banner, then the style file, when one was named.
  void read_style();
  // Read: every named index file in order, then standard input when read.
  void read_index_files();
  // Sort: the language order chosen and named, the entries sorted, counted.
  SortedEntries sort();
  // Write: the formatted index, flushed and checked before it is claimed.
  void write(const SortedEntries& sorted);
  // Commit: the transcript checked and claimed, both files put in place.
  void commit();
  // Strict: under --strict, status 2 and the messages listed on standard
  // error when there were any; status 0 otherwise.
  int report_strictly();

  void read_log(const std::string& log_name);

  void scan(const std::string& input_name, std::FILE* stream);
  void write_banner();

  const CommandLine& cl_;
  Diagnostics diag_;
  StyleSettings style_;
  // The threads of the run, and how each stage shares out its work.
  ThreadLimits threads_;
  EntryStore entries_;
  ScanCounts totals_;
  int64_t file_count_ = 0;
  bool read_stdin_;
  bool start_page_wanted_;
  std::string start_page_text_;  // the -p value, or the digits found in the log

  UniqueFile first_stream_;  // the first named index file, open until it is read
  IndexName first_name_;
  // The order by language when asked for; it also groups the written index.
  std::unique_ptr<LanguageOrder> language_;

  RunOutputs out_;
};

void Run::open_files() {
  if (!cl_.file_names.empty()) first_name_ = open_index_file(cl_.file_names[0], first_stream_);
  // With standard input alone there is no log to read the start page from.
  if (cl_.file_names.empty() && cl_.log_wanted) start_page_wanted_ = false;
  RunFiles files = name_run_files(cl_, first_stream_ ? &first_name_ : nullptr);
  check_run_files(cl_, files, read_stdin_);
  out_ = create_run_outputs(files);
  diag_.set_transcript(out_.transcript ? &out_.transcript->stream() : &std::cerr);
  if (files.log) read_log(*files.log);
}

void Run::read_log(const std::string& log_name) {
  if (auto page = read_log_page(log_name)) {
    start_page_text_ = *page;
  } else {
    diag_.transcript_only(format_message("Couldn't find any page number in %s...ignored\n", {log_name}));
    start_page_wanted_ = false;
  }
}

void Run::write_banner() {
  diag_.announce(format_message("This is %s, ", {cl_.program_name}));
  diag_.announce(format_message("%s.\n", {"portable version 2.3 [16-Jan-88]"}));
}

void Run::read_style() {
  write_banner();
  if (cl_.style_given) {
    UniqueFile stream = open_for_reading(cl_.style_name);
    if (!stream) read_failed(cl_.style_name);
    ByteReader in(stream.get());
    in.set_error_handler([this] { read_failed(cl_.style_name); });
    read_style_file(cl_.style_name, in, style_, diag_);
  }
  // The settings are complete: the rules that follow language ordering by
  // default are settled before any index file is read.
  resolve_language_switches(style_, orders_by_language(style_, cl_.language_ordering));
}

void Run::read_index_files() {
  if (first_stream_) {
    scan(first_name_.input_name, first_stream_.get());
    first_stream_.reset();
  }
  UniqueFile stream;
  for (size_t i = 1; i < cl_.file_names.size(); ++i) {
    IndexName next = open_index_file(cl_.file_names[i], stream);
    scan(next.input_name, stream.get());
  }
  if (read_stdin_) scan("stdin", stdin);
  if (file_count_ >= 2)
    diag_.announce(format_message("Overall %d files read (%d entries accepted, %d rejected).\n",
                                  {file_count_, totals_.accepted(), totals_.rejected}));
}

void Run::scan(const std::string& input_name, std::FILE* stream) {
  const std::string* name = entries_.add_file_name(input_name);
  InputContext ctx{style_, cl_.compress_blanks, diag_, entries_, threads_};
  // A file is read through a mapping of it, where the system can map it;
  // the standard input, which may be a pipe, always by reading.
  std::unique_ptr<MappedFile> mapped = stream != stdin ? MappedFile::map(fileno(stream)) : nullptr;
  ByteReader in = mapped ? ByteReader(*mapped) : ByteReader(stream);
  in.set_error_handler([&input_name] { read_failed(input_name); });
  ScanCounts counts = scan_index_file(name, in, ctx);
  if (mapped && mapped->failed()) read_failed(input_name);
  totals_.read += counts.read;
  totals_.rejected += counts.rejected;
  ++file_count_;
}

SortedEntries Run::sort() {
  // Ordered by language when asked for on the command line or by the style
  // file's locale.
  if (orders_by_language(style_, cl_.language_ordering))
    language_ = std::make_unique<LanguageOrder>(
        locale_identifier(style_.sort_locale, [](const char* name) { return std::getenv(name); }));
  if (language_) diag_.announce(format_message("Ordering by language: %s.\n", {language_->valid_locale()}));
  EntryOrdering ordering(style_, cl_.letter_ordering, diag_, language_.get(), threads_);
  return sort_entries(entries_, ordering, diag_);
}

void Run::write(const SortedEntries& sorted) {
  std::string start_page;
  if (start_page_wanted_) start_page = start_page_number(cl_.start_page_mode, start_page_text_);
  OutputContext ctx{style_,
                    cl_.implicit_ranges,
                    diag_,
                    out_.output->stream(),
                    out_.output_name,
                    start_page_wanted_ ? &start_page : nullptr,
                    &entries_,
                    language_.get(),
                    sorted.shown_keys(),
                    sorted.key_groups(),
                    threads_};
  write_index(sorted, ctx);
  // The transcript must never claim an index that was not written.
  if (!out_.output->flush()) fatal_error(format_message("Error writing output file %s.\n", {out_.output_name}));
  diag_.announce(format_message("Output written in %s.\n", {out_.output_name}));
}

void Run::commit() {
  // Nor does the transcript claim itself when it could not be written.
  if (out_.transcript && !out_.transcript->flush())
    fatal_error(format_message("Error writing transcript file %s.\n", {out_.transcript_name}));
  diag_.announce(format_message("Transcript written in %s.\n", {out_.transcript_name}));
  commit_run_outputs(out_);
}

// The files are in place already: a failed write of the list changes
// nothing, and the status stays.
int Run::report_strictly() {
  const std::string& lines = diag_.message_lines();
  if (lines.empty()) return 0;
  std::cerr.write(lines.data(), static_cast<std::streamsize>(lines.size()));
  std::cerr.flush();
  return 2;
}

}  // namespace

int run_index(const CommandLine& cl) {
  Run run(cl);
  return run.execute();
}

}  // namespace idxsort
