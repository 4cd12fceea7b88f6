#include "framework/CdnReplacedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <utility>

namespace {

std::string ReplacedFileSuffix() {
  static std::atomic<unsigned> counter{0};
  static const unsigned seed = std::random_device{}();
  char text[48];
  std::snprintf(text, sizeof text, ".%ld.%x.%u.tmp", static_cast<long>(getpid()), seed, counter.fetch_add(1));
  return text;
}

// Syncs a file or folder given by name; false when it cannot be opened or
// synced.
bool SyncPath(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CdnReplacedFile::~CdnReplacedFile() { Abandon(); }

bool CdnReplacedFile::Create(const CdnString& path, Fallback fallback, AtLink atLink) {
  if (path.IsEmpty() || path[0] == 0) {
    Abandon();
    return false;
  }
  return CreateAtPath(path.ToUtf8(), fallback, atLink);
}

bool CdnReplacedFile::CreateAtPath(const std::string& path, Fallback fallback, AtLink atLink) {
  Abandon();
  if (path.empty() || path[0] == '\0' || path.back() == '/') return false;
  destination = path;
  const bool inPlace = fallback == Fallback::WriteInPlace;
  const bool followLink = atLink == AtLink::Follow;
  struct stat existing;
  if ((followLink ? stat(destination.c_str(), &existing) : lstat(destination.c_str(), &existing)) == 0 &&
      !S_ISLNK(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return false;
    // A device, pipe or socket cannot be replaced.
    if (!S_ISREG(existing.st_mode)) return inPlace && OpenDirectly();
    // A followed link: the file it names is replaced, the link stays.
    if (char* real = followLink ? realpath(destination.c_str(), nullptr) : nullptr) {
      destination = real;
      std::free(real);
    }
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = destination + ReplacedFileSuffix();
    // Exclusive creation: never another file, never through a planted link.
    const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      temporaryPath.clear();
      // A folder that takes no new file may still let an existing file be
      // rewritten in place.
      return inPlace && (errno == EACCES || errno == EPERM) && OpenDirectly();
    }
    stream = fdopen(fd, "wb");
    if (stream) return true;
    close(fd);
    std::remove(temporaryPath.c_str());
    break;
  }
  temporaryPath.clear();
  return false;
}

bool CdnReplacedFile::OpenDirectly() {
  stream = std::fopen(destination.c_str(), "wb");
  direct = stream != nullptr;
  return direct;
}

bool CdnReplacedFile::ReleaseStream() {
  if (!stream) return true;
  const bool ok = std::fclose(stream) == 0;
  stream = nullptr;
  return ok;
}

bool CdnReplacedFile::Commit() {
  if (direct) {
    direct = false;
    if (!stream) return true;  // released to a library that wrote and closed it
    const bool ok = std::fflush(stream) == 0;
    return std::fclose(std::exchange(stream, nullptr)) == 0 && ok;
  }
  if (temporaryPath.empty()) return false;
  bool ok = true;
  if (stream) {
    ok = std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
    ok = std::fclose(stream) == 0 && ok;
    stream = nullptr;
  } else {
    // Written by name and closed elsewhere: its data reaches the disk before
    // the rename makes it the destination.
    ok = SyncPath(temporaryPath, 0);
  }
  if (ok && std::rename(temporaryPath.c_str(), destination.c_str()) == 0) {
    temporaryPath.clear();
    SyncPath(FolderOfPath(destination), O_DIRECTORY);
    return true;
  }
  Abandon();
  return false;
}

void CdnReplacedFile::Abandon() {
  direct = false;
  if (stream) {
    std::fclose(stream);
    stream = nullptr;
  }
  if (!temporaryPath.empty()) {
    std::remove(temporaryPath.c_str());
    temporaryPath.clear();
  }
}
