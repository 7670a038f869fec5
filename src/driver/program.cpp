#include "driver/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "base/diagnostics.h"
#include "driver/command_line.h"
#include "driver/run.h"
#include "driver/temporaries.h"

namespace idxsort {

namespace {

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
    int status = run_index(cl);
    std::cerr.flush();
    return status;
  } catch (const FatalError& e) {
    std::cerr << e.what() << usage_line(program_name);
  } catch (const std::bad_alloc&) {
    std::cerr << "Not enough core...abort.\n" << usage_line(program_name);
  }
  std::cerr.flush();
  return 1;
}

}  // namespace idxsort
