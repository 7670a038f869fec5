// A buffered output stream on a file descriptor that remembers whether any
// write failed, so that a full disk or a closed pipe is never reported as
// a written index.
//
// A file that is a regular file, or does not exist yet, is never written in
// place: the text goes to a new temporary file beside it, named
// ".NAME.XXXXXX" after the file it will replace (NAME is that file's last
// component, XXXXXX six random characters), and commit() renames it over
// the name once the whole run has ended well. The temporary is always a
// new file (created exclusively), so it is never one of the files being
// read. A symbolic link is followed and its target replaced, so the link
// stays. The temporary keeps the owner (where the run may give it) and the
// permission bits of the file it replaces; a new file gets 0666 less the
// umask. Until it is committed the temporary is registered for removal on
// interruption and removed when the OutputFile is destroyed, so a failed or
// interrupted run leaves the previous file as it was. A device or a FIFO
// is written directly, and so is an existing file whose folder takes no new
// file while the file itself may be written.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

namespace idxsort {

class OutputFile : public std::streambuf {
 public:
  // Opens the file that `path` is to become; null when it cannot be
  // created (or, existing, cannot be written).
  static std::unique_ptr<OutputFile> create(const std::string& path);
  // Writes to standard output (not closed at the end).
  static std::unique_ptr<OutputFile> standard_output();

  // Closes; a temporary that was not committed is removed.
  ~OutputFile() override;

  std::ostream& stream() { return stream_; }
  // Writes out the buffer; false when any write so far has failed.
  bool flush();
  // Flushes and closes; false when any write or the close failed.
  bool close();

  // True when the text goes to a temporary that commit() puts in place.
  bool writes_temporary() const { return !temporary_.empty(); }
  // The temporary's path (empty when the file is written directly).
  const std::string& temporary_path() const { return temporary_; }

  // REQUIRES: close() succeeded. Renames the temporary over the file it
  // replaces. Where the system can exchange two names, the previous file is
  // kept under the temporary's name until keep() or roll_back(). False when
  // the rename failed; the temporary is then removed and nothing changed.
  // A file written directly is committed already.
  bool commit();
  // After commit(): puts the previous file back, or removes the new one when
  // there was none before.
  void roll_back();
  // After commit(): the previous file is dropped for good.
  void keep();

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  enum class Undo { kNone, kExchangeBack, kRemove };

  OutputFile(int fd, bool owned);
  bool write_all(const char* data, size_t size);
  void drop_temporary();

  int fd_;
  bool owned_;
  bool failed_ = false;
  std::string target_;     // the file the temporary replaces
  std::string temporary_;  // empty when written directly
  int slot_ = -1;          // registration for removal on interruption
  bool committed_ = false;
  Undo undo_ = Undo::kNone;
  std::unique_ptr<char[]> buffer_;
  std::ostream stream_;
};

}  // namespace idxsort
