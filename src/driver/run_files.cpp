#include "driver/run_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/diagnostics.h"
#include "base/message_format.h"
#include "driver/start_page.h"

namespace idxsort {

namespace {

// The files a run reads, as named in messages, in the order of the check.
std::vector<CheckedFile> files_to_read(const CommandLine& cl, const std::optional<std::string>& log, bool read_stdin) {
  std::vector<CheckedFile> files;
  for (const auto& name : cl.resolved_names) files.push_back({name});
  if (cl.style_given) files.push_back({cl.style_name});
  if (log) files.push_back({*log});
  struct stat st;
  if (read_stdin && fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode)) files.push_back({"stdin", true});
  return files;
}

}  // namespace

RunFiles name_run_files(const CommandLine& cl, const IndexName* first) {
  if (!first) return {cl.output_name, cl.transcript_name, std::nullopt};
  const std::string& base = first->base_name;
  RunFiles files{cl.output_name.value_or(base + ".ind"), cl.transcript_name.value_or(base + ".ilg"), std::nullopt};
  if (cl.log_wanted) files.log = base + ".log";
  return files;
}

void check_run_files(const CommandLine& cl, const RunFiles& files, bool read_stdin) {
  std::vector<CheckedFile> reads = files_to_read(cl, files.log, read_stdin);
  if (files.output) {
    check_no_clash(*files.output, reads);
    if (files.transcript) check_no_clash(*files.output, {{*files.transcript}});
  }
  if (files.transcript) check_no_clash(*files.transcript, reads);
}

std::optional<std::string> read_log_page(const std::string& log_name) {
  UniqueFile log = open_for_reading(log_name);
  if (!log) fatal_error(format_message("Source log file %s not found\n", {log_name}));
  std::string content;
  std::vector<char> block(1 << 16);
  size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), log.get())) > 0) content.append(block.data(), n);
  if (std::ferror(log.get())) fatal_error(format_message("Error reading %s.\n", {log_name}));
  return find_log_page(content);
}

}  // namespace idxsort
