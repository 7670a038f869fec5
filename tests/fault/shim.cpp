// A library preloaded into the program under test that makes one chosen
// file operation fail. IDXSORT_FAULT names the kind of call and its number,
// counted from 1 over the whole run: "read:3" fails the third stream read,
// "write:1" the first write to a file, "close:2" the second close of a
// stream or descriptor, "rename:1" the first rename. IDXSORT_FAULT_COUNTS
// names a file that receives, at the end of the run, how many calls of each
// kind were made ("read 5 write 2 close 7 rename 2 temporary 2"). A number
// followed by "+" fails that call and every later one of its kind
// ("write:4+").
//
// Three more hooks hold a run at a chosen moment, each waiting for an event
// rather than for time:
// - IDXSORT_PAUSE_AFTER_RENAME="N:PATH": once the Nth rename is made (if it
//   is made), the run creates PATH.paused and waits until PATH exists.
// - IDXSORT_LOCK_WAITING="PATH": the first time a lock cannot be taken at
//   once, the run creates PATH (and goes on waiting for the lock).
// - IDXSORT_SIGNAL_AT_TEMPORARY="N:SIG": right after the Nth temporary file
//   is created (mkostemp), the run sends itself signal SIG.
// - IDXSORT_TRUNCATE_MAPPED="N": a file is mapped as the program asks, and
//   right after that truncated to N bytes, as another program could.
//
// Reads are stream reads: a file the program would read through a mapping
// of it cannot be mapped here, so that it reads every input through stdio,
// writes are writes to descriptors above standard error, closes are stream
// and descriptor closes. A failed read sets the stream's error flag, a
// failed write writes nothing, a failed close still closes (as the system
// does) and a failed rename renames nothing; each sets errno to EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

enum Kind { kRead, kWrite, kClose, kRename, kTemporary, kKinds };
const char* const kNames[kKinds] = {"read", "write", "close", "rename", "temporary"};

long counts[kKinds];
int fault_kind = -1;
long fault_number = 0;
bool fault_onwards = false;  // every call from the numbered one on fails
bool configured = false;

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Creates an empty file at `path`, through the system's own calls (so that
// nothing is counted).
void create_marker(const char* path) {
  using OpenFn = int (*)(const char*, int, ...);
  using CloseFn = int (*)(int);
  int fd = next<OpenFn>("open")(path, O_WRONLY | O_CREAT, 0666);
  if (fd >= 0) next<CloseFn>("close")(fd);
}

void wait_for_file(const char* path) {
  while (access(path, F_OK) != 0) {
    struct timespec pause = {0, 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// "N:TEXT" split into N and TEXT; false when it is not of that form.
bool number_and_text(const char* value, long& number, const char*& text) {
  if (!value) return false;
  char* end = nullptr;
  number = strtol(value, &end, 10);
  if (end == value || *end != ':') return false;
  text = end + 1;
  return true;
}

void configure() {
  if (configured) return;
  configured = true;
  const char* spec = getenv("IDXSORT_FAULT");
  if (!spec) return;
  for (int k = 0; k < kKinds; ++k) {
    size_t len = strlen(kNames[k]);
    if (strncmp(spec, kNames[k], len) == 0 && spec[len] == ':') {
      fault_kind = k;
      char* end = nullptr;
      fault_number = strtol(spec + len + 1, &end, 10);
      fault_onwards = *end == '+';
    }
  }
}

// Counts a call of `kind`; true when this one is to fail.
bool fails(Kind kind) {
  configure();
  ++counts[kind];
  if (fault_kind != kind) return false;
  return fault_onwards ? counts[kind] >= fault_number : counts[kind] == fault_number;
}

// After a rename: the pause of IDXSORT_PAUSE_AFTER_RENAME, when its turn.
void after_rename() {
  long number = 0;
  const char* release = nullptr;
  if (!number_and_text(getenv("IDXSORT_PAUSE_AFTER_RENAME"), number, release) || counts[kRename] != number) return;
  char paused[4096];
  snprintf(paused, sizeof paused, "%s.paused", release);
  create_marker(paused);
  wait_for_file(release);
}

__attribute__((destructor)) void write_counts() {
  const char* path = getenv("IDXSORT_FAULT_COUNTS");
  if (!path) return;
  char text[200];
  int n = snprintf(text, sizeof text, "read %ld write %ld close %ld rename %ld temporary %ld\n", counts[kRead],
                   counts[kWrite], counts[kClose], counts[kRename], counts[kTemporary]);
  using OpenFn = int (*)(const char*, int, ...);
  using WriteFn = ssize_t (*)(int, const void*, size_t);
  using CloseFn = int (*)(int);
  int fd = next<OpenFn>("open")(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  next<WriteFn>("write")(fd, text, static_cast<size_t>(n));
  next<CloseFn>("close")(fd);
}

}  // namespace

extern "C" {

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  using MmapFn = void* (*)(void*, size_t, int, int, int, off_t);
  if (const char* size = getenv("IDXSORT_TRUNCATE_MAPPED"); size != nullptr && fd >= 0) {
    void* p = next<MmapFn>("mmap")(addr, length, prot, flags, fd, offset);
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      if (truncate(path, strtol(size, nullptr, 10)) != 0) abort();
    }
    return p;
  }
  if (fd >= 0) {
    errno = ENODEV;
    return MAP_FAILED;
  }
  return next<MmapFn>("mmap")(addr, length, prot, flags, fd, offset);
}

size_t fread(void* ptr, size_t size, size_t n, FILE* stream) {
  if (fails(kRead)) {
    stream->_flags |= _IO_ERR_SEEN;
    errno = EIO;
    return 0;
  }
  return next<size_t (*)(void*, size_t, size_t, FILE*)>("fread")(ptr, size, n, stream);
}

ssize_t write(int fd, const void* buf, size_t count) {
  if (fd > 2 && fails(kWrite)) {
    errno = EIO;
    return -1;
  }
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, count);
}

int close(int fd) {
  bool fail = fails(kClose);
  int result = next<int (*)(int)>("close")(fd);
  if (fail) {
    errno = EIO;
    return -1;
  }
  return result;
}

int fclose(FILE* stream) {
  bool fail = fails(kClose);
  int result = next<int (*)(FILE*)>("fclose")(stream);
  if (fail) {
    errno = EIO;
    return EOF;
  }
  return result;
}

int rename(const char* from, const char* to) {
  if (fails(kRename)) {
    errno = EIO;
    return -1;
  }
  int result = next<int (*)(const char*, const char*)>("rename")(from, to);
  if (result == 0) after_rename();
  return result;
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (fails(kRename)) {
    errno = EIO;
    return -1;
  }
  int result =
      next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from, to_dir, to, flags);
  if (result == 0) after_rename();
  return result;
}

int flock(int fd, int operation) {
  int result = next<int (*)(int, int)>("flock")(fd, operation);
  static bool told = false;
  if (result != 0 && errno == EWOULDBLOCK && !told) {
    if (const char* path = getenv("IDXSORT_LOCK_WAITING")) {
      told = true;
      int saved = errno;
      create_marker(path);
      errno = saved;
    }
  }
  return result;
}

int mkostemp(char* name, int flags) {
  int fd = next<int (*)(char*, int)>("mkostemp")(name, flags);
  if (fd < 0) return fd;
  ++counts[kTemporary];
  long number = 0;
  const char* sig = nullptr;
  if (number_and_text(getenv("IDXSORT_SIGNAL_AT_TEMPORARY"), number, sig) && counts[kTemporary] == number)
    kill(getpid(), atoi(sig));
  return fd;
}

}  // extern "C"
