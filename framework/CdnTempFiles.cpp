#include "framework/CdnTempFiles.h"

#include "framework/CdnFileCopy.h"
#include "framework/CdnNameWalk.h"
#include "framework/CdnPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

std::mutex& TempMutex() {
  static std::mutex mutex;
  return mutex;
}

CdnString& ApplicationTempFolder() {
  static CdnString folder;
  return folder;
}

// A folder that only this user can enter: an existing one must be a real
// folder (not a link) owned by the user; group and other bits are removed.
bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

// Each wanted folder the process could not have, and the one used in its place.
std::vector<std::pair<std::string, std::string>>& Fallbacks() {
  static std::vector<std::pair<std::string, std::string>> fallbacks;
  return fallbacks;
}

const char kPrivateFolderMarker[] = ".dn-private-folder";

// Folders made by this process (mkdir, mkdtemp), for the end of a run that
// made them in place of an unusable TMPDIR.
std::vector<std::string>& MadeFolders() {
  static std::vector<std::string> folders;
  return folders;
}

// True when the folder holds the marker the program writes in a folder it
// made beside a wanted one: a regular file of the user's, not a link.
bool HasPrivateFolderMarker(const std::string& folder) {
  struct stat info {};
  const std::string marker = folder + "/" + kPrivateFolderMarker;
  return lstat(marker.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
}

// A private folder of the user's beside the path ("<path>-XXXXXX"): one this
// program made in an earlier run (a real folder of the user's, mode 0700,
// holding the program's marker) taken again, else a fresh one, marked;
// empty when none can be made. A folder of the user's own that only matches
// the name is never taken.
std::string FolderBeside(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path wanted(path);
  const std::string prefix = wanted.filename().string() + "-";
  std::vector<std::string> earlier;
  std::error_code error;
  for (fs::directory_iterator it(wanted.parent_path(), error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) earlier.push_back(name);
  }
  std::sort(earlier.begin(), earlier.end());
  for (const std::string& name : earlier) {
    const std::string candidate = (wanted.parent_path() / name).string();
    struct stat info {};
    if (lstat(candidate.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 07777) == 0700 && HasPrivateFolderMarker(candidate))
      return candidate;
  }
  std::string pattern = path + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::string();
  MadeFolders().push_back(pattern);
  // The folder is the process's own (mode 0700): nobody else can have put a link there.
  const int fd =
      open((pattern + "/" + kPrivateFolderMarker).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
  return pattern;
}

// base/name made private (with create; a free name is left free without),
// or a private folder beside it when the name is taken by anything else;
// empty when neither works. A replacement is kept per name for the process.
std::string PrivateFolder(const std::string& base, const std::string& name, bool create) {
  const std::string path = base + "/" + name;
  for (const auto& [wanted, made] : Fallbacks())
    if (wanted == path) return made;
  if (create && mkdir(path.c_str(), 0700) == 0) MadeFolders().push_back(path);
  if (IsPrivateFolder(path)) return path;
  struct stat info {};
  if (!create && lstat(path.c_str(), &info) != 0) return path;
  const std::string beside = FolderBeside(path);
  if (beside.empty()) return std::string();
  Fallbacks().emplace_back(path, beside);
  return beside;
}

std::string UserSuffix();

// Why the folder TMPDIR names cannot hold the user's private folder; empty
// when it can, or does not exist yet.
std::string TmpdirProblem(const std::string& named) {
  struct stat info {};
  if (stat(named.c_str(), &info) != 0) return std::string();
  if (!S_ISDIR(info.st_mode)) return "it is not a folder";
  CdnString why;
  if (IsParentOpenToOthers(CdnFromFsPath(named + "/dn-" + UserSuffix()), &why)) return CdnFsPath(why);
  return std::string();
}

// TMPDIR when it is an existing folder that can hold the user's private
// folder, else /tmp.
std::string SystemTempBase() {
  const char* env = std::getenv("TMPDIR");
  struct stat info {};
  if (env && env[0] == '/' && stat(env, &info) == 0 && S_ISDIR(info.st_mode)) {
    std::string base = env;
    while (base.size() > 1 && base.back() == '/')
      base.pop_back();
    if (TmpdirProblem(base).empty()) return base;
  }
  return "/tmp";
}

std::string UserSuffix() { return std::to_string(static_cast<unsigned long>(geteuid())); }

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// The folder that replaces an unusable TMPDIR for the run; empty when none.
std::string& TmpdirReplacement() {
  static std::string folder;
  return folder;
}

CdnString SystemTempDirectory() {
  const std::string base = SystemTempBase();
  // TMPDIR points at the replacement, which is itself the user's private
  // folder: it is used as such, not nested once more.
  if (!TmpdirReplacement().empty() && base == TmpdirReplacement()) return CdnFromFsPath(WithSlash(base));
  std::string folder = PrivateFolder(base, "dn-" + UserSuffix(), true);
  if (folder.empty()) folder = base;  // Last resort; files stay mkstemp-made.
  return CdnFromFsPath(WithSlash(folder));
}

// The names handed out to this process ("<folder>/dnXXXXXX.tmp").
std::set<std::string>& MadeNames() {
  static std::set<std::string> names;
  return names;
}

void RecordMadeName(const std::string& folder, const std::string& title);

// mkstemp in a folder; empty on failure.
CdnString CreateUniqueFile(const std::string& folder) {
  std::string pattern = WithSlash(folder) + "dnXXXXXX.tmp";
  const int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return CdnString();
  close(fd);
  {
    std::lock_guard guard(TempMutex());
    MadeNames().insert(pattern);
  }
  const std::string name = std::filesystem::path(pattern).filename().string();
  RecordMadeName(folder, name.substr(0, name.size() - 4));
  return CdnFromFsPath(pattern);
}

}  // namespace

namespace {

// The name of the application folder the process started with, directly in
// the system temporary folder.
std::string& DefaultFolderName() {
  static std::string name;
  return name;
}

// True when the name is "dn-<uid>" or a private folder taken beside it
// ("dn-<uid>-XXXXXX").
bool IsPrivateTempFolderName(const std::string& name) {
  const std::string own = "dn-" + UserSuffix();
  return name == own || (name.size() == own.size() + 7 && name.compare(0, own.size() + 1, own + "-") == 0);
}

}  // namespace

void SetTempDirectory(const CdnString& folder) {
  const std::filesystem::path path(WithoutSlash(CdnFsPath(folder)));
  std::lock_guard guard(TempMutex());
  const std::string system = WithoutSlash(CdnFsPath(SystemTempDirectory()));
  ApplicationTempFolder() = folder;
  if (DefaultFolderName().empty() && !folder.IsEmpty() && path.parent_path().string() == system)
    DefaultFolderName() = path.filename().string();
}

CdnString GetDefaultTempDirectory() {
  std::lock_guard guard(TempMutex());
  const std::string& name = DefaultFolderName();
  if (name.empty()) return CdnString();
  return CdnFromFsPath(WithSlash(CdnFsPath(SystemTempDirectory()) + name));
}

CdnString WorkingFolderForSaved(const CdnString& saved) {
  const std::filesystem::path path(WithoutSlash(CdnFsPath(saved)));
  std::string name;
  {
    std::lock_guard guard(TempMutex());
    name = DefaultFolderName();
  }
  if (saved.IsEmpty() || name.empty() || path.filename().string() != name ||
      !IsPrivateTempFolderName(path.parent_path().filename().string()))
    return saved;
  return GetDefaultTempDirectory();
}

CdnString GetTempDirectory(bool useApplicationFolder) {
  std::lock_guard guard(TempMutex());
  const CdnString& app = ApplicationTempFolder();
  if (useApplicationFolder && !app.IsEmpty()) {
    const std::string path = CdnFsPath(app);
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) mkdir(path.c_str(), 0700);
    return CdnFromFsPath(WithSlash(path));
  }
  return SystemTempDirectory();
}

