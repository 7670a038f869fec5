// The command line: options, index file names, and the checks that are made
// while it is read (unknown option, too many files, a file not found).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace idxsort {

constexpr size_t kMaxIndexFiles = 144;

// How the start page of the index is chosen (-p).
enum class StartPageMode : int { kGiven = -1, kAny = 0, kOdd = 1, kEven = 2 };

// What the command line says: names, flags and values. Nothing in it is
// open; the run opens and reads the files.
struct CommandLine {
  std::string program_name;  // the program path after its last '/'

  bool verbose = true;             // -q clears
  bool letter_ordering = false;    // -l
  bool language_ordering = false;  // -L
  bool compress_blanks = false;    // -c
  bool implicit_ranges = true;     // -r clears
  bool read_stdin = false;         // -i
  // --strict: exit status 2, and each message of the three families on
  // standard error, when the run reported any.
  bool strict = false;

  bool start_page_wanted = false;  // -p
  StartPageMode start_page_mode = StartPageMode::kGiven;
  std::string start_page_text;  // the -p value
  bool log_wanted = false;      // -p even, odd or any: the log must be read

  std::optional<std::string> output_name;      // -o
  std::optional<std::string> transcript_name;  // -t

  // -s: the path the style file was found under; it is read by the run.
  bool style_given = false;
  std::string style_name;

  // Index file names as written, and the names they resolved to.
  std::vector<std::string> file_names;
  std::vector<std::string> resolved_names;
};

// Reads the whole command line. Every fault is fatal (FatalError).
CommandLine parse_command_line(int argc, char** argv);

// What --help or --version asks to be written to standard output, when
// one of them stands among the arguments before a lone "-" or "--" (the
// first of them decides); nothing otherwise. No argument is checked and no file is
// touched: a run that asks for help or the version does nothing else.
std::optional<std::string> information_request(int argc, char** argv);

// The text of --help for `program_name`: the usage line, one line for each
// option, and where the manual page is.
std::string help_text(const std::string& program_name);

// The text of --version: "idxsort " and the version of the build.
std::string version_text();

// The program's path after its last '/'.
std::string program_name_of(const char* path);

// The usage line for `program_name`.
std::string usage_line(const std::string& program_name);

}  // namespace idxsort
