/*
 * Turns the arguments into a CommandLine in one pass from left to right, and answers help and
 * version requests in a separate pass that changes nothing. Index names and style files are looked
 * up as they are met, so the first fault in argument order is the one reported. Both passes must
 * agree on which letters take a value, since such a letter uses up a later argument.
 */
#include "driver/command_line.h"

#include <string_view>

#include "base/diagnostics.h"
#include "base/message_format.h"
#include "driver/file_names.h"

namespace idxsort {

std::string usage_line(const std::string& program_name) {
  return format_message("Usage: %s [-ilLqrc] [-s sty] [-o ind] [-t log] [-p no] [idx0 idx1 ...]\n", {program_name});
}

// A null path gives an empty name. For "/usr/bin/idxsort" the last slash is at 8, so the name
// starts at 9; a path without a slash is returned whole.
std::string program_name_of(const char* path) {
  std::string name = path ? path : "";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string help_text(const std::string& program_name) {
  return usage_line(program_name) +
         "  -c         compress blanks in keys\n"
         "  -i         read standard input too, after the named index files\n"
         "  -l         letter ordering: blanks are ignored when keys are compared\n"
         "  -L         language ordering: keys are compared by the rules of the locale\n"
         "  -q         quiet: only fatal errors go to standard error\n"
         "  -r         no implicit page ranges\n"
         "  -s sty     read the style file sty (searched along INDEXSTYLE when set)\n"
         "  -o ind     write the formatted index to ind\n"
         "  -t log     write the transcript to log\n"
         "  -p no      start at page no (odd, even, any: after the last page of the log)\n"
         "  --strict   exit status 2 after index errors, style errors or warnings, listed\n"
         "  --         end of the options: every later argument is an index file\n"
         "  --help     write this help and stop\n"
         "  --version  write the version and stop\n"
         "See the manual page idxsort(1) for style files, messages and more.\n";
}

std::string version_text() { return std::string("idxsort ") + IDXSORT_VERSION + "\n"; }

namespace {

// Options that take the next argument as their value.
bool takes_value(char option) { return option == 's' || option == 'o' || option == 't' || option == 'p'; }

// Must list the same letters as the valueless cases of the switch in parse_command_line. Were a
// flag x missing here, the walk of "-xo --help" would stop at x and take --help as a request,
// though the parse reads it as the value of -o.
bool is_flag(char option) {
  return option == 'c' || option == 'i' || option == 'l' || option == 'L' || option == 'q' || option == 'r';
}

// A value other than the three words, such as 12, is only stored as text; it is not checked as a
// number here.
void set_start_page(CommandLine& cl, const std::string& value) {
  cl.start_page_wanted = true;
  cl.start_page_text = value;
  if (value == "even" || value == "odd" || value == "any") {
    cl.start_page_mode = value == "even"  ? StartPageMode::kEven
                         : value == "odd" ? StartPageMode::kOdd
                                          : StartPageMode::kAny;
    cl.log_wanted = true;
  }
}

// A name that is not an option: checked at once, kept as written.
void add_index_file(CommandLine& cl, const std::string& name) {
  // Tested before the name is added: the 144th name is accepted and the 145th is fatal.
  if (cl.file_names.size() == kMaxIndexFiles)
    fatal_error(format_message("Too many input files (max %d).\n", {static_cast<int>(kMaxIndexFiles)}));
  // Ends the run when no file is found, so both lists grow together and equal positions belong to
  // the same argument.
  cl.resolved_names.push_back(check_index_name(name));
  cl.file_names.push_back(name);
}

}  // namespace

std::optional<std::string> information_request(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help") return help_text(program_name_of(argv[0]));
    if (arg == "--version") return version_text();
    // Past either mark the parse reads no more options, so a later --help is no request.
    if (arg == "-" || arg == "--") break;
    if (arg.size() < 2 || arg[0] != '-') continue;
    // Values are skipped as the parse takes them; the group would be
    // refused at an unknown option, so the walk of the group ends there.
    for (char option : arg.substr(1)) {
      // Each value letter skips one argument: in "-so a --help" s skips a and o skips --help. For
      // "--strict" the second dash is neither kind of letter, so nothing is skipped.
      if (takes_value(option))
        ++i;
      else if (!is_flag(option))
        break;
    }
  }
  return std::nullopt;
}

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  cl.program_name = program_name_of(argc > 0 ? argv[0] : nullptr);
  bool options_ended = false;  // after "--" every argument is a file name
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // An empty argument counts as a file name, and testing for it first keeps arg[0] meaningful.
    // After "--" even a lone "-" is a name.
    if (options_ended || arg.empty() || arg[0] != '-') {
      add_index_file(cl, arg);
      continue;
    }
    if (arg == "-") break;  // a lone "-" ends the command line
    if (arg.starts_with("--")) {
      if (arg == "--")
        options_ended = true;
      else if (arg == "--strict")
        cl.strict = true;
      else
        fatal_error(format_message("Unknown option %s.\n", {arg}));
      continue;
    }
    for (size_t k = 1; k < arg.size(); ++k) {
      char option = arg[k];
      // Options with a value take the whole next argument, whatever it is.
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) fatal_error(format_message("Missing value for option -%c.\n", {option}));
        // Advances the outer loop's index, so the value is not read again as an argument. The
        // group then goes on: in "-sq a" s takes a, and q is still read as a flag.
        return argv[++i];
      };
      switch (option) {
        case 'c':
          cl.compress_blanks = true;
          break;
        case 'i':
          cl.read_stdin = true;
          break;
        case 'l':
          cl.letter_ordering = true;
          break;
        case 'L':
          cl.language_ordering = true;
          break;
        case 'q':
          cl.verbose = false;
          break;
        case 'r':
          cl.implicit_ranges = false;
          break;
        case 's': {
          // The returned stream is dropped and so closed at once; only the path in style_name is
          // kept.
          std::string name = value();
          // Found and checked now; the file is opened again when it is read.
          open_style_file(name, cl.style_name);
          cl.style_given = true;
          break;
        }
        case 'o':
          cl.output_name = value();
          break;
        case 't':
          cl.transcript_name = value();
          break;
        case 'p':
          set_start_page(cl, value());
          break;
        default:
          fatal_error(format_message("Unknown option -%c.\n", {option}));
      }
    }
  }
  return cl;
}

}  // namespace idxsort