CdnString MakeTempFileName(const CdnString& folder, bool /*keep*/) {
  const CdnString dir = folder.IsEmpty() ? GetTempDirectory(true) : folder;
  return CreateUniqueFile(CdnFsPath(dir));
}

bool IsNarrowSafe(const CdnString& text) {
  std::string narrow;
  std::u16string back;
  if (!CdnUtf16ToNarrow(text.Text(), narrow)) return false;
  return CdnNarrowToUtf16(narrow.c_str(), back) && back == text.Text();
}

CdnString MakeNarrowSafeTempFileName(bool createFolder) {
  const CdnString name = MakeTempFileName(CdnString(), false);
  if (IsNarrowSafe(name)) return name;
  std::string folder;
  {
    std::lock_guard guard(TempMutex());
    folder = PrivateFolder("/tmp", "vexholmTmp-" + UserSuffix(), createFolder);
  }
  if (folder.empty()) folder = "/tmp/vexholmTmp-" + UserSuffix();
  const CdnString made = CreateUniqueFile(folder);
  if (!made.IsEmpty()) return made;
  return JoinPath(CdnFromFsPath(folder), GetFileTitle(name) + CdnString(u".tmp"));
}

CdnString MakeNarrowSafeCopy(const CdnString& path) {
  if (IsNarrowSafe(path)) return path;
  const CdnString copy = MakeNarrowSafeTempFileName(true);
  return CopyFileContents(path, copy) ? copy : path;
}

