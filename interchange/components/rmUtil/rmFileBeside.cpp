/*
 * Supplies the steps of a replace-by-rename: create a uniquely named file beside the target, then
 * sync it and rename it into place once the caller has filled it.
 */
#include "interchange/components/rmUtil/rmFileBeside.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

std::string rmFileCreateBeside(const std::string& target) {
  struct stat existing {};
  const bool replaces = ::stat(target.c_str(), &existing) == 0;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const std::string name = target + ".writing." + std::to_string(::getpid()) + "." + std::to_string(attempt);
    // O_EXCL makes creation fail if the name is taken, so an existing file is never reused; the
    // next attempt number is tried, up to 100.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::string();
    }
    // Set explicitly because the umask has already narrowed the mode given to open.
    if (replaces) ::fchmod(fd, existing.st_mode & 07777);
    ::close(fd);
    return name;
  }
  return std::string();
}

bool rmFileReplaceableByRename(const char* path) {
  struct stat info {};
  // lstat looks at a link itself, not at what it points to.
  return ::lstat(path, &info) != 0 ? errno == ENOENT : S_ISREG(info.st_mode);
}

bool rmFilePlaceOver(const std::string& written, const char* target) {
  const int fd = ::open(written.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  if (synced && std::rename(written.c_str(), target) == 0) return true;
  std::remove(written.c_str());
  return false;
}
