#include "driver/run.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "base/message_format.h"
#include "driver/command_line.h"
#include "driver/file_names.h"
#include "driver/output_file.h"
#include "driver/start_page.h"
#include "input/entry_store.h"
#include "input/scanner.h"
#include "language/language_order.h"
#include "language/locale_choice.h"
#include "output/index_writer.h"
#include "sort/ordering.h"
#include "sort/quicksort.h"
#include "style/settings.h"
#include "style/style_reader.h"

namespace idxsort {

namespace {

// Everything one run owns: settings, streams, counters and the entries.
class Run {
 public:
  explicit Run(CommandLine cl) : cl_(std::move(cl)), diag_(std::cerr) { diag_.set_verbose(cl_.verbose); }
  ~Run() {
    if (cl_.style_stream) std::fclose(cl_.style_stream);
  }

  void execute();

 private:
  void open_first_file();
  void open_outputs_for_stdin();
  void open_output(const std::string& name);
  void open_transcript(const std::string& name);
  void read_log(const std::string& log_name);
  void read_style_file();
  void scan(const std::string& input_name, std::FILE* stream);
  void write_banner();
  void write_output();
  void finish_output();

  // The files this run reads, as named in messages, for the clash check.
  std::vector<std::string> files_to_read(const std::string* log_name) const;

  CommandLine cl_;
  Diagnostics diag_;
  StyleSettings style_;
  EntryStore entries_;
  ScanCounts totals_;
  int64_t file_count_ = 0;
  bool banner_pending_ = true;

  std::string output_name_;
  std::unique_ptr<OutputFile> output_;
  std::string transcript_name_;
  std::unique_ptr<OutputFile> transcript_file_;
  std::ostream* transcript_ = nullptr;
};

std::vector<std::string> Run::files_to_read(const std::string* log_name) const {
  std::vector<std::string> files = cl_.resolved_names;
  if (cl_.style_stream) files.push_back(cl_.style_name);
  if (log_name) files.push_back(*log_name);
  return files;
}

void Run::open_output(const std::string& name) {
  output_name_ = name;
  output_ = OutputFile::create(name);
  if (!output_) fatal_error(format_message("Can't create output file %s.\n", {name}));
}

void Run::open_transcript(const std::string& name) {
  transcript_name_ = name;
  transcript_file_ = OutputFile::create(name);
  if (!transcript_file_) fatal_error(format_message("Can't create transcript file %s.\n", {name}));
  transcript_ = &transcript_file_->stream();
  diag_.set_transcript(transcript_);
}

// Opens the first index file and, from its name, the output, the
// transcript and the log; nothing is created before every clash is ruled
// out.
void Run::open_first_file() {
  std::FILE* stream = nullptr;
  IndexName first = open_index_file(cl_.file_names[0], stream);
  std::string output = cl_.output_name.value_or(first.base_name + ".ind");
  std::string transcript = cl_.transcript_name.value_or(first.base_name + ".ilg");
  std::string log_name = first.base_name + ".log";
  std::vector<std::string> reads = files_to_read(cl_.log_wanted ? &log_name : nullptr);

  check_no_clash(output, reads);
  check_no_clash(output, {transcript});
  check_no_clash(transcript, reads);

  open_output(output);
  open_transcript(transcript);
  if (cl_.log_wanted) read_log(log_name);

  write_banner();
  read_style_file();
  scan(first.input_name, stream);
  for (size_t i = 1; i < cl_.file_names.size(); ++i) {
    IndexName next = open_index_file(cl_.file_names[i], stream);
    scan(next.input_name, stream);
  }
}

void Run::read_log(const std::string& log_name) {
  std::FILE* log = open_for_reading(log_name);
  if (!log) fatal_error(format_message("Source log file %s not found\n", {log_name}));
  std::string content;
  char block[1 << 16];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, log)) > 0) content.append(block, n);
  std::fclose(log);
  if (auto page = find_log_page(content)) {
    cl_.start_page_text = *page;
  } else {
    diag_.transcript_only(format_message("Couldn't find any page number in %s...ignored\n", {log_name}));
    cl_.start_page_wanted = false;
  }
}