CdnString GetModuleDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return CdnString();
  return GetDirectoryPart(CdnFromFsPath(std::string(buffer.data(), static_cast<std::size_t>(n))));
}

namespace {

// The made name a path is, or is derived from; empty when none.
std::string MadeNameOf(const std::string& path) {
  for (const std::string& name : MadeNames()) {
    const std::string folderForm = name.substr(0, name.size() - 4) + "tmp";
    if (path.compare(0, name.size(), name) == 0 || path.compare(0, folderForm.size(), folderForm) == 0) return name;
  }
  return std::string();
}

// Removes, in the name's folder, every entry named after it: the file
// itself, name + suffix, and the folder form (title + "tmp").
bool RemoveMadeName(const std::string& name) {
  namespace fs = std::filesystem;
  const fs::path made(name);
  const std::string file = made.filename().string();
  const std::string folderForm = file.substr(0, file.size() - 4) + "tmp";
  std::error_code error;
  fs::directory_iterator it(made.parent_path(), error);
  CdnNameWalk walk;
  const std::string folder = made.parent_path().empty() ? std::string(".") : made.parent_path().string();
  if (error || !walk.Walk(folder + "/")) return true;  // The folder went: nothing is left.
  bool all = true;
  for (const fs::directory_entry& entry : it) {
    const std::string entryName = entry.path().filename().string();
    if (entryName.compare(0, file.size(), file) != 0 && entryName != folderForm) continue;
    // Removed through the folder's descriptor: a link itself, never what it
    // points to.
    all = CdnRemoveTreeAt(walk.Folder(), entryName) && all;
  }
  return all;
}

}  // namespace

bool RemoveTempName(const CdnString& path) {
  std::string name;
  {
    std::lock_guard guard(TempMutex());
    name = MadeNameOf(CdnFsPath(path));
    if (name.empty()) return true;
    MadeNames().erase(name);
  }
  return RemoveMadeName(name);
}

namespace {
void PruneHeldRecords();
}  // namespace

bool RemoveProcessTempNames() {
  std::set<std::string> names;
  {
    std::lock_guard guard(TempMutex());
    names.swap(MadeNames());
  }
  bool all = true;
  for (const std::string& name : names)
    all = RemoveMadeName(name) && all;
  // The records of the folders held name only what is still there.
  PruneHeldRecords();
  return all;
}

