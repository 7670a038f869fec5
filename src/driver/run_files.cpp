/*
 * Takes a run's files from their names to their final place. The names come first, then the check
 * against the files read, and only then are the outputs created, so a clash ends the run before
 * anything is opened for writing. RunOutputs owns both streams from creation to commit; a fatal
 * error on the way destroys them, which removes temporaries not yet committed.
 */
#include "driver/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/byte_reader.h"
#include "base/diagnostics.h"
#include "base/message_format.h"
#include "driver/commit.h"
#include "driver/start_page.h"
#include "driver/temporaries.h"

namespace idxsort {

namespace {

// The files a run reads, as named in messages, in the order of the check.
std::vector<CheckedFile> files_to_read(const CommandLine& cl, const std::optional<std::string>& log, bool read_stdin) {
  std::vector<CheckedFile> files;
  for (const auto& name : cl.resolved_names) files.push_back({name});
  if (cl.style_given) files.push_back({cl.style_name});
  if (log) files.push_back({*log});
  struct stat st;
  // Standard input counts only when it is a regular file, since a pipe or a terminal has no
  // contents that an output could replace.
  if (read_stdin && fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) files.push_back({"stdin", true});
  return files;
}

}  // namespace

RunFiles name_run_files(const CommandLine& cl, const IndexName* first) {
  if (!first) return {cl.output_name, cl.transcript_name, std::nullopt};
  const std::string& base = first->base_name;
  // Each name falls back on its own: base "book" with only -o x.ind gives x.ind and book.ilg.
  RunFiles files{cl.output_name.value_or(base + ".ind"), cl.transcript_name.value_or(base + ".ilg"), std::nullopt};
  if (cl.log_wanted) files.log = base + ".log";
  return files;
}

void check_run_files(const CommandLine& cl, const RunFiles& files, bool read_stdin) {
  std::vector<CheckedFile> reads = files_to_read(cl, files.log, read_stdin);
  // An absent name means a standard stream, which has no path to compare.
  if (files.output) {
    check_no_clash(*files.output, reads);
    if (files.transcript) check_no_clash(*files.output, {{*files.transcript}});
  }
  if (files.transcript) check_no_clash(*files.transcript, reads);
}

RunOutputs create_run_outputs(const RunFiles& files) {
  RunOutputs out;
  out.output_name = files.output.value_or("stdout");
  out.output = files.output ? OutputFile::create(*files.output) : OutputFile::standard_output();
  if (!out.output) fatal_error(format_message("Can't create output file %s.\n", {out.output_name}));
  out.transcript_name = files.transcript.value_or("stderr");
  if (files.transcript) {
    out.transcript = OutputFile::create(*files.transcript);
    // The output already exists as an object here; the exception destroys `out` and so drops its
    // temporary.
    if (!out.transcript) fatal_error(format_message("Can't create transcript file %s.\n", {out.transcript_name}));
  }
  return out;
}

void commit_run_outputs(RunOutputs& out) {
  auto output_failed = [&] { fatal_error(format_message("Error writing output file %s.\n", {out.output_name})); };
  auto transcript_failed = [&] {
    fatal_error(format_message("Error writing transcript file %s.\n", {out.transcript_name}));
  };
  bool written = out.output->close();
  // Both files are closed before either result is looked at, because commit() requires a
  // successful close() of each. When both fail, the output is the one reported.
  bool logged = !out.transcript || out.transcript->close();
  if (!written) output_failed();
  if (!logged) transcript_failed();
  commit_outputs(*out.output, out.output_name, out.transcript.get(), out.transcript_name);
}

std::optional<std::string> read_log_page(const std::string& log_name) {
  UniqueFile log = open_for_reading(log_name);
  if (!log) fatal_error(format_message("Source log file %s not found\n", {log_name}));
  // Read as text like every other input: line ends and a byte-order mark
  // are not part of it.
  ByteReader in(log.get());
  in.set_error_handler([&log_name] { fatal_error(format_message("Error reading %s.\n", {log_name})); });
  std::string content;
  // `c` stays an int until it has been compared with kEof. The whole log is collected because
  // find_log_page searches it from the end.
  for (int c; (c = in.get()) != ByteReader::kEof;) content += static_cast<char>(c);
  return find_log_page(content);
}

}  // namespace idxsort
