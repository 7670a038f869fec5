// The files of a run: the names it writes, derived from the first index
// file or given on the command line; the check that none of them is a file
// the run reads; the output and the transcript created and, at the end,
// put in place; and the start page read from the typesetter's log.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/file_names.h"
#include "driver/output_file.h"

namespace idxsort {

// The files a run writes, and the log it reads. No output name means
// standard output, no transcript name standard error, no log name no log.
struct RunFiles {
  std::optional<std::string> output;
  std::optional<std::string> transcript;
  std::optional<std::string> log;
};

// The names of a run's files: from `first`, the first named index file, or
// (null: standard input alone) only those given with -o and -t.
RunFiles name_run_files(const CommandLine& cl, const IndexName* first);

// Fatal "Output file %s would overwrite %s.\n" at the first clash: the
// output against the files read, then against the transcript, then the
// transcript against the files read. The files read are the index files,
// the style file, the log, and standard input last when `read_stdin` and it
// is a plain file.
void check_run_files(const CommandLine& cl, const RunFiles& files, bool read_stdin);

// The two files a run writes, open, under their names in messages.
struct RunOutputs {
  std::string output_name;  // "stdout" for standard output
  std::unique_ptr<OutputFile> output;
  std::string transcript_name;             // "stderr" for standard error
  std::unique_ptr<OutputFile> transcript;  // null for standard error
};

// Creates the output and the transcript of `files`, each when named;
// fatal "Can't create output file %s.\n" or "Can't create transcript file
// %s.\n".
RunOutputs create_run_outputs(const RunFiles& files);

// Closes both files and, the run having ended well, puts them in place:
// the output first, then the transcript. When the transcript cannot be put
// in place the output is put back as it was, so a failed run changes
// neither. Interruptions wait until both names are settled. Fatal "Error
// writing output file %s.\n" or "Error writing transcript file %s.\n".
// REQUIRES: the transcript has been flushed and checked.
void commit_run_outputs(RunOutputs& outputs);

// The page after which the index starts, as the last page marker of the
// log `log_name` gives it; nothing when the log holds none. Fatal when the
// log cannot be opened or read.
std::optional<std::string> read_log_page(const std::string& log_name);

}  // namespace idxsort