namespace {

const char kTempFolderLockName[] = ".dn-in-use";

struct FolderHold {
  int fd = -1;
  int alone = 0;  // nested TakeTempFolderAlone
};

std::mutex& HoldMutex() {
  static std::mutex mutex;
  return mutex;
}

// Per lock file path.
std::map<std::string, FolderHold>& Holds() {
  static std::map<std::string, FolderHold> holds;
  return holds;
}

std::string LockPathOf(const CdnString& folder) { return WithoutSlash(CdnFsPath(folder)) + "/" + kTempFolderLockName; }

// The lock file opened: a regular file of the user's, not through a link;
// -1 when it is not one.
int OpenLockFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    close(fd);
    return -1;
  }
  return fd;
}

bool NamesLockFile(int fd, const std::string& path) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

int Flock(int fd, int operation) {
  int result = 0;
  do
    result = flock(fd, operation);
  while (result != 0 && errno == EINTR);
  return result;
}

// A shared lock (from fd when it is open) on the file the path names once
// locked: a process that emptied the folder meanwhile may have removed the
// one opened. The open descriptor, or -1.
int LockShared(const std::string& path, int fd) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (fd < 0) fd = OpenLockFile(path);
    if (fd < 0) return -1;
    if (Flock(fd, LOCK_SH) != 0) {
      close(fd);
      return -1;
    }
    if (NamesLockFile(fd, path)) return fd;
    close(fd);
    fd = -1;
  }
  return -1;
}

}  // namespace

namespace {

// The names made in a held folder are recorded in its lock file, a line
// "dnXXXXXX" each, for the removal of an earlier run's names: only a
// recorded name is the program's. A folder not held records nothing.
void RecordMadeName(const std::string& folder, const std::string& title) {
  std::lock_guard guard(HoldMutex());
  const auto hold = Holds().find(WithoutSlash(folder) + "/" + kTempFolderLockName);
  if (hold == Holds().end() || hold->second.fd < 0) return;
  const int fd = hold->second.fd;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || ((flags & O_APPEND) == 0 && fcntl(fd, F_SETFL, flags | O_APPEND) != 0)) return;
  const std::string line = title + "\n";
  (void)!write(fd, line.data(), line.size());
}

// The names recorded in the held lock file of the folder.
std::set<std::string> RecordedNames(const CdnString& folder) {
  std::set<std::string> titles;
  std::lock_guard guard(HoldMutex());
  const auto hold = Holds().find(LockPathOf(folder));
  if (hold == Holds().end() || hold->second.fd < 0) return titles;
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(hold->second.fd, buffer, sizeof buffer, at);
    if (n <= 0 || text.size() > (std::size_t(1) << 24)) break;
    text.append(buffer, std::size_t(n));
    at += n;
  }
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end - at == 8 && text.compare(at, 2, "dn") == 0) titles.insert(text.substr(at, 8));
    at = end + 1;
  }
  return titles;
}

// Replaces the record of the held folder with the titles.
void RewriteRecordedNames(const CdnString& folder, const std::set<std::string>& titles) {
  std::string text;
  for (const std::string& title : titles)
    text += title + "\n";
  std::lock_guard guard(HoldMutex());
  const auto hold = Holds().find(LockPathOf(folder));
  if (hold == Holds().end() || hold->second.fd < 0 || ftruncate(hold->second.fd, 0) != 0) return;
  (void)!pwrite(hold->second.fd, text.data(), text.size(), 0);
}

// Drops from the record of each folder this process holds the names nothing
// of is left in the folder, when no other running copy holds it (one that
// does may be recording a name of its own meanwhile).
void PruneHeldRecords() {
  std::vector<std::string> folders;
  {
    std::lock_guard guard(HoldMutex());
    for (const auto& [lock, hold] : Holds())
      if (hold.fd >= 0) folders.push_back(lock.substr(0, lock.size() - std::strlen(kTempFolderLockName) - 1));
  }
  for (const std::string& path : folders) {
    const CdnString folder = CdnFromFsPath(path);
    if (!TakeTempFolderAlone(folder)) continue;
    const std::set<std::string> recorded = RecordedNames(folder);
    std::set<std::string> live;
    std::error_code error;
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name.size() >= 8 && recorded.count(name.substr(0, 8))) live.insert(name.substr(0, 8));
    }
    if (!error && live != recorded) RewriteRecordedNames(folder, live);
    ShareTempFolder(folder);
  }
}

}  // namespace