// Standard input is read after the named files, or alone; output and
// transcript go to the named files, or to standard output and error.
void Run::open_outputs_for_stdin() {
  bool output_named = output_ || cl_.output_name;
  bool transcript_named = transcript_ || cl_.transcript_name;
  if (!output_ && cl_.output_name) {
    std::vector<std::string> reads = files_to_read(nullptr);
    check_no_clash(*cl_.output_name, reads);
    if (!transcript_ && cl_.transcript_name) check_no_clash(*cl_.output_name, {*cl_.transcript_name});
  }
  if (!transcript_ && cl_.transcript_name) check_no_clash(*cl_.transcript_name, files_to_read(nullptr));
  if (!output_named) {
    output_name_ = "stdout";
    output_ = OutputFile::standard_output();
  } else if (!output_) {
    open_output(*cl_.output_name);
  }
  if (!transcript_named) {
    transcript_name_ = "stderr";
    transcript_ = &std::cerr;
    diag_.set_transcript(transcript_);
  } else if (!transcript_) {
    open_transcript(*cl_.transcript_name);
  }
}

void Run::write_banner() {
  if (!banner_pending_) return;
  diag_.announce(format_message("This is %s, ", {cl_.program_name}));
  diag_.announce(format_message("%s.\n", {"portable version 2.3 [16-Jan-88]"}));
  banner_pending_ = false;
}

void Run::read_style_file() {
  if (!cl_.style_stream) return;
  ByteReader in(cl_.style_stream);
  idxsort::read_style_file(cl_.style_name, in, style_, diag_);
  std::fclose(cl_.style_stream);
  cl_.style_stream = nullptr;
}

void Run::scan(const std::string& input_name, std::FILE* stream) {
  const std::string* name = entries_.add_file_name(input_name);
  InputContext ctx{style_, cl_.compress_blanks, diag_, entries_};
  ByteReader in(stream);
  ScanCounts counts = scan_index_file(name, in, ctx);
  if (stream != stdin) std::fclose(stream);
  totals_.read += counts.read;
  totals_.rejected += counts.rejected;
  ++file_count_;
}

void Run::execute() {
  bool style_given = cl_.style_stream != nullptr;
  if (cl_.file_names.empty()) cl_.read_stdin = true;
  if (!cl_.file_names.empty()) open_first_file();
  if (cl_.read_stdin) {
    // With standard input alone there is no log to read the start page from.
    if (cl_.file_names.empty() && cl_.log_wanted) cl_.start_page_wanted = false;
    open_outputs_for_stdin();
    write_banner();
    if (cl_.file_names.empty() && style_given) read_style_file();
    scan("stdin", stdin);
  }
  if (file_count_ >= 2)
    diag_.announce(format_message("Overall %d files read (%d entries accepted, %d rejected).\n",
                                  {file_count_, totals_.accepted(), totals_.rejected}));

  if (totals_.accepted() <= 0) {
    diag_.announce(format_message("Nothing written in %s.\n", {output_name_}));
  } else {
    write_output();
    diag_.announce(format_message("Output written in %s.\n", {output_name_}));
  }
  diag_.announce(format_message("Transcript written in %s.\n", {transcript_name_}));
  finish_output();
}

void Run::write_output() {
  // Ordered by language when asked for on the command line or by the style
  // file's locale.
  std::unique_ptr<LanguageOrder> language;
  if (cl_.language_ordering || !style_.sort_locale.empty())
    language = std::make_unique<LanguageOrder>(
        locale_identifier(style_.sort_locale, [](const char* name) { return std::getenv(name); }));
  EntryOrdering ordering(style_, cl_.letter_ordering, diag_, language.get());
  SortedEntries entry_array = sort_entries(entries_, ordering, diag_);
  std::string start_page;
  if (cl_.start_page_wanted) start_page = start_page_number(cl_.start_page_mode, cl_.start_page_text);
  OutputContext ctx{style_,       cl_.implicit_ranges,
                    diag_,        output_->stream(),
                    output_name_, cl_.start_page_wanted ? &start_page : nullptr,
                    &entries_,    language.get()};
  write_index(entry_array, ctx);
  // The transcript must never claim an index that was not written.
  if (!output_->flush()) fatal_error(format_message("Error writing output file %s.\n", {output_name_}));
}

void Run::finish_output() {
  bool written = output_->close();
  if (transcript_file_) transcript_file_->close();
  if (!written) fatal_error(format_message("Error writing output file %s.\n", {output_name_}));
}

}  // namespace

int run_idxsort(int argc, char** argv) {
  // A closed pipe must show as a failed write, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  std::string program_name = program_name_of(argc > 0 ? argv[0] : nullptr);
  try {
    Run run(parse_command_line(argc, argv));
    run.execute();
    std::cerr.flush();
    return 0;
  } catch (const FatalError& e) {
    std::cerr << e.what() << usage_line(program_name);
  } catch (const std::bad_alloc&) {
    std::cerr << "Not enough core...abort.\n" << usage_line(program_name);
  }
  std::cerr.flush();
  return 1;
}

}  // namespace idxsort
