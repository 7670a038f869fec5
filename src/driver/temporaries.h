// The temporary files of a run, removed when the run is interrupted.
//
// A file being written is registered here while it is a temporary. When
// SIGINT, SIGTERM, SIGHUP or SIGPIPE arrives, the handler removes every
// registered file (an unlink of a path built beforehand, which is safe in a
// signal handler), restores the signal's default action and raises it
// again, so the program ends the way the signal would have ended it. The
// SIGPIPE of a write to a closed pipe is the exception: that write fails
// instead, and the run reports it like any failed write.
#pragma once

#include <csignal>
#include <string>

namespace idxsort {

// Installs the handlers, except for a signal the program was started with
// ignored (a run in the background keeps ignoring it; a SIGPIPE ignored at
// start leaves every write to a closed pipe failing, as it should).
void install_interruption_handlers();

// Registers `path` for removal on interruption; returns its slot, or -1 when
// every slot is taken (then the file is only removed by its owner).
int register_temporary(const std::string& path);

// Creates a new file (exclusively, mode 0600) from `path`, whose last six
// characters are "XXXXXX" and become the file's random part, and registers
// it; returns its descriptor and slot, or -1 (nothing created). The
// interrupting signals are held back from the creation to the registration,
// so an interruption at any moment removes the file, and only a file this
// run created.
int create_temporary(std::string& path, int& slot);
// Forgets the file of `slot` (renamed into place or already removed).
void forget_temporary(int slot);

// Holds the interrupting signals back while files are renamed into place,
// so that an interruption never leaves one output new and the other old. A
// signal that arrives meanwhile is delivered when the holder ends.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace idxsort