const char* TempFolderLockName() { return kTempFolderLockName; }

const char* PrivateFolderMarkerName() { return kPrivateFolderMarker; }

bool HoldTempFolder(const CdnString& folder) {
  const std::string path = LockPathOf(folder);
  std::lock_guard guard(HoldMutex());
  FolderHold& hold = Holds()[path];
  if (hold.fd < 0) hold.fd = LockShared(path, -1);
  return hold.fd >= 0;
}

bool TakeTempFolderAlone(const CdnString& folder) {
  const std::string path = LockPathOf(folder);
  std::lock_guard guard(HoldMutex());
  FolderHold& hold = Holds()[path];
  if (hold.alone > 0) {
    ++hold.alone;
    return true;
  }
  if (hold.fd < 0) hold.fd = LockShared(path, -1);
  if (hold.fd < 0) return false;
  if (Flock(hold.fd, LOCK_EX | LOCK_NB) == 0 && NamesLockFile(hold.fd, path)) {
    hold.alone = 1;
    return true;
  }
  // Held by another copy (a failed conversion may have let the shared lock go).
  hold.fd = LockShared(path, hold.fd);
  return false;
}

void ShareTempFolder(const CdnString& folder) {
  const std::string path = LockPathOf(folder);
  std::lock_guard guard(HoldMutex());
  FolderHold& hold = Holds()[path];
  if (hold.alone == 0 || --hold.alone > 0) return;
  hold.fd = LockShared(path, hold.fd);
}

namespace {

// The private temporary folder, locked (flock, exclusive) by the copy whose
// end-of-run clean-up runs; -1 outside it. Only the user can open that
// folder, so no one else can hold the lock.
int& RunEndGate() {
  static int fd = -1;
  return fd;
}

}  // namespace

void BeginRunEnd() {
  if (RunEndGate() >= 0) return;
  const std::string folder = WithoutSlash(CdnFsPath(GetTempDirectory(false)));
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // Another copy's clean-up is short; one that hangs does not keep this
  // copy from ending.
  for (int attempt = 0; attempt < 6000; ++attempt) {
    if (Flock(fd, LOCK_EX | LOCK_NB) == 0) {
      RunEndGate() = fd;
      return;
    }
    if (errno != EWOULDBLOCK) break;
    usleep(10000);
  }
  close(fd);
}

void FinishRunEnd() {
  {
    std::lock_guard guard(HoldMutex());
    for (auto& [path, hold] : Holds()) {
      if (hold.fd >= 0) close(hold.fd);
      hold.fd = -1;
      hold.alone = 0;
    }
  }
  if (RunEndGate() >= 0) close(RunEndGate());
  RunEndGate() = -1;
}

namespace {

// "dnXXXXXX.tmp", anything named after it, or its folder form "dnXXXXXXtmp".
bool IsMadeNameForm(const std::string& name) {
  if (name.size() < 11 || name.compare(0, 2, "dn") != 0) return false;
  return name.compare(8, 4, ".tmp") == 0 || (name.size() == 11 && name.compare(8, 3, "tmp") == 0);
}

}  // namespace

