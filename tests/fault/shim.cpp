// A library preloaded into the program under test that makes one chosen
// file operation fail. IDXSORT_FAULT names the kind of call and its number,
// counted from 1 over the whole run: "read:3" fails the third stream read,
// "write:1" the first write to a file, "close:2" the second close of a
// stream or descriptor, "rename:1" the first rename. IDXSORT_FAULT_COUNTS
// names a file that receives, at the end of the run, how many calls of each
// kind were made ("read 5 write 2 close 7 rename 2").
//
// Reads are stream reads (the program reads every input through stdio),
// writes are writes to descriptors above standard error, closes are stream
// and descriptor closes. A failed read sets the stream's error flag, a
// failed write writes nothing, a failed close still closes (as the system
// does) and a failed rename renames nothing; each sets errno to EIO.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Kind { kRead, kWrite, kClose, kRename, kKinds };
const char* const kNames[kKinds] = {"read", "write", "close", "rename"};

long counts[kKinds];
int fault_kind = -1;
long fault_number = 0;
bool configured = false;

void configure() {
  if (configured) return;
  configured = true;
  const char* spec = getenv("IDXSORT_FAULT");
  if (!spec) return;
  for (int k = 0; k < kKinds; ++k) {
    size_t len = strlen(kNames[k]);
    if (strncmp(spec, kNames[k], len) == 0 && spec[len] == ':') {
      fault_kind = k;
      fault_number = atol(spec + len + 1);
    }
  }
}

// Counts a call of `kind`; true when this one is to fail.
bool fails(Kind kind) {
  configure();
  return ++counts[kind] == fault_number && fault_kind == kind;
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void write_counts() {
  const char* path = getenv("IDXSORT_FAULT_COUNTS");
  if (!path) return;
  char text[200];
  int n = snprintf(text, sizeof text, "read %ld write %ld close %ld rename %ld\n", counts[kRead], counts[kWrite],
                   counts[kClose], counts[kRename]);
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
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
  if (fails(kRename)) {
    errno = EIO;
    return -1;
  }
  return next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from, to_dir, to, flags);
}

}  // extern "C"
