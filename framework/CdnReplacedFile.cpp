#include "framework/CdnReplacedFile.h"

#include "framework/CdnSharedFolderLink.h"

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

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsTrustedOwner(uid_t owner) { return owner == geteuid() || owner == 0; }

enum class Resolution { Resolved, Unresolved, Refused };

// The name the link at path leads to, resolved hop by hop from the folder it
// stands in, taking only links of the user's or root's: a link of the user's
// may lead to a name in a shared folder where another user's link now
// stands. Refused names that link in at; Unresolved for a link that leads
// nowhere (or too far).
Resolution ResolveTrustedLinks(const std::string& path, std::string& at) {
  char* folder = realpath(FolderOfPath(path).c_str(), nullptr);
  if (!folder) return Resolution::Unresolved;
  std::string done = folder;
  std::free(folder);
  if (done == "/") done.clear();
  std::deque<std::string> pending{path.substr(path.rfind('/') + 1)};
  int hops = 0;
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      done.erase(std::min(done.size(), done.rfind('/')));
      continue;
    }
    const std::string name = done + "/" + part;
    struct stat info;
    if (lstat(name.c_str(), &info) != 0) return Resolution::Unresolved;
    if (!S_ISLNK(info.st_mode)) {
      done = name;
      continue;
    }
    if (!IsTrustedOwner(info.st_uid)) {
      at = name;
      return Resolution::Refused;
    }
    if (++hops > 40) return Resolution::Unresolved;
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = readlink(name.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return Resolution::Unresolved;
    target.resize(static_cast<std::size_t>(length));
    if (!target.empty() && target[0] == '/') done.clear();
    std::deque<std::string> parts;
    for (std::size_t start = 0; start <= target.size();) {
      const std::size_t slash = std::min(target.find('/', start), target.size());
      parts.push_back(target.substr(start, slash - start));
      start = slash + 1;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
  }
  at = done.empty() ? "/" : done;
  return Resolution::Resolved;
}

}  // namespace

bool IsOthersLink(const std::string& path) {
  struct stat link;
  return lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != geteuid() && link.st_uid != 0;
}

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
  struct stat atName;
  // A name that is no link at the check is never written through one put
  // there after it.
  const bool atLinkName = lstat(destination.c_str(), &atName) == 0 && S_ISLNK(atName.st_mode);
  if (followLink && atLinkName) {
    if (atName.st_uid != geteuid() && atName.st_uid != 0) {
      failure = destination + ": a link of another user in a shared folder; not written through";
      return false;
    }
    // A followed link: the file it names is replaced, the link stays. The
    // link must still be the one checked once resolved (a folder others may
    // write in lets them swap it meanwhile). A link that leads nowhere is
    // replaced itself.
    std::string real;
    const Resolution resolution = ResolveTrustedLinks(destination, real);
    if (resolution == Resolution::Refused) {
      failure = destination + ": leads through " + real + ", a link of another user; not written through";
      return false;
    }
    if (resolution == Resolution::Resolved) {
      struct stat again;
      const bool same = lstat(destination.c_str(), &again) == 0 && again.st_ino == atName.st_ino &&
                        again.st_dev == atName.st_dev && again.st_uid == atName.st_uid;
      if (same) destination = real;
      if (!same) {
        failure = destination + ": the link changed while it was checked; not written through";
        return false;
      }
    }
  }
  struct stat existing;
  // The permissions of the file replaced: a private file stays private.
  mode_t keptMode = 0;
  bool keepMode = false;
  if ((followLink ? stat(destination.c_str(), &existing) : lstat(destination.c_str(), &existing)) == 0 &&
      !S_ISLNK(existing.st_mode)) {
    if (S_ISDIR(existing.st_mode)) return Refuse(EISDIR);
    // A device, pipe or socket cannot be replaced.
    if (!S_ISREG(existing.st_mode)) return inPlace ? OpenDirectly(followLink && atLinkName) : Refuse(EINVAL);
    keptMode = existing.st_mode & 0777;
    keepMode = true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryPath = destination + ReplacedFileSuffix();
    // Exclusive creation: never another file, never through a planted link.
    const int fd = open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int openError = errno;
      if (openError == EEXIST) continue;
      temporaryPath.clear();
      // A folder that takes no new file may still let an existing file be
      // rewritten in place.
      if (inPlace && (openError == EACCES || openError == EPERM) && OpenDirectly(followLink && atLinkName)) return true;
      return Refuse(openError);
    }
    if (keepMode) fchmod(fd, keptMode);
    stream = fdopen(fd, "wb");
    if (stream) return true;
    const int streamError = errno;
    close(fd);
    std::remove(temporaryPath.c_str());
    temporaryPath.clear();
    return Refuse(streamError);
  }
  temporaryPath.clear();
  return Refuse(EEXIST);
}

bool CdnReplacedFile::OpenDirectly(bool throughLink) {
  const int fd =
      open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (throughLink ? 0 : O_NOFOLLOW), 0666);
  if (fd < 0) return Refuse(errno);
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
  if (ok && step(std::rename(temporaryPath.c_str(), destination.c_str()) == 0)) {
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