bool RemoveEarlierTempNames(const CdnString& folder) {
  namespace fs = std::filesystem;
  if (!HoldTempFolder(folder) || !TakeTempFolderAlone(folder)) return false;
  std::set<std::string> own;
  {
    std::lock_guard guard(TempMutex());
    for (const std::string& name : MadeNames())
      own.insert(fs::path(name).filename().string().substr(0, 8));
  }
  // Only the names a run recorded as made here: a file of the user's that
  // merely has the form stays.
  const std::set<std::string> recorded = RecordedNames(folder);
  std::set<std::string> kept;
  for (const std::string& title : recorded)
    if (own.count(title)) kept.insert(title);
  bool all = true;
  std::error_code error;
  CdnNameWalk walk;
  if (WithoutSlash(CdnFsPath(folder)).empty() || !walk.Walk(WithoutSlash(CdnFsPath(folder)) + "/")) {
    ShareTempFolder(folder);
    return false;
  }
  for (fs::directory_iterator it(WithoutSlash(CdnFsPath(folder)), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!IsMadeNameForm(name) || own.count(name.substr(0, 8)) || !recorded.count(name.substr(0, 8))) continue;
    if (!CdnRemoveTreeAt(walk.Folder(), name)) {
      all = false;
      kept.insert(name.substr(0, 8));
    }
  }
  if (!error) RewriteRecordedNames(folder, kept);
  ShareTempFolder(folder);
  return all && !error;
}

bool RemoveFolderWhenOnlyOwnLeft(const CdnString& folder, const std::vector<std::string>& ownNames) {
  namespace fs = std::filesystem;
  const std::string path = WithoutSlash(CdnFsPath(folder));
  struct stat info {};
  if (path.empty() || lstat(path.c_str(), &info) != 0) return errno == ENOENT;
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  // Held alone, no copy starts to use it; one starting meanwhile makes its
  // lock file anew and the folder stays its.
  if (!TakeTempFolderAlone(folder)) return false;
  std::set<std::string> own(ownNames.begin(), ownNames.end());
  own.insert(kTempFolderLockName);
  if (IsPrivateFolderReplacement(folder)) own.insert(kPrivateFolderMarker);
  std::vector<fs::path> entries;
  bool onlyOwn = true;
  std::error_code error;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::error_code kind;
    onlyOwn = onlyOwn && own.count(it->path().filename().string()) && !it->is_directory(kind);
    entries.push_back(it->path());
  }
  bool gone = false;
  if (onlyOwn && !error) {
    for (const fs::path& entry : entries)
      unlink(entry.c_str());
    gone = rmdir(path.c_str()) == 0;
  }
  ShareTempFolder(folder);
  return gone;
}

CdnString MakePrivateFolderBeside(const CdnString& folder) {
  const std::filesystem::path wanted(WithoutSlash(CdnFsPath(folder)));
  const std::string base = wanted.parent_path().string();
  const std::string name = wanted.filename().string();
  if (base.empty() || name.empty()) return CdnString();
  std::lock_guard guard(TempMutex());
  const std::string made = PrivateFolder(base, name, true);
  return made.empty() ? CdnString() : CdnFromFsPath(made);
}

bool IsPrivateFolderReplacement(const CdnString& folder) {
  const std::string path = std::filesystem::path(WithoutSlash(CdnFsPath(folder))).lexically_normal().string();
  std::lock_guard guard(TempMutex());
  for (const auto& [wanted, made] : Fallbacks())
    if (made == path) return true;
  return false;
}

namespace {

CdnString Reason(const char* text) { return CdnString::FromUtf8(text); }

bool Failed(CdnString* reason, const CdnString& why) {
  if (reason) *reason = why;
  return false;
}

bool SystemFailure(CdnString* reason, int error) { return Failed(reason, CdnFromFsPath(std::strerror(error))); }

}  // namespace

CdnString GetNamedSystemTempFolder() {
  namespace fs = std::filesystem;
  const char* env = std::getenv("TMPDIR");
  if (!env || !env[0]) return CdnString(u"/tmp");
  std::error_code error;
  fs::path named = fs::path(env).lexically_normal();
  if (named.is_relative()) named = (fs::current_path(error) / named).lexically_normal();
  const fs::path canonical = fs::canonical(named, error);
  if (!error) named = canonical;
  if (!TmpdirProblem(named.string()).empty()) return CdnString(u"/tmp");
  return CdnFromFsPath(WithoutSlash(named.string()));
}

