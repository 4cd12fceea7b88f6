// libFuzzer entry point of the chunk reader: the input is a file reached by a
// path (a memory file) and, in a second pass, a pipe; every group is entered
// and every chunk read whole, as far as the engine lets the walk go.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "framework/tests/FuzzInputDescriptor.h"
#include "interchange/components/iff/IffEngine.h"

namespace {

void iffFuzzWalk(KessinFile* f, int depth) {
  int32_t tag = 0, size = 0, type = 0;
  for (int steps = 0; steps < 4096; ++steps) {
    const int rc = iffReadChunkHeader(f, &tag, &size);
    if (rc == 31 && depth < 32) {
      if (iffEnterGroup(f, &tag, &type) != 0) return;
      iffFuzzWalk(f, depth + 1);
      if (iffLeaveGroup(f) != 0) return;
    } else if (rc == 0 && depth > 0) {
      if (!iffReadChunk(f, &tag, &size) && iffGetError() != 0) return;
    } else {
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int fd = zp::fuzz::FixedDescriptor(memfd_create("iff-fuzz-input", 0));
  if (fd < 0) std::abort();
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (KessinFile* f = kessinOpen(path.c_str(), "r")) {
    iffFuzzWalk(f, 0);
    kessinClose(f);
  }
  // The same bytes as a sequential stream (small inputs fit the pipe).
  int fds[2];
  if (size <= 65536 && pipe(fds) == 0) {
    if (size > 0 && write(fds[1], data, size) != static_cast<ssize_t>(size)) std::abort();
    close(fds[1]);
    if (KessinFile* p = kessinOpenDescriptor(fds[0], "r", true, "pipe")) {
      iffFuzzWalk(p, 0);
      kessinClose(p);
    } else {
      close(fds[0]);
    }
  }
  return 0;
}
