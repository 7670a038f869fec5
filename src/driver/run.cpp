#include "driver/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "driver/temporaries.h"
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
    diag_.set_verbose(cl_.verbose);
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

  // The files this run reads, as named in messages, for the clash check:
  // the index files, the style file, the log when it is read, and standard
  // input last when it is read and is a plain file.
  std::vector<CheckedFile> files_to_read(const std::string* log_name) const;

  const CommandLine& cl_;
  Diagnostics diag_;
  StyleSettings style_;
  EntryStore entries_;
  ScanCounts totals_;
  int64_t file_count_ = 0;
  bool banner_pending_ = true;
  bool read_stdin_;
  bool start_page_wanted_;
  std::string start_page_text_;  // the -p value, or the digits found in the log

  std::string output_name_;
  std::unique_ptr<OutputFile> output_;
  std::string transcript_name_;
  std::unique_ptr<OutputFile> transcript_file_;
  std::ostream* transcript_ = nullptr;
};

std::vector<CheckedFile> Run::files_to_read(const std::string* log_name) const {
  std::vector<CheckedFile> files;
  for (const auto& name : cl_.resolved_names) files.push_back({name});
  if (cl_.style_given) files.push_back({cl_.style_name});
  if (log_name) files.push_back({*log_name});
  struct stat st;
  if (read_stdin_ && fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) files.push_back({"stdin", true});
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
  UniqueFile stream;
  IndexName first = open_index_file(cl_.file_names[0], stream);
  std::string output = cl_.output_name.value_or(first.base_name + ".ind");
  std::string transcript = cl_.transcript_name.value_or(first.base_name + ".ilg");
  std::string log_name = first.base_name + ".log";
  std::vector<CheckedFile> reads = files_to_read(cl_.log_wanted ? &log_name : nullptr);

  check_no_clash(output, reads);
  check_no_clash(output, {{transcript}});
  check_no_clash(transcript, reads);

  open_output(output);
  open_transcript(transcript);
  if (cl_.log_wanted) read_log(log_name);

  write_banner();
  read_style_file();
  scan(first.input_name, stream.get());
  for (size_t i = 1; i < cl_.file_names.size(); ++i) {
    IndexName next = open_index_file(cl_.file_names[i], stream);
    scan(next.input_name, stream.get());
  }
}

void Run::read_log(const std::string& log_name) {
  UniqueFile log = open_for_reading(log_name);
  if (!log) fatal_error(format_message("Source log file %s not found\n", {log_name}));
  std::string content;
  std::vector<char> block(1 << 16);
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), log.get())) > 0) content.append(block.data(), n);
  if (std::ferror(log.get())) read_failed(log_name);
  if (auto page = find_log_page(content)) {
    start_page_text_ = *page;
  } else {
    diag_.transcript_only(format_message("Couldn't find any page number in %s...ignored\n", {log_name}));
    start_page_wanted_ = false;
  }
}