CdnString GetUnusableTempFolderNotice() {
  const char* env = std::getenv("TMPDIR");
  if (!env || !env[0]) return CdnString();
  std::string named = env;
  if (named[0] != '/') {
    std::error_code error;
    named = (std::filesystem::current_path(error) / named).lexically_normal().string();
  }
  named = WithoutSlash(named);
  const std::string problem = TmpdirProblem(named);
  if (problem.empty()) return CdnString();
  return CdnFromFsPath("TMPDIR names " + std::string(env) + ", which cannot be used: " + problem +
                       "; the temporary files go to " + WithoutSlash(CdnFsPath(GetTempDirectory(false))) + " instead.");
}

void SetTmpdirReplacement(const CdnString& folder) {
  std::lock_guard guard(TempMutex());
  TmpdirReplacement() = WithoutSlash(CdnFsPath(folder));
}

bool RemoveTmpdirReplacement() {
  std::string folder;
  {
    std::lock_guard guard(TempMutex());
    folder = TmpdirReplacement();
  }
  if (folder.empty()) return true;
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) return true;
  // Only the user's own real folder, as it was taken: never a link put in
  // its place, nor another user's.
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  // Another running copy's files there stay with it; held alone, no copy
  // starts to use it before it is gone.
  const CdnString held = CdnFromFsPath(folder);
  if (!TakeTempFolderAlone(held)) return false;
  return RemoveFolderTree(held);
}

bool RemoveFoldersMadeBelow(const CdnString& base) {
  const std::string below = WithSlash(WithoutSlash(CdnFsPath(base)));
  std::vector<std::string> made;
  {
    std::lock_guard guard(TempMutex());
    const std::string& replacement = TmpdirReplacement();
    for (const std::string& folder : MadeFolders()) {
      if (folder.compare(0, below.size(), below) != 0) continue;
      if (!replacement.empty() && (folder == replacement || folder.rfind(WithSlash(replacement), 0) == 0)) continue;
      made.push_back(folder);
    }
  }
  bool all = true;
  // The outermost first: a folder inside one removed goes with it.
  std::sort(made.begin(), made.end());
  for (const std::string& folder : made) {
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) continue;
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) continue;
    // Another running copy's files there stay with it.
    const CdnString held = CdnFromFsPath(folder);
    if (!TakeTempFolderAlone(held)) {
      all = false;
      continue;
    }
    all = RemoveFolderTree(held) && all;
  }
  return all;
}

CdnString GetUserFolderName(const CdnString& prefix) {
  return CdnFromFsPath(CdnFsPath(GetNamedSystemTempFolder()) + "/" + CdnFsPath(prefix) + UserSuffix());
}

CdnString GetUserFolder(const CdnString& prefix) {
  const std::string base = CdnFsPath(GetNamedSystemTempFolder());
  const std::string name = CdnFsPath(prefix) + UserSuffix();
  std::lock_guard guard(TempMutex());
  const std::string folder = PrivateFolder(base, name, false);
  return CdnFromFsPath(folder.empty() ? base + "/" + name : folder);
}

