#include <cstdlib>  // defines __GLIBC__ with the C library's headers
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "driver/program.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Large blocks (from a megabyte) are mapped of their own and go back to
  // the system when freed. Left to itself, the allocator raises that bound
  // to the largest block freed so far (a key table outgrown while reading),
  // and the many blocks of a few MB made and freed while ordering keys by
  // language then stay in the process: about a fifth more memory at peak.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  return idxsort::run_idxsort(argc, argv);
}
