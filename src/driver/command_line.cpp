#include "driver/command_line.h"

#include "base/diagnostics.h"
#include "base/message_format.h"
#include "driver/file_names.h"

namespace idxsort {

std::string usage_line(const std::string& program_name) {
  return format_message("Usage: %s [-ilqrc] [-s sty] [-o ind] [-t log] [-p no] [idx0 idx1 ...]\n", {program_name});
}

std::string program_name_of(const char* path) {
  std::string name = path ? path : "";
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

namespace {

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

}  // namespace

CommandLine parse_command_line(int argc, char** argv) {
  CommandLine cl;
  cl.program_name = program_name_of(argc > 0 ? argv[0] : nullptr);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.empty() || arg[0] != '-') {
      if (cl.file_names.size() == kMaxIndexFiles)
        fatal_error(format_message("Too many input files (max %d).\n", {static_cast<int>(kMaxIndexFiles)}));
      cl.resolved_names.push_back(check_index_name(arg));
      cl.file_names.push_back(arg);
      continue;
    }
    if (arg == "-") break;  // a lone "-" ends the command line
    for (size_t k = 1; k < arg.size(); ++k) {
      char option = arg[k];
      // Options with a value take the whole next argument, whatever it is.
      auto value = [&]() -> std::string {
        if (i + 1 >= argc) fatal_error(format_message("Missing value for option -%c.\n", {option}));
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
          std::string name = value();
          if (cl.style_stream) std::fclose(cl.style_stream);
          cl.style_stream = open_style_file(name, cl.style_name);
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
