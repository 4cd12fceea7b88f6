/*
 * Turns a path into an open folder descriptor and a last name, going part by part and reading
 * links itself instead of leaving them to the kernel. A link owned by neither the effective user
 * nor root ends the walk when it would have to be followed. Stat, Open, RenameOver and RemoveEntry
 * then work relative to the held descriptor, so a folder renamed or replaced after the walk does
 * not redirect them; they need a successful Walk first. The free functions build on this to make
 * folders, remove trees, write new files and tell beforehand why a path would be refused.
 */
#include "framework/CdnNameWalk.h"

#include "framework/CdnFileStream.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

namespace {

constexpr int kMaxLinks = 40;  // as the kernel's own limit

int OpenFolderAt(int folder, const char* name) {
  // O_PATH asks for no read permission on the folder; the descriptor serves only as a starting
  // point for the *at calls and for fstat.
  return ::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::string JoinName(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder == "/") return "/" + name;
  return folder + "/" + name;
}

// The folder above a walked folder path, which holds no link.
std::string ParentPath(const std::string& folder) {
  // An empty path stands for the folder the walk started in. Examples: "a/b" gives "a", "a" gives
  // "", "" gives ".." and ".." gives "../..", since a ".." cannot be shortened away.
  if (folder.empty()) return "..";
  if (folder == "/") return "/";
  const std::size_t slash = folder.rfind('/');
  const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (last == "..") return folder + "/..";
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? "/" : folder.substr(0, slash);
}

void SplitInto(const std::string& path, std::deque<std::string>& parts) {
  std::deque<std::string> split;
  // Start may equal the size once, which yields the empty part after a trailing slash: "a/" gives
  // "a" and "".
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    split.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  // "a/" keeps its empty last part: it names the folder a.
  if (!path.empty() && path[0] == '/') split.pop_front();
  // The new parts go before those still waiting, so a link's target is walked before the rest of
  // the path that led through it.
  parts.insert(parts.begin(), split.begin(), split.end());
}

bool IsFolderPart(const std::string& part) { return part.empty() || part == "." || part == ".."; }

// Why the opened folder may not be written in for use; empty when it may.
std::string FolderUseRefusal(int fd, CdnFolderUse use) {
  // Judged on the open descriptor, so the answer holds for the very folder that is used, whatever
  // its name stands for later.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
  // A folder another user made before us may be read or changed by them.
  if (info.st_uid != ::geteuid()) return "a folder of another user; not written in";
  if (use == CdnFolderUse::Private && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return "a folder others may write in; not written in";
  return std::string();
}

}  // namespace

// Root counts beside the effective user so that links set up by the system can be followed.
bool IsTrustedOwner(uid_t owner) { return owner == ::geteuid() || owner == 0; }

CdnNameWalk::~CdnNameWalk() { Reset(); }

// The assignment calls Reset, which reads m_folder, so that member must hold -1 by default before
// this runs.
CdnNameWalk::CdnNameWalk(CdnNameWalk&& other) noexcept { *this = std::move(other); }

CdnNameWalk& CdnNameWalk::operator=(CdnNameWalk&& other) noexcept {
  if (this != &other) {
    Reset();
    // The source is left with -1, so the descriptor has one owner and is closed once.
    m_folder = std::exchange(other.m_folder, -1);
    m_folderPath = std::move(other.m_folderPath);
    m_name = std::move(other.m_name);
    m_failure = std::move(other.m_failure);
    m_refused = std::move(other.m_refused);
    m_error = other.m_error;
  }
  return *this;
}

void CdnNameWalk::Reset() {
  if (m_folder >= 0) ::close(m_folder);
  m_folder = -1;
  m_folderPath.clear();
  m_name.clear();
  m_failure.clear();
  m_refused.clear();
  m_error = 0;
}

// Takes the error as an argument because close may change errno. With m_folder at -1 afterwards,
// Stat and OpenEntry answer EBADF.
bool CdnNameWalk::Fail(const std::string& path, int error, const std::string& reason) {
  if (m_folder >= 0) ::close(m_folder);
  m_folder = -1;
  m_error = error;
  m_failure = path + ": " + (reason.empty() ? std::string(std::strerror(error)) : reason);
  return false;
}

// On success the name is an existing entry, a missing one to be made, or empty when the path ends
// at a folder, as with "a/" or "..". Example: "a/../b.txt" enters a, steps back out and ends with
// folder path "" and name "b.txt".
bool CdnNameWalk::Walk(const std::string& path, LastLink last) {
  Reset();
  if (path.empty()) return Fail("(no file name)", ENOENT);
  const bool absolute = path[0] == '/';
  m_folder = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (m_folder < 0) return Fail(path, errno);
  m_folderPath = absolute ? "/" : "";
  std::deque<std::string> pending;
  SplitInto(path, pending);
  int links = 0;
  // The final link followed, kept as the name when it leads nowhere.
  struct KeptLink {
    int folder = -1;
    std::string folderPath, name;
    ~KeptLink() {
      if (folder >= 0) ::close(folder);
    }
  } kept;
  // Returns to the path's own last link when its target leads nowhere, so the caller gets the link
  // as the name and not the missing target. Taking the descriptor out of kept stops its destructor
  // from closing it.
  const auto keepLink = [&] {
    if (m_folder >= 0) ::close(m_folder);
    m_folder = std::exchange(kept.folder, -1);
    m_folderPath = kept.folderPath;
    m_name = kept.name;
    m_failure.clear();
    m_error = 0;
    return true;
  };
  while (!pending.empty()) {
    const std::string part = pending.front();
    pending.pop_front();
    const bool isLast = pending.empty();
    if (part.empty() || part == ".") continue;
    // The parent is taken from the open folder, so after a link it is the parent of the link's
    // target, not of the folder holding the link.
    if (part == "..") {
      const int parent = OpenFolderAt(m_folder, "..");
      if (parent < 0) return Fail(path, errno);
      ::close(std::exchange(m_folder, parent));
      m_folderPath = ParentPath(m_folderPath);
      continue;
    }
    struct stat info {};
    if (::fstatat(m_folder, part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // Must come before the test for a missing last name, or the missing target of a followed
      // link would be taken as a name to be made.
      if (kept.folder >= 0 && (errno == ENOENT || errno == ENOTDIR)) return keepLink();
      if (isLast && errno == ENOENT) {
        m_name = part;  // a name to be made
        return true;
      }
      return Fail(path, errno);
    }
    // A last name is not opened here even when it is a folder, so callers can still make, replace
    // or remove it by name.
    if (isLast && (!S_ISLNK(info.st_mode) || last == LastLink::Keep)) {
      m_name = part;
      return true;
    }
    if (S_ISLNK(info.st_mode)) {
      const std::string at = JoinName(m_folderPath, part);
      if (!IsTrustedOwner(info.st_uid)) {
        m_refused = at;
        return Fail(path, EACCES, "leads through " + at + ", a link of another user; not written through");
      }
      // Forty links are followed and the forty-first fails, which also ends links that lead in a
      // circle.
      if (++links > kMaxLinks) return Fail(path, ELOOP);
      // The links of /proc give no size: the buffer grows until the text fits.
      std::string target(std::max<std::size_t>(static_cast<std::size_t>(info.st_size), 255) + 1, '\0');
      ssize_t length;
      // readlinkat cuts a long text without an error, so a result that fills the buffer may be
      // incomplete. The size doubles from 256 for short links and stops at 65536, where a full
      // buffer becomes ENAMETOOLONG.
      while ((length = ::readlinkat(m_folder, part.c_str(), target.data(), target.size())) >= 0 &&
             static_cast<std::size_t>(length) >= target.size() && target.size() < 65536)
        target.resize(target.size() * 2);
      if (length < 0) return Fail(path, errno);
      if (static_cast<std::size_t>(length) >= target.size()) return Fail(path, ENAMETOOLONG);
      target.resize(static_cast<std::size_t>(length));
      if (target.empty()) return Fail(path, ENOENT);
      // Only the first last link is kept: if a leads to b and b to nothing, the name falls back to
      // a. The folder is duplicated because m_folder is closed as the walk moves on.
      if (isLast && kept.folder < 0) {
        kept.folder = ::fcntl(m_folder, F_DUPFD_CLOEXEC, 0);
        if (kept.folder < 0) return Fail(path, errno);
        kept.folderPath = m_folderPath;
        kept.name = part;
      }
      // An absolute target starts again at the root; a relative one goes on from the folder that
      // holds the link, which is still open.
      if (target[0] == '/') {
        const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (root < 0) return Fail(path, errno);
        ::close(std::exchange(m_folder, root));
        m_folderPath = "/";
      }
      SplitInto(target, pending);
      continue;
    }
    if (!S_ISDIR(info.st_mode)) return kept.folder >= 0 ? keepLink() : Fail(path, ENOTDIR);
    const int next = OpenFolderAt(m_folder, part.c_str());
    struct stat entered {};
    // Between fstatat and the opening the name may have been given to another folder. Equal inode
    // and device numbers show that the folder entered is the one examined; a difference ends the
    // walk with EAGAIN.
    if (next < 0 || ::fstat(next, &entered) != 0 || !S_ISDIR(entered.st_mode) || entered.st_ino != info.st_ino ||
        entered.st_dev != info.st_dev) {
      const int error = next < 0 ? errno : EAGAIN;
      if (next >= 0) ::close(next);
      return Fail(path, error, error == EAGAIN ? "a folder changed while walked" : std::string());
    }
    ::close(std::exchange(m_folder, next));
    m_folderPath = JoinName(m_folderPath, part);
  }
  m_name.clear();  // the path names a folder
  return true;
}

std::string CdnNameWalk::FolderPath() const { return m_folderPath.empty() ? "." : m_folderPath; }

std::string CdnNameWalk::Path() const {
  if (m_name.empty()) return FolderPath();
  return JoinName(m_folderPath, m_name);
}

bool CdnNameWalk::Stat(struct stat& info) const {
  if (m_folder < 0 || m_name.empty()) {
    errno = m_folder < 0 ? EBADF : EISDIR;
    return false;
  }
  return ::fstatat(m_folder, m_name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int CdnNameWalk::Open(int flags, mode_t mode) const { return OpenEntry(m_name, flags, mode); }

int CdnNameWalk::OpenEntry(const std::string& entry, int flags, mode_t mode) const {
  // Only a plain name within the walked folder is accepted, since a slash would let the kernel
  // walk further by itself. Failures are told through errno, as with openat.
  if (m_folder < 0 || IsFolderPart(entry) || entry.find('/') != std::string::npos) {
    errno = m_folder < 0 ? EBADF : EISDIR;
    return -1;
  }
  return ::openat(m_folder, entry.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool CdnNameWalk::RenameOver(const std::string& entry) const {
  if (m_folder < 0 || m_name.empty()) {
    errno = EBADF;
    return false;
  }
  // Both names are relative to the same folder. A link under the walk's name is itself replaced,
  // and its target stays untouched.
  return ::renameat(m_folder, entry.c_str(), m_folder, m_name.c_str()) == 0;
}

bool CdnNameWalk::RemoveEntry(const std::string& entry) const {
  if (m_folder < 0 || IsFolderPart(entry)) {
    errno = EBADF;
    return false;
  }
  return ::unlinkat(m_folder, entry.c_str(), 0) == 0;
}

bool CdnNameWalk::SyncFolder() const {
  if (m_folder < 0) return false;
  // fsync does not accept an O_PATH descriptor, so the folder is opened once more for reading.
  const int fd = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Returns a readable descriptor that the caller must close, or -1 with errno set and the reason
// filled in. *made becomes true only together with a returned descriptor.
int CdnMakeFolderAt(int folderFd, const std::string& name, mode_t mode, CdnFolderUse use, bool* made,
                    std::string* reason) {
  if (made) *made = false;
  const auto refuse = [reason](int error, const std::string& why = std::string()) {
    if (reason) *reason = why.empty() ? std::string(std::strerror(error)) : why;
    errno = error;
    return -1;
  };
  if (IsFolderPart(name) || name.find('/') != std::string::npos) return refuse(EINVAL);
  // Making comes first and EEXIST is no failure, so there is no gap between a look and the making.
  // A folder found there passes the same checks as a new one.
  bool fresh = ::mkdirat(folderFd, name.c_str(), mode) == 0;
  if (!fresh && errno != EEXIST) return refuse(errno);
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Saved because the fstatat below, which only finds out whether a link is the cause, may
    // overwrite errno.
    const int error = errno;
    struct stat entry {};
    if (::fstatat(folderFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode))
      return refuse(ELOOP, IsTrustedOwner(entry.st_uid)
                               ? "a link, not a folder; not written through"
                               : "a link of another user in a shared folder; not written through");
    return refuse(error == ELOOP ? ENOTDIR : error);
  }
  if (const std::string why = FolderUseRefusal(fd, use); !why.empty()) {
    ::close(fd);
    return refuse(EACCES, why);
  }
  if (made) *made = fresh;
  return fd;
}

int CdnMakeFolder(const std::string& path, mode_t mode, CdnFolderUse use, bool* made, std::string* failure) {
  if (made) *made = false;
  std::string trimmed = path;
  // Without its trailing slashes "out/" ends in the name "out", which can be made; with them the
  // walk would need the folder to exist. A lone "/" stays.
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  CdnNameWalk walk;
  const std::string refusal = CdnOthersLinkFailure(trimmed);
  if (!refusal.empty() || !walk.Walk(trimmed, CdnNameWalk::LastLink::Follow)) {
    if (failure) *failure = refusal.empty() ? walk.Failure() : refusal;
    return -1;
  }
  if (walk.Name().empty()) {
    // "." or "..": a folder that is there already, taken as it is found.
    const int fd = ::openat(walk.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && failure) *failure = path + ": " + std::strerror(errno);
    return fd;
  }
  std::string reason;
  const int fd = CdnMakeFolderAt(walk.Folder(), walk.Name(), mode, use, made, &reason);
  if (fd < 0 && failure) *failure = path + ": " + reason;
  return fd;
}

bool CdnRemoveOpenedTree(int parentFd, const std::string& name, int openedFd) {
  if (IsFolderPart(name) || name.find('/') != std::string::npos) return false;
  // A second descriptor is opened because closedir closes the one given to fdopendir, while
  // openedFd stays with the caller.
  const int listed = ::openat(openedFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return false;
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return false;
  }
  // The names are collected before anything is removed, so the removals do not disturb the
  // listing.
  std::vector<std::string> entries;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") entries.push_back(entryName);
  }
  ::closedir(listing);
  bool ok = true;
  // The call stands before "&& ok", so the remaining entries are still tried after one has failed.
  for (const std::string& entry : entries)
    ok = CdnRemoveTreeAt(openedFd, entry) && ok;
  struct stat opened {
  }, named{};
  // The name may meanwhile stand for another folder; it is removed only while it is still the one
  // that was emptied.
  if (::fstat(openedFd, &opened) != 0 || ::fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
    return false;
  return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0 && ok;
}

bool CdnRemoveTreeAt(int folderFd, const std::string& name) {
  if (IsFolderPart(name) || name.find('/') != std::string::npos) return false;
  // Tried first for whatever is there: files go at once, and a link is removed itself instead of
  // being entered. An entry already gone counts as removed.
  if (::unlinkat(folderFd, name.c_str(), 0) == 0) return true;
  if (errno == ENOENT) return true;
  // Linux answers EISDIR for a folder and POSIX names EPERM. EPERM has other causes too, but then
  // O_DIRECTORY below rejects anything that is not a folder.
  if (errno != EISDIR && errno != EPERM) return false;
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool removed = CdnRemoveOpenedTree(folderFd, name, fd);
  ::close(fd);
  return removed;
}

bool CdnRemoveTree(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  CdnNameWalk walk;
  // A missing path counts as success, since nothing is left to remove. Paths such as "/" or "a/.."
  // end without a name and are answered false.
  if (!walk.Walk(trimmed)) return walk.Error() == ENOENT && walk.Refused().empty();
  return !walk.Name().empty() && CdnRemoveTreeAt(walk.Folder(), walk.Name());
}

// Tells ahead of CdnMakeFolder, and without making anything, why the folder would be refused. An
// empty answer means no objection was found, not that the folder can be made: other walk failures
// also give it.
std::string CdnFolderToEnterRefusal(const std::string& path, CdnFolderUse use) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  if (std::string refusal = CdnOthersLinkFailure(trimmed); !refusal.empty()) return refusal;
  CdnNameWalk walk;
  if (!walk.Walk(trimmed, CdnNameWalk::LastLink::Follow) || walk.Name().empty()) return std::string();
  struct stat info {};
  if (!walk.Stat(info)) return std::string();  // to be made
  // The walk followed the last link, so one still seen here leads nowhere.
  if (S_ISLNK(info.st_mode)) return path + ": a link, not a folder; not written through";
  const int fd = walk.OpenEntry(walk.Name(), O_PATH | O_DIRECTORY);
  if (fd < 0) return path + ": " + std::strerror(errno);
  const std::string why = FolderUseRefusal(fd, use);
  ::close(fd);
  return why.empty() ? why : path + ": " + why;
}

std::string CdnOthersLinkOnTheWay(const std::string& path) {
  CdnNameWalk walk;
  if (walk.Walk(path) || walk.Refused().empty()) return std::string();
  const std::string& link = walk.Refused();
  // The link named in the path itself, or one a link of the user's led to.
  const bool named = path.compare(0, link.size() + 1, link + "/") == 0;
  return (named ? "its folder " + link + " is" : "it leads through " + link + ",") +
         " a link of another user in a shared folder; not written through";
}

std::string CdnOthersLinkFailure(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/')
    trimmed.pop_back();
  CdnNameWalk walk;
  // Only refused links matter here; a missing folder, for example, gives an empty answer and is
  // left to the caller's own attempt.
  if (!walk.Walk(trimmed)) return walk.Refused().empty() ? std::string() : walk.Failure();
  struct stat info {};
  if (walk.Stat(info) && S_ISLNK(info.st_mode) && !IsTrustedOwner(info.st_uid))
    return path + ": a link of another user in a shared folder; not written through";
  // The second walk goes on through the last link, which may be the user's own and yet lead
  // through a link of somebody else.
  if (!walk.Walk(trimmed, CdnNameWalk::LastLink::Follow) && !walk.Refused().empty()) return walk.Failure();
  return std::string();
}

std::string CdnOutputFileRefusal(const std::string& path) {
  CdnNameWalk walk;
  struct stat info {};
  if (!walk.Walk(path, CdnNameWalk::LastLink::Follow) || !walk.Stat(info) || !S_ISREG(info.st_mode))
    return std::string();
  struct stat named {};
  const bool link = ::lstat(path.c_str(), &named) == 0 && S_ISLNK(named.st_mode);
  // A rename needs write permission on the folder, not on the file, so it would replace a
  // read-only file; hence the mode is tested here.
  if (info.st_uid == ::geteuid())
    return (info.st_mode & S_IWUSR) ? std::string() : "the file is read-only; not replaced";
  // In a sticky folder only the file's owner or the folder's may rename
  // over the file.
  struct stat folder {};
  if (::geteuid() == 0 || ::fstat(walk.Folder(), &folder) != 0 || !(folder.st_mode & S_ISVTX) ||
      folder.st_uid == ::geteuid())
    return std::string();
  return (link ? "it leads to " + walk.Path() + ", a" : std::string("a")) +
         " file of another user in a shared folder; not replaced";
}

bool CdnWriteNewFile(const std::string& path, const void* data, std::size_t size, std::string* failure) {
  const auto fail = [&](const std::string& why) {
    if (failure) *failure = path + ": " + why;
    return false;
  };
  CdnNameWalk walk;
  if (!walk.Walk(path)) {
    if (failure) *failure = walk.Failure();
    return false;
  }
  if (walk.Name().empty()) return fail(std::strerror(EISDIR));
  // O_EXCL makes the call fail on any existing entry, even a link that leads nowhere, so the file
  // removed after a failed write is the one made here.
  const int fd = walk.Open(O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    const int error = errno;
    return fail(error == EEXIST ? std::string("a file of that name is there already; not replaced")
                                : std::string(std::strerror(error)));
  }
  const bool written = CdnWriteAll(fd, data, size) && ::fsync(fd) == 0;
  const int error = errno;
  // close runs even after a failed write, and its own failure counts too, since some file systems
  // report write errors only then. The errno of the write was saved before it.
  if (::close(fd) == 0 && written) return true;
  walk.RemoveEntry(walk.Name());  // the file made here, not whole
  return fail(std::strerror(written || error == 0 ? EIO : error));
}
