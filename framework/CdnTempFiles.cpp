#include "framework/CdnTempFiles.h"

#include "framework/CdnFileCopy.h"
#include "framework/CdnPath.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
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

// base/name made private, or a fresh mkdtemp folder beside it; empty when
// neither works. Results are kept per name for the process.
std::string PrivateFolder(const std::string& base, const std::string& name, bool create) {
  static std::vector<std::pair<std::string, std::string>> fallbacks;
  const std::string path = base + "/" + name;
  for (const auto& [wanted, made] : fallbacks)
    if (wanted == path) return made;
  if (create) mkdir(path.c_str(), 0700);
  if (IsPrivateFolder(path)) return path;
  if (!create) return std::string();
  std::string pattern = path + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return std::string();
  fallbacks.emplace_back(path, pattern);
  return pattern;
}

std::string SystemTempBase() {
  const char* env = std::getenv("TMPDIR");
  struct stat info {};
  if (env && env[0] == '/' && stat(env, &info) == 0 && S_ISDIR(info.st_mode)) {
    std::string base = env;
    while (base.size() > 1 && base.back() == '/')
      base.pop_back();
    return base;
  }
  return "/tmp";
}

std::string UserSuffix() { return std::to_string(static_cast<unsigned long>(geteuid())); }

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

CdnString SystemTempDirectory() {
  const std::string base = SystemTempBase();
  std::string folder = PrivateFolder(base, "dn-" + UserSuffix(), true);
  if (folder.empty()) folder = base;  // Last resort; files stay mkstemp-made.
  return CdnFromFsPath(WithSlash(folder));
}

// The names handed out to this process ("<folder>/dnXXXXXX.tmp").
std::set<std::string>& MadeNames() {
  static std::set<std::string> names;
  return names;
}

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
  return CdnFromFsPath(pattern);
}

}  // namespace

void SetTempDirectory(const CdnString& folder) {
  std::lock_guard guard(TempMutex());
  ApplicationTempFolder() = folder;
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
  if (error) return true;  // The folder went: nothing of the name is left.
  bool all = true;
  for (const fs::directory_entry& entry : it) {
    const std::string entryName = entry.path().filename().string();
    if (entryName.compare(0, file.size(), file) != 0 && entryName != folderForm) continue;
    std::error_code removal;
    // remove_all removes a link itself, not what it points to.
    fs::remove_all(entry.path(), removal);
    if (removal) all = false;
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

bool RemoveProcessTempNames() {
  std::set<std::string> names;
  {
    std::lock_guard guard(TempMutex());
    names.swap(MadeNames());
  }
  bool all = true;
  for (const std::string& name : names)
    all = RemoveMadeName(name) && all;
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

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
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

std::set<std::string>& Replacements() {
  static std::set<std::string> folders;
  return folders;
}

}  // namespace

const char* TempFolderLockName() { return kTempFolderLockName; }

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

CdnString MakePrivateFolderBeside(const CdnString& folder) {
  const std::filesystem::path wanted(WithoutSlash(CdnFsPath(folder)));
  const std::string base = wanted.parent_path().string();
  const std::string name = wanted.filename().string();
  if (base.empty() || name.empty()) return CdnString();
  std::lock_guard guard(TempMutex());
  const std::string made = PrivateFolder(base, name, true);
  if (made.empty()) return CdnString();
  if (made != wanted.string()) Replacements().insert(made);
  return CdnFromFsPath(made);
}

bool IsPrivateFolderReplacement(const CdnString& folder) {
  std::lock_guard guard(TempMutex());
  return Replacements().count(WithoutSlash(CdnFsPath(folder))) != 0;
}