// Standard input is read after the named files, or alone; output and
// transcript go to the named files, or to standard output and error.
void Run::open_outputs_for_stdin() {
  bool output_named = output_ || cl_.output_name;
  bool transcript_named = transcript_ || cl_.transcript_name;
  if (!output_ && cl_.output_name) {
    check_no_clash(*cl_.output_name, files_to_read(nullptr));
    if (!transcript_ && cl_.transcript_name) check_no_clash(*cl_.output_name, {{*cl_.transcript_name}});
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
  if (cl_.style_given) {
    UniqueFile stream = open_for_reading(cl_.style_name);
    if (!stream) read_failed(cl_.style_name);
    ByteReader in(stream.get());
    in.set_error_handler([this] { read_failed(cl_.style_name); });
    idxsort::read_style_file(cl_.style_name, in, style_, diag_);
  }
  // The settings are complete: the rules that follow language ordering by
  // default are settled before any index file is read.
  resolve_language_switches(style_, orders_by_language(style_, cl_.language_ordering));
}

void Run::scan(const std::string& input_name, std::FILE* stream) {
  const std::string* name = entries_.add_file_name(input_name);
  InputContext ctx{style_, cl_.compress_blanks, diag_, entries_};
  ByteReader in(stream);
  in.set_error_handler([&input_name] { read_failed(input_name); });
  ScanCounts counts = scan_index_file(name, in, ctx);
  totals_.read += counts.read;
  totals_.rejected += counts.rejected;
  ++file_count_;
}

void Run::execute() {
  if (!cl_.file_names.empty()) open_first_file();
  if (read_stdin_) {
    // With standard input alone there is no log to read the start page from.
    if (cl_.file_names.empty() && cl_.log_wanted) start_page_wanted_ = false;
    open_outputs_for_stdin();
    write_banner();
    if (cl_.file_names.empty()) read_style_file();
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
  // Nor may it claim a transcript that could not be written.
  if (transcript_file_ && !transcript_file_->flush())
    fatal_error(format_message("Error writing transcript file %s.\n", {transcript_name_}));
  diag_.announce(format_message("Transcript written in %s.\n", {transcript_name_}));
  finish_output();
}

void Run::write_output() {
  // Ordered by language when asked for on the command line or by the style
  // file's locale.
  std::unique_ptr<LanguageOrder> language;
  if (orders_by_language(style_, cl_.language_ordering))
    language = std::make_unique<LanguageOrder>(
        locale_identifier(style_.sort_locale, [](const char* name) { return std::getenv(name); }));
  EntryOrdering ordering(style_, cl_.letter_ordering, diag_, language.get());
  SortedEntries entry_array = sort_entries(entries_, ordering, diag_);
  std::string start_page;
  if (start_page_wanted_) start_page = start_page_number(cl_.start_page_mode, start_page_text_);
  OutputContext ctx{style_,       cl_.implicit_ranges,
                    diag_,        output_->stream(),
                    output_name_, start_page_wanted_ ? &start_page : nullptr,
                    &entries_,    language.get()};
  write_index(entry_array, ctx);
  // The transcript must never claim an index that was not written.
  if (!output_->flush()) fatal_error(format_message("Error writing output file %s.\n", {output_name_}));
}

// Closes both files and, the run having ended well, puts them in place:
// the output first, then the transcript. When the transcript cannot be put
// in place the output is put back as it was, so a failed run changes
// neither. Interruptions wait until both names are settled.
void Run::finish_output() {
  bool written = output_->close();
  bool logged = !transcript_file_ || transcript_file_->close();
  if (!written) fatal_error(format_message("Error writing output file %s.\n", {output_name_}));
  if (!logged) fatal_error(format_message("Error writing transcript file %s.\n", {transcript_name_}));
  SignalHold hold;
  if (!output_->commit()) fatal_error(format_message("Error writing output file %s.\n", {output_name_}));
  if (transcript_file_ && !transcript_file_->commit()) {
    output_->roll_back();
    fatal_error(format_message("Error writing transcript file %s.\n", {transcript_name_}));
  }
  output_->keep();
  if (transcript_file_) transcript_file_->keep();
}

// A standard descriptor closed at start is opened on /dev/null, so that no
// file the run opens takes its number. It is opened for reading only: an
// index to be written to a standard output that was closed fails to be
// written, as it should.
void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", O_RDONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace

int run_idxsort(int argc, char** argv) {
  open_closed_standard_descriptors();
  // A closed pipe shows as a failed write; a signal ends the run, but not
  // before its temporaries are removed.
  install_interruption_handlers();
  std::ios::sync_with_stdio(false);
  // --help and --version stop the run before any file is looked at.
  if (auto text = information_request(argc, argv)) {
    std::fwrite(text->data(), 1, text->size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  std::string program_name = program_name_of(argc > 0 ? argv[0] : nullptr);
  try {
    CommandLine cl = parse_command_line(argc, argv);
    Run run(cl);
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
