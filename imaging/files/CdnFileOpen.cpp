#include "imaging/files/CdnFileOpen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zp {
inline namespace imaging {

int OpenRegularFileForReading(const char* path, std::string* reason) {
  // A device or FIFO is not even opened (opening some devices acts on them);
  // the check on the opened file below closes the gap to a swap in between.
  struct stat st;
  if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    if (reason) *reason = "not a regular file";
    errno = EINVAL;
    return -1;
  }
  // Non-blocking, so that opening a FIFO with no writer returns at once.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (reason) *reason = std::strerror(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    if (reason) *reason = std::strerror(error);
    errno = error;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (reason) *reason = "not a regular file";
    errno = EINVAL;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::FILE* OpenImageFile(const CdnString& path, const char* mode, std::string* reason) {
  if (path.IsEmpty() || path[0] == 0) {
    if (reason) *reason = "no file name";
    return nullptr;
  }
  const std::string name = path.ToUtf8();
  if (mode[0] != 'r' || std::strchr(mode, '+')) {
    std::FILE* file = std::fopen(name.c_str(), mode);
    if (!file && reason) *reason = std::strerror(errno);
    return file;
  }
  const int fd = OpenRegularFileForReading(name.c_str(), reason);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  if (!file) {
    const int error = errno;
    ::close(fd);
    if (reason) *reason = std::strerror(error);
    errno = error;
  }
  return file;
}

}  // namespace imaging
}  // namespace zp
