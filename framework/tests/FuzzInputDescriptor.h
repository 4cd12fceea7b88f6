// Fuzz targets: the memory file an input is written to, at a fixed
// descriptor.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace zp::fuzz {

// Moves fd to a fixed number (900 or the first free one above it): the number
// is in the path the reader sees (/proc/self/fd/N), and descriptors the fuzzer
// inherited must not change it. Returns fd itself when it cannot be moved.
inline int FixedDescriptor(int fd) {
  if (fd < 0) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 900);
  if (moved < 0) return fd;
  close(fd);
  return moved;
}

}  // namespace zp::fuzz
