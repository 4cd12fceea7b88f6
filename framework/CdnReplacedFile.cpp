#include "framework/CdnReplacedFile.h"

#include "framework/CdnNameWalk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

}  // namespace

CdnReplacedFile::~CdnReplacedFile() { Abandon(); }

bool CdnReplacedFile::Create(const CdnString& path, Fallback fallback, AtLink atLink) {
  if (path.IsEmpty() || path[0] == 0) {
    Abandon();
    destination.clear();
    return Refuse(ENOENT);
  }
  return CreateAtPath(path.ToUtf8(), fallback, atLink);
}

bool CdnReplacedFile::CreateAtPath(const std::string& path, Fallback fallback, AtLink atLink) {
  Abandon();
  failure.clear();
  destination = path;
  if (path.empty() || path[0] == '\0') return Refuse(ENOENT);
  if (path.back() == '/') return Refuse(EISDIR);
  const bool inPlace = fallback == Fallback::WriteInPlace;
  const bool followLink = atLink == AtLink::Follow;
  // Every folder on the way is entered without following another user's
  // link; what follows is done relative to the folder reached.
  CdnNameWalk walk;
  if (!walk.Walk(path)) {
    failure = walk.Failure();
    return false;
  }
  if (walk.Name().empty()) return Refuse(EISDIR);
  struct stat atName;
  if (followLink && walk.Stat(atName) && S_ISLNK(atName.st_mode)) {
    if (!IsTrustedOwner(atName.st_uid)) {
      failure = destination + ": a link of another user in a shared folder; not written through";
      return false;
    }
    // A followed link: the file it names is replaced, the link stays. A link
    // that leads nowhere is replaced itself.
    CdnNameWalk followed;
    if (!followed.Walk(path, CdnNameWalk::LastLink::Follow)) {
      failure = followed.Failure();
      return false;
    }
    walk = std::move(followed);
    destination = walk.Path();
  }
  m_walk = std::make_unique<CdnNameWalk>(std::move(walk));
  struct stat existing;
  // The permissions of the file replaced: a private file stays private.
  mode_t keptMode = 0;
  bool keepMode = false;
  if (m_walk->Stat(existing) && !S_ISLNK(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return Refuse(EISDIR);
    // A device, pipe or socket cannot be replaced.
    if (!S_ISREG(existing.st_mode)) return inPlace ? OpenDirectly() : Refuse(EINVAL);
    keptMode = existing.st_mode & 0777;
    keepMode = true;
  } else if (followLink && m_walk->Stat(existing) && S_ISLNK(existing.st_mode)) {
    // A link of the user's or root's that names no plain file (a descriptor
    // of /proc such as /dev/stdout): a device or pipe it leads to is written
    // in place.
    struct stat through;
    if (::fstatat(m_walk->Folder(), m_walk->Name().c_str(), &through, 0) == 0 && !S_ISREG(through.st_mode) &&
        !S_ISDIR(through.st_mode))
      return inPlace ? OpenDirectly(true) : Refuse(EINVAL);
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temporaryName = m_walk->Name() + ReplacedFileSuffix();
    // Exclusive creation: never another file, never through a planted link.
    const int fd = m_walk->OpenEntry(temporaryName, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
      const int openError = errno;
      if (openError == EEXIST) continue;
      // A folder that takes no new file may still let an existing file be
      // rewritten in place.
      if (inPlace && (openError == EACCES || openError == EPERM) && OpenDirectly()) return true;
      return Refuse(openError);
    }
    m_temporaryName = temporaryName;
    temporaryPath = destination + temporaryName.substr(m_walk->Name().size());
    if (keepMode) fchmod(fd, keptMode);
    stream = fdopen(fd, "wb");
    if (stream) return true;
    const int streamError = errno;
    close(fd);
    Abandon();
    return Refuse(streamError);
  }
  return Refuse(EEXIST);
}

bool CdnReplacedFile::OpenDirectly(bool throughLink) {
  const int fd = !m_walk       ? -1
                 : throughLink ? ::openat(m_walk->Folder(), m_walk->Name().c_str(), O_WRONLY | O_CLOEXEC)
                               : m_walk->Open(O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return Refuse(m_walk ? errno : EBADF);
  stream = fdopen(fd, "wb");
  if (!stream) {
    const int streamError = errno;
    close(fd);
    return Refuse(streamError);
  }
  direct = true;
  return true;
}

bool CdnReplacedFile::Refuse(int errorNumber) {
  Fail(errorNumber);
  return false;
}

void CdnReplacedFile::Fail(int errorNumber) {
  if (!failure.empty()) return;
  failure = (destination.empty() ? std::string("(no file name)") : destination) + ": " +
            (errorNumber ? std::strerror(errorNumber) : "write failed");
}

bool CdnReplacedFile::Write(const void* data, std::size_t size) {
  if (!stream) {
    Fail(EBADF);
    return false;
  }
  if (!failure.empty()) return false;
  errno = 0;
  if (size == 0 || std::fwrite(data, 1, size, stream) == size) return true;
  Fail(errno ? errno : EIO);
  return false;
}

bool CdnReplacedFile::ReleaseStream() {
  if (!stream) return true;
  const bool ok = std::fclose(stream) == 0;
  if (!ok) Fail(errno ? errno : EIO);
  stream = nullptr;
  return ok;
}

bool CdnReplacedFile::Commit() {
  // Records errno (or EIO when a step left none) for a failed step.
  auto step = [this](bool ok) {
    if (!ok) Fail(errno ? errno : EIO);
    return ok;
  };
  errno = 0;
  if (direct) {
    direct = false;
    if (!stream) return failure.empty();  // released to a library that wrote and closed it
    bool ok = step(std::fflush(stream) == 0 && !std::ferror(stream));
    ok = step(std::fclose(std::exchange(stream, nullptr)) == 0) && ok;
    return ok && failure.empty();
  }
  if (temporaryPath.empty()) {
    if (failure.empty()) Fail(EBADF);
    return false;
  }
  bool ok = failure.empty();
  if (stream) {
    // A write that failed earlier leaves the stream's error flag set.
    ok = ok && step(std::fflush(stream) == 0 && !std::ferror(stream)) && step(fsync(fileno(stream)) == 0);
    ok = step(std::fclose(stream) == 0) && ok;
    stream = nullptr;
  } else if (ok) {
    // Written by name and closed elsewhere: its data reaches the disk before
    // the rename makes it the destination.
    ok = step(SyncPath(temporaryPath, 0));
  }
  if (ok && step(m_walk->RenameOver(m_temporaryName))) {
    temporaryPath.clear();
    m_temporaryName.clear();
    m_walk->SyncFolder();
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
  if (!m_temporaryName.empty() && m_walk) m_walk->RemoveEntry(m_temporaryName);
  m_temporaryName.clear();
  temporaryPath.clear();
}