bool MakePrivateFolder(const CdnString& folder, CdnString* reason) {
  if (folder.IsEmpty()) return Failed(reason, Reason("no folder name"));
  const std::string path = WithoutSlash(CdnFsPath(folder));
  // The folder itself is made private at once; missing parents as usual.
  int made = mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
  if (made == ENOENT) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    made = mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
  }
  if (made == 0) {
    std::lock_guard guard(TempMutex());
    MadeFolders().push_back(path);
  }
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return SystemFailure(reason, made != 0 && made != EEXIST ? made : errno);
  if (S_ISLNK(info.st_mode)) return Failed(reason, Reason("it is a symbolic link"));
  if (!S_ISDIR(info.st_mode)) return Failed(reason, Reason("it is not a folder"));
  if (info.st_uid != geteuid()) return Failed(reason, Reason("it belongs to another user"));
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) return SystemFailure(reason, errno);
  if (faccessat(AT_FDCWD, path.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return SystemFailure(reason, errno);
  if (reason) *reason = CdnString();
  return true;
}

CdnString MakeOwnFolder(const CdnString& name) {
  const std::string path = WithoutSlash(CdnFsPath(name));
  if (path.empty()) return CdnString();
  if (mkdir(path.c_str(), 0700) == 0) return CdnFromFsPath(path);
  std::string pattern = path + "-XXXXXX";
  return mkdtemp(pattern.data()) ? CdnFromFsPath(pattern) : CdnString();
}

namespace {

// True when another user can rename or replace an entry of the folder: it
// is another user's (but root's), or others may write in it and it is not a
// sticky folder of root's (such as /tmp) or of the user's, in which nobody
// but the owner of an entry may rename or remove it.
bool IsFolderOpenToOthers(const struct stat& info) {
  const bool sticky = (info.st_mode & S_ISVTX) != 0 && (info.st_uid == 0 || info.st_uid == geteuid());
  if (info.st_uid != geteuid() && info.st_uid != 0 && (info.st_mode & S_IWUSR) != 0) return true;
  return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && !sticky;
}

// The first folder from the path's parent up to the root that is open to
// others; empty when none is.
std::string OpenAncestor(const std::filesystem::path& path) {
  for (std::filesystem::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
    struct stat info {};
    if (stat(folder.c_str(), &info) == 0 && IsFolderOpenToOthers(info)) return folder.string();
    if (folder == folder.root_path()) break;
  }
  return std::string();
}

}  // namespace

bool IsParentOpenToOthers(const CdnString& folder, CdnString* reason) {
  namespace fs = std::filesystem;
  const fs::path path = fs::path(WithoutSlash(CdnFsPath(folder))).lexically_normal();
  if (path.empty() || !path.has_parent_path()) return false;
  // Every folder on the way as named, then on the way the links lead: a
  // folder below one another user may rename can be replaced with it.
  std::string open = OpenAncestor(path);
  if (open.empty()) {
    std::error_code error;
    const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
    if (!error && !parent.empty()) open = OpenAncestor(parent / path.filename());
  }
  if (open.empty()) return false;
  if (reason) *reason = CdnFromFsPath("other users can write in the folder " + open);
  return true;
}

bool IsUsableWorkingFolder(const CdnString& folder, CdnString* reason) {
  const std::string path = WithoutSlash(CdnFsPath(folder));
  if (path.empty()) return Failed(reason, Reason("no folder name"));
  if (IsParentOpenToOthers(folder, reason)) return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return true;
    return SystemFailure(reason, errno);
  }
  if (S_ISLNK(info.st_mode)) return Failed(reason, Reason("it is a symbolic link"));
  if (!S_ISDIR(info.st_mode)) return Failed(reason, Reason("it is not a folder"));
  if (info.st_uid != geteuid()) return Failed(reason, Reason("it belongs to another user"));
  return true;
}

bool RemoveFolderTree(const CdnString& folder) {
  // Through descriptors: links as entries, never what they point to.
  return CdnRemoveTree(WithoutSlash(CdnFsPath(folder)));
}

bool EmptyFolder(const CdnString& folder, const std::vector<CdnString>& kept) {
  namespace fs = std::filesystem;
  std::set<std::string> keptNames{kTempFolderLockName, kPrivateFolderMarker};
  const std::string path = WithoutSlash(CdnFsPath(folder));
  for (const CdnString& name : kept)
    keptNames.insert(fs::path(WithoutSlash(CdnFsPath(name))).lexically_normal().string());
  bool all = true;
  std::error_code error;
  CdnNameWalk walk;
  if (path.empty() || !walk.Walk(path + "/")) return false;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    const fs::path entry = it->path();
    if (keptNames.count(entry.filename().string()) || keptNames.count(entry.lexically_normal().string())) continue;
    all = CdnRemoveTreeAt(walk.Folder(), entry.filename().string()) && all;
  }
  return all && !error;
}
