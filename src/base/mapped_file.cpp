#include "base/mapped_file.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <mutex>

namespace idxsort {

namespace {

uintptr_t page_size() {
  static const auto size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The file mapped now, for the handler of bus errors, which may run on any
// thread at any time: only lock-free atomics, and no call but mmap.
std::atomic<char*> mapped_begin{nullptr};
std::atomic<char*> mapped_end{nullptr};  // its pages' end
std::atomic<bool> mapped_failed{false};
struct sigaction previous_action;

// A page of the mapping that the file no longer backs (or that could not
// be read): it and every page after it become pages of NUL bytes, and the
// read that met it goes on. A bus error elsewhere is no concern of ours:
// the handler before ours takes it, as the read is made again.
void on_bus_error(int signal, siginfo_t* info, void* context) {
  char* begin = mapped_begin.load();
  char* end = mapped_end.load();
  auto* at = static_cast<char*>(info->si_addr);
  if (begin != nullptr && at >= begin && at < end) {
    auto* page = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(at) & ~(page_size() - 1));
    void* p = mmap(page, static_cast<size_t>(end - page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p != MAP_FAILED) {
      mapped_failed.store(true);
      return;
    }
  }
  if ((previous_action.sa_flags & SA_SIGINFO) != 0 && previous_action.sa_sigaction != nullptr) {
    previous_action.sa_sigaction(signal, info, context);
    return;
  }
  // The default action, or the handler before ours, once the read is made
  // again.
  sigaction(SIGBUS, &previous_action, nullptr);
}

bool handle_bus_errors() {
  static std::once_flag once;
  static bool handled = false;
  std::call_once(once, [] {
    struct sigaction action = {};
    action.sa_sigaction = on_bus_error;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    handled = sigaction(SIGBUS, &action, &previous_action) == 0;
  });
  return handled;
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::map(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return nullptr;
  if (lseek(fd, 0, SEEK_CUR) != 0 || !handle_bus_errors()) return nullptr;
  auto size = static_cast<size_t>(st.st_size);
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (p == MAP_FAILED) return nullptr;
  char* begin = static_cast<char*>(p);
  char* none = nullptr;
  if (!mapped_begin.compare_exchange_strong(none, begin)) {
    munmap(p, size);
    return nullptr;
  }
  mapped_failed.store(false);
  mapped_end.store(begin + (size + page_size() - 1) / page_size() * page_size());
  return std::unique_ptr<MappedFile>(new MappedFile(fd, begin, size));
}

MappedFile::~MappedFile() {
  munmap(const_cast<char*>(data_), size_);
  mapped_end.store(nullptr);
  mapped_begin.store(nullptr);
}

bool MappedFile::failed() const {
  // A file shrunk within its last page reads as NUL bytes there, with no
  // fault to tell.
  struct stat st;
  return mapped_failed.load() || fstat(fd_, &st) != 0 || st.st_size < static_cast<off_t>(size_);
}

size_t MappedFile::release(size_t begin, size_t end) const {
  size_t last = end / page_size() * page_size();
  if (begin >= last) return begin;
  size_t first = begin / page_size() * page_size();
  madvise(const_cast<char*>(data_) + first, last - first, MADV_DONTNEED);
  return last;
}

bool MappedFile::prepare(size_t begin, size_t end) const {
#ifdef MADV_POPULATE_READ
  uintptr_t first = (reinterpret_cast<uintptr_t>(data_) + begin) & ~(page_size() - 1);
  uintptr_t last = reinterpret_cast<uintptr_t>(data_) + end;
  // Older systems refuse the advice (EINVAL); the pages are then mapped at
  // first read.
  if (first < last && madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_READ) != 0)
    return errno != EFAULT;
#else
  (void)begin;
  (void)end;
#endif
  return true;
}

}  // namespace idxsort
