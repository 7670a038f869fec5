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
// stays; a link another user planted in a sticky folder open to everyone is
// not followed, and the file cannot be created. The temporary keeps the
// owner (where the run may give it) and the permission bits of the file it
// replaces, never its set-user-ID, set-group-ID or sticky bits; a new file
// gets 0666 less the umask. Until it is committed the temporary is
// registered for removal on interruption and removed when the OutputFile is
// destroyed, so a failed or interrupted run leaves the previous file as it
// was. A device or a FIFO is written directly.
//
// An existing file whose folder takes no new file (a folder the run may not
// write, a file system out of inodes) is replaced by copying instead: the
// text goes to a temporary in the folder of temporary files (TMPDIR, else
// /tmp), and commit() first saves the file's contents into a second
// temporary there, then copies the new contents over the file, and copies
// the saved ones back when that fails.
#pragma once

#include <sys/stat.h>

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
  // True when commit() renames the temporary over the file (not a copy).
  bool replaces_by_rename() const { return writes_temporary() && replace_fd_ < 0; }
  // The temporary's path (empty when the file is written directly).
  const std::string& temporary_path() const { return temporary_; }
  // The file that commit() replaces: the name given, its links followed.
  const std::string& target() const { return target_; }

  // REQUIRES: close() succeeded. Puts the new contents in place. Where the
  // system can exchange two names, the previous file is kept under the
  // temporary's name until keep() or roll_back(); a copied file keeps its
  // previous contents in a temporary until then. False when it failed; the
  // temporaries are then removed and nothing changed, unless the previous
  // contents of a copied file could not be copied back (see below). A file
  // written directly is committed already.
  bool commit();
  // After commit(): puts the previous file back, or removes the new one when
  // there was none before. False when the previous contents of a copied file
  // could not be copied back.
  bool roll_back();
  // After commit(): the previous file is dropped for good.
  void keep();
  // After a failed commit() or roll_back() of a copied file: the temporary
  // that still holds the file's previous contents, when they could not be
  // copied back (then kept for good); empty otherwise.
  const std::string& previous_contents() const { return kept_previous_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  enum class Undo { kNone, kExchangeBack, kRemove, kCopyBack };

  OutputFile(int fd, bool owned);
  static std::unique_ptr<OutputFile> create_copied(std::unique_ptr<OutputFile> file, const struct stat& st);
  bool write_all(const char* data, size_t size);
  bool commit_copy();
  bool copy_previous_back();
  void drop_temporary();

  int fd_;
  bool owned_;
  bool failed_ = false;
  std::string target_;     // the file the temporary replaces
  std::string temporary_;  // empty when written directly
  int slot_ = -1;          // registration for removal on interruption
  // A copied file: the file itself, the new contents read back from the
  // temporary, and the temporary that holds the previous contents.
  int replace_fd_ = -1;
  int contents_fd_ = -1;
  int previous_fd_ = -1;
  std::string previous_;
  int previous_slot_ = -1;
  unsigned previous_mode_ = 0;
  std::string kept_previous_;
  bool committed_ = false;
  Undo undo_ = Undo::kNone;
  std::unique_ptr<char[]> buffer_;
  std::ostream stream_;
};

}  // namespace idxsort
