/*
 * Works on path text and on the files and folders it names. Most routines copy a possibly null
 * char pointer into a std::string, work on that copy and hand back a KString. Clean does the
 * normalising, KFbxGetAbsolutePath puts the working folder in front before cleaning, and the
 * relative-path and folder-creation routines build on the result. File-system failures come back
 * as false, 0 or empty text, and std::filesystem is called through its error_code forms so that it
 * reports them without throwing. A folder scan keeps its place in a KFbxDirectoryScannerState:
 * Open stops at the first match, and Next moves on from there, so a caller reads the current entry
 * before it calls Next.
 */
#include "interchange/base/files/KFbxPath.h"

#include "interchange/base/files/KFbxStdioFile.h"
#include "interchange/base/memory/KFbxMemory.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Building a std::string from a null pointer is undefined, so null becomes the empty text here and
// the callers need no check of their own.
std::string Text(const char* path) { return path ? std::string(path) : std::string(); }

size_t LastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// Normalises with either separator; T is char or wchar_t.
template <typename T> std::basic_string<T> Clean(const std::basic_string<T>& path) {
  // The comparison is made in T because IsSeparator takes a plain char and would narrow a wide
  // character.
  auto separator = [](T c) { return c == T('/') || c == T('\\'); };
  const bool absolute = !path.empty() && separator(path[0]);
  std::vector<std::basic_string<T>> pieces;
  // Counts the ".." pieces that found nothing to cancel. They can only stand before all kept
  // pieces: "../../x" gives 2 and the single piece "x", while "a/../b" cancels "a" and leaves the
  // count at 0.
  size_t leadingUp = 0;
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && separator(path[i]))
      ++i;
    size_t start = i;
    while (i < path.size() && !separator(path[i]))
      ++i;
    // Only trailing separators lead here: the skip loop reached the end of the text and no piece
    // follows. Runs such as "a//b" are swallowed by that same loop.
    if (i == start) continue;
    std::basic_string<T> piece = path.substr(start, i - start);
    if (piece.size() == 1 && piece[0] == T('.')) continue;
    if (piece.size() == 2 && piece[0] == T('.') && piece[1] == T('.')) {
      if (!pieces.empty())
        pieces.pop_back();
      else
        ++leadingUp;
      continue;
    }
    pieces.push_back(piece);
  }
  std::basic_string<T> out;
  if (absolute) {
    // An absolute path cannot climb above its root, so "/../x" and "/a/../.." both give the empty
    // text, which callers can tell from the root "/".
    if (leadingUp > 0) return out;
    out.push_back(T('/'));
  } else {
    for (size_t k = 0; k < leadingUp; ++k) {
      out.push_back(T('.'));
      out.push_back(T('.'));
      out.push_back(T('/'));
    }
  }
  for (const auto& piece : pieces) {
    out += piece;
    out.push_back(T('/'));
  }
  // Each piece was written with a '/' behind it, so "a/./b/../c" stands as "a/c/" and loses the
  // last one here. The size test keeps the lone "/" of the root. A path that cancels out, such as
  // "a/..", is already empty.
  if (out.size() > 1 && out.back() == T('/')) out.pop_back();
  return out;
}

std::string WorkingFolder() {
  std::error_code error;
  fs::path current = fs::current_path(error);
  return error ? std::string() : current.string();
}

// The full path the system would make: relative paths behind the working
// folder, then cleaned (links are not resolved).
std::string FullPath(const char* path) { return KFbxGetAbsolutePath(path).Text(); }

// Splits without resolving "." or "..", so callers that compare or create folders pass text that
// has been cleaned first. Leading, doubled and trailing separators give no empty parts, which also
// means that the root leaves no trace in the result.
std::vector<std::string> Components(const std::string& folder) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < folder.size()) {
    while (i < folder.size() && IsSeparator(folder[i]))
      ++i;
    size_t start = i;
    while (i < folder.size() && !IsSeparator(folder[i]))
      ++i;
    if (i > start) parts.push_back(folder.substr(start, i - start));
  }
  return parts;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// On false the struct is not to be read. The test on *path keeps the empty text from reaching
// stat.
bool StatPath(const char* path, struct stat& info) { return path && *path && stat(path, &info) == 0; }

}  // namespace

// ---- Splitting -----------------------------------------------------------------

KString KFbxGetFileName(const char* path, bool keepExtension) {
  std::string text = Text(path);
  size_t cut = LastSeparator(text);
  std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
  if (!keepExtension) {
    // The dot is searched in the name alone, so a dot in a folder name is never cut. "a.tar.gz"
    // becomes "a.tar", and a dot file such as ".profile" becomes empty.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
  }
  return KString(name.c_str());
}

KString KFbxGetExtension(const char* path) {
  std::string text = Text(path);
  size_t dot = text.rfind('.');
  size_t cut = LastSeparator(text);
  // A dot before the last separator belongs to a folder: "a.b/c" has no extension. The result is
  // without the dot, "jpg" for "x.jpg".
  if (dot == std::string::npos || (cut != std::string::npos && dot < cut)) return KString();
  return KString(text.substr(dot + 1).c_str());
}

KString KFbxGetDirectory(const char* path) {
  std::string text = Text(path);
  // On text from Clean, where '/' is the only separator, this cut and the one in KFbxGetFileName
  // fall on the same place. A file directly in the root gives the empty text, not "/", and callers
  // that need the root handle that case themselves.
  size_t cut = text.rfind('/');
  if (cut == std::string::npos) cut = text.rfind('\\');
  return cut == std::string::npos ? KString() : KString(text.substr(0, cut).c_str());
}

KString KFbxGetParentPath(const char* path) {
  std::string text = Text(path);
  size_t cut = text.rfind('/');
  if (cut == std::string::npos) cut = text.rfind('\\');
  return cut == std::string::npos ? KString(text.c_str()) : KString(text.substr(0, cut).c_str());
}

KString KFbxGetPathRoot(const char* path) { return path && IsSeparator(path[0]) ? KString("/") : KString(); }

KString KFbxGetPathComponent(const char* path, int depth) {
  if (depth < 0) return KFbxGetParentPath(path);
  std::string text = Text(path);
  std::vector<std::string> parts = Components(text);
  if (!text.empty() && IsSeparator(text[0])) parts.insert(parts.begin(), "/");
  // The first component is always skipped. "/a/b" splits into "/", "a", "b", so depth 0 gives "a"
  // and depth 1 gives "b"; the relative "a/b" gives "b" at depth 0.
  size_t index = size_t(depth) + 1;
  return index < parts.size() ? KString(parts[index].c_str()) : KString();
}

KString KFbxSplitNumberSuffix(const char* text, int* number) {
  std::string value = Text(text);
  if (number) *number = 0;
  size_t open = value.rfind('(');
  if (value.empty() || value.back() != ')' || open == std::string::npos) return KString(value.c_str());
  // For "node(12)" open is 4, and atoi reads "12" and stops at the closing parenthesis. The last
  // opening parenthesis counts, so "a(1)(2)" gives "a(1)" and 2.
  if (number) *number = std::atoi(value.c_str() + open + 1);
  return KString(value.substr(0, open).c_str());
}

KString KFbxChangeExtension(const char* path, const char* extension) {
  std::string text = Text(path);
  size_t dot = text.rfind('.');
  size_t cut = LastSeparator(text);
  // Only a dot behind the last separator is an extension: with ".fbx", "a/b.txt" becomes "a/b.fbx"
  // and "a.b/c" becomes "a.b/c.fbx". The new extension is appended as it stands, so null or empty
  // text just removes the old one.
  if (dot != std::string::npos && (cut == std::string::npos || dot > cut)) text.resize(dot);
  text += Text(extension);
  return KString(text.c_str());
}

// ---- Predicates ---------------------------------------------------------------

bool KFbxIsRelativePath(const char* path) { return path && !IsSeparator(path[0]); }

bool KFbxHasExtension(const char* path, const char* extension) {
  // The extension is compared without its dot, so pass "fbx" and not ".fbx". Null or empty text
  // asks whether the path has no extension.
  return KFbxGetExtension(path).CompareIgnoreCase(extension ? extension : "") == 0;
}

bool KFbxFileExists(const char* path) {
  if (!path || !*path) return false;
  // A folder opens for reading here as well: it is not a file.
  struct stat info {};
  if (stat(path, &info) == 0 && S_ISDIR(info.st_mode)) return false;
  KFbxStdioFile file;
  bool opened = file.Open(path, "rb");
  file.Close();
  return opened;
}

bool KFbxFolderExists(const char* path) {
  // An empty folder part means the working folder, as in the path "a.txt", and so counts as
  // existing.
  if (!path || !*path) return true;
  std::error_code error;
  return fs::is_directory(fs::path(path), error);
}

bool KFbxIsHidden(const char* path) {
  KString name = KFbxGetFileName(path);
  return name.GetLen() > 0 && name.Text()[0] == '.' && name != "." && name != "..";
}

bool KFbxIsReadOnly(const char* path) {
  struct stat info {};
  return StatPath(path, info) && (info.st_mode & S_IWUSR) == 0;
}

bool KFbxIsFolderEmpty(const char* path) {
  KFbxDirectoryScanner scanner;
  // Open also answers false when the folder cannot be listed, so true here does not prove that the
  // folder exists.
  return !scanner.Open(path);
}

// ---- Normalising and joining ------------------------------------------------------

KString KFbxCleanPath(const char* path) { return KString(Clean(Text(path)).c_str()); }

void KFbxCleanPathWide(wchar_t* destination, size_t capacity, const wchar_t* source) {
  if (!destination || capacity == 0) return;
  std::wstring cleaned = Clean(std::wstring(source ? source : L""));
  // Room is kept for the terminator: with capacity 4, "abcdef" is cut to "abc". The cleaned text
  // is a separate string, which is why destination and source may be the same block.
  if (cleaned.size() >= capacity) cleaned.resize(capacity - 1);
  std::wmemcpy(destination, cleaned.c_str(), cleaned.size() + 1);
}

KString KFbxMakeAbsolutePath(const char* folder, const char* path) {
  std::string text = Text(path);
  // Null and empty paths count as relative here, so the result for them is the folder with its
  // '/'. With a null or empty folder the path comes back unchanged.
  if (!KFbxIsRelativePath(text.c_str())) return KString(text.c_str());
  std::string out = Text(folder);
  if (!out.empty() && !IsSeparator(out.back())) out += '/';
  return KString((out + text).c_str());
}

KString KFbxGetFullPath(const char* folder, const char* path) {
  return KFbxCleanPath(KFbxMakeAbsolutePath(folder, path).Text());
}

KString KFbxGetAbsolutePath(const char* path) {
  if (!path) return KString();
  if (!KFbxIsRelativePath(path)) return KFbxCleanPath(path);
  // When the working folder cannot be found this is empty, and the result is then the cleaned
  // path, still relative.
  std::string folder = WorkingFolder();
  if (!folder.empty() && !IsSeparator(folder.back())) folder += '/';
  return KFbxCleanPath((folder + path).c_str());
}

// For base "/p/scene/a.fbx" and target "/p/tex/b.jpg" the folders are p, scene and p, tex. One is
// common, so one "../" leaves scene, "tex/" enters the other, and the result is "../tex/b.jpg".
// The last component of the base is taken as a file name even when a separator follows it, because
// cleaning removes that separator.
KString KFbxGetRelativePath(const char* baseFile, const char* targetFile) {
  std::string base = FullPath(baseFile);
  std::string target = FullPath(targetFile);
  // Both texts are normally absolute. One that cleaned to nothing, by climbing above the root, has
  // no root, and no relative path can join it to the other, so the full target is returned.
  if (KFbxGetPathRoot(base.c_str()) != KFbxGetPathRoot(target.c_str())) return KString(target.c_str());
  auto folderOf = [](const std::string& full) {
    std::string folder = KFbxGetDirectory(full.c_str()).Text();
    // A file in the root has the root as its folder.
    if (folder.empty() && !KFbxIsRelativePath(full.c_str())) return std::vector<std::string>();
    // Reached only for a text without a root, for example one that cleaned to nothing. The working
    // folder then stands in as its folder.
    if (folder.empty()) folder = WorkingFolder();
    return Components(folder + "/");
  };
  std::vector<std::string> from = folderOf(base);
  std::vector<std::string> to = folderOf(target);
  size_t common = 0;
  while (common < from.size() && common < to.size() && EqualIgnoringCase(from[common], to[common]))
    ++common;
  std::string out;
  for (size_t k = common; k < from.size(); ++k)
    out += "../";
  for (size_t k = common; k < to.size(); ++k)
    out += to[k] + "/";
  out += KFbxGetFileName(target.c_str()).Text();
  return KString(out.c_str());
}

KString KFbxGetCleanRelativePath(const char* baseFile, const char* targetFile) {
  std::string targetFolder = KFbxGetDirectory(FullPath(targetFile).c_str()).Text();
  // The relative path of the target's folder, taken as a file of its parent.
  KString folder = KFbxGetRelativePath(baseFile, (targetFolder + "/.").c_str());
  std::string relative = folder.Text();
  if (!relative.empty() && relative.back() == '.') relative.pop_back();
  // With base "/p/scene/a.fbx" and target "/p/tex/b.jpg", the "/." is cleaned away and "tex" is
  // treated as a file in "/p". The relative text is "../tex", and joining the name gives
  // "../tex/b.jpg".
  return KFbxGetFullPath(relative.c_str(), KFbxGetFileName(targetFile).Text());
}

// ---- Files and folders --------------------------------------------------------------

bool KFbxCopyFile(const char* destination, const char* source) {
  // The source is opened first, so a missing source leaves an existing destination untouched;
  // opening with "wb" empties the destination.
  KFbxStdioFile in;
  if (!in.Open(source, "rb")) return false;
  KFbxStdioFile out;
  if (!out.Open(destination, "wb")) return false;
  const size_t blockSize = 1048576;
  void* block = KFbxAllocate(blockSize);
  if (!block) return false;
  bool copied = false;
  bool written = true;
  for (;;) {
    size_t got = in.Read(block, blockSize);
    if (got == 0) break;
    // A short write (a full disk) is a failed copy, not a shorter one.
    written = out.Write(block, got) == got && written;
    copied = true;
  }
  KFbxFree(block);
  // Close comes first in the expression because buffered data may fail only when it is flushed.
  // Skipping it after a failed write would also leave its answer unasked. An empty source never
  // sets copied, so it gives false.
  written = out.Close() && written;
  return copied && written;
}

bool KFbxRenameFile(const char* oldPath, const char* newPath) {
  // On POSIX an existing file at the new path is replaced, and a move to another file system
  // fails.
  return oldPath && newPath && std::rename(oldPath, newPath) == 0;
}

bool KFbxDeleteFolder(const char* folder, bool recursive) {
  if (!folder || !*folder) return false;
  std::error_code error;
  fs::directory_iterator it(fs::path(folder), error);
  if (!error) {
    for (; it != fs::directory_iterator(); it.increment(error)) {
      std::error_code ignored;
      // A link is an entry of its own: never followed.
      fs::file_status status = it->symlink_status(ignored);
      if (fs::is_directory(status)) {
        // The result is not needed: a sub-folder that could not be removed keeps this folder from
        // being empty, and the rmdir at the end then fails and reports it.
        if (recursive) KFbxDeleteFolder(it->path().c_str(), true);
      } else {
        fs::remove(it->path(), ignored);
      }
      if (error) break;
    }
  }
  // rmdir removes only empty folders, so its answer covers the whole run. Without recursive, a
  // folder holding sub-folders loses its files but stays, and the result is false.
  return rmdir(folder) == 0;
}

void KFbxDeleteFolderFiles(const char* folder) {
  if (!folder || !*folder) return;
  std::string cleaned = KFbxCleanPath(folder).Text();
  std::error_code error;
  fs::directory_iterator it(fs::path(cleaned), error);
  if (!error) {
    for (; it != fs::directory_iterator(); it.increment(error)) {
      std::error_code ignored;
      if (!fs::is_directory(it->symlink_status(ignored))) {
        std::string entry = KFbxCleanPath((cleaned + "/" + it->path().filename().string()).c_str()).Text();
        // Writable again first (the attributes set to normal).
        struct stat info {};
        // chmod follows links, so a link is left out; otherwise the mode of the file it points to
        // would change. lstat is what lets the link be recognised.
        if (lstat(entry.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) chmod(entry.c_str(), info.st_mode | S_IWUSR);
        std::remove(entry.c_str());
      }
      if (error) break;
    }
  }
  rmdir(cleaned.c_str());
}

bool KFbxCreateFolders(const char* path) {
  if (!path || !*path) return false;
  // The full path has lost any trailing separator, so the text as given decides what the last
  // component is. "out/tex/" creates out and out/tex, while "out/tex/a.png" creates the same two
  // and no a.png.
  std::string full = FullPath(path);
  std::string text = Text(path);
  // The folder part: a file path creates its file's folder.
  std::string folder = IsSeparator(text.back()) ? full : KFbxGetDirectory(full.c_str()).Text();
  // A file directly in the root, such as "/a.txt", has an empty folder part.
  if (folder.empty()) folder.assign(1, '/');
  if (KFbxFolderExists(folder.c_str())) return true;
  std::string prefix;
  for (const std::string& piece : Components(folder)) {
    prefix.push_back('/');
    prefix.append(piece);
    // Folders are made from the root downwards, since mkdir needs the parent to exist. EEXIST is
    // no failure: another process may create the folder between the check and the mkdir.
    if (!KFbxFolderExists(prefix.c_str()) && mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool KFbxSetCurrentFolder(const char* folder) { return folder && chdir(folder) == 0; }

KString KFbxGetCurrentFolder() { return KString(WorkingFolder().c_str()); }

KString KFbxGetApplicationFolder() {
  char buffer[PATH_MAX + 1];
  // readlink writes no terminator, so the buffer has one byte more than the length passed and the
  // end is set by hand.
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return KString();
  buffer[n] = '\0';
  std::string folder = KFbxGetParentPath(buffer).Text();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return KString(folder.c_str());
}

KString KFbxGetTempFolder() {
  // P_tmpdir is a constant of the C library, so TMPDIR has no influence here;
  // KFbxGetTempFolderFromEnvironment is the routine that reads it.
  std::string folder = P_tmpdir;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return KString(folder.c_str());
}

int KFbxGetTempFolderFromEnvironment(int capacity, char* buffer) {
  if (!buffer || capacity < 1) return 0;
  const char* value = std::getenv("TMPDIR");
  if (!value) {
    // Three characters and the terminator need a capacity of at least 4.
    if (capacity <= 3) return 0;
    std::memcpy(buffer, "w:\\", 4);
    return 3;
  }
  std::string folder = value;
  if (folder.empty() || folder.back() != '/') folder += '/';
  // The terminator must fit too: "/tmp/" has 5 characters and needs a capacity of 6. The buffer is
  // left unwritten when 0 is returned.
  if (int(folder.size()) >= capacity) return 0;
  std::memcpy(buffer, folder.c_str(), folder.size() + 1);
  return int(folder.size());
}

KString KFbxMakeTempFileName(const char* folder, const char* prefix) {
  std::string where = folder && *folder ? std::string(folder) : std::string(KFbxGetTempFolder().Text());
  if (!where.empty() && !IsSeparator(where.back())) where += '/';
  std::string name = where + Text(prefix) + "XXXXXX";
  // mkstemp replaces the six X in place, so it needs a writable, terminated copy of the name. It
  // also creates the file, which reserves the name against other processes; the descriptor is
  // closed, but the file stays and is the caller's to delete.
  std::vector<char> pattern(name.begin(), name.end());
  pattern.push_back('\0');
  int fd = mkstemp(pattern.data());
  if (fd < 0) return KString();
  close(fd);
  return KString(pattern.data());
}

int64_t KFbxGetFileSize(const char* path) {
  struct stat info {};
  // The 0 for a failure looks the same as the size of an empty file; use KFbxFileExists to tell
  // them apart.
  return StatPath(path, info) ? int64_t(info.st_size) : 0;
}

int64_t KFbxGetFileModificationTime(const char* path) {
  struct stat info {};
  return StatPath(path, info) ? int64_t(info.st_mtime) : 0;
}

bool KFbxSetFileTime(const char* path, int64_t time) {
  if (!path) return false;
  KString full = KFbxGetAbsolutePath(path);
  // The first entry is the access time and the second the modification time; the microseconds are
  // set to 0.
  timeval times[2] = {{time_t(time), 0}, {time_t(time), 0}};
  return utimes(full.Text(), times) == 0;
}

KString KFbxGetFileSizeText(const char* path, bool plain) {
  // The limits are 1024, 1024 squared and 1024 cubed. KB are rounded up, so 1025 bytes give (1025
  // + 1023) / 1024 = 2 KB, while 1572864 bytes give "1.5 MB".
  const int64_t size = KFbxGetFileSize(path);
  char text[64];
  if (plain)
    std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(size));
  else if (size < 1024)
    std::snprintf(text, sizeof(text), "%lld bytes", static_cast<long long>(size));
  else if (size < 1048576)
    std::snprintf(text, sizeof(text), "%lld KB", static_cast<long long>((size + 1023) / 1024));
  else if (size < 1073741824)
    std::snprintf(text, sizeof(text), "%.1f MB", double(size) / 1048576.0);
  else
    std::snprintf(text, sizeof(text), "%.1f GB", double(size) / 1073741824.0);
  return KString(text);
}

KString KFbxGetFileDateText(const char* path) {
  struct stat info {};
  if (!StatPath(path, info)) return KString();
  time_t when = info.st_mtime;
  tm local{};
  if (!localtime_r(&when, &local)) return KString();
  // Turns the 24-hour clock into 12 hours: 13 gives 1 PM, while 0 and 12 both give 0 here and are
  // printed as 12, with AM and PM.
  int hour = local.tm_hour % 12;
  char text[64];
  std::snprintf(text, sizeof(text), "%d/%d/%d %d:%02d %s", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                hour == 0 ? 12 : hour, local.tm_min, local.tm_hour < 12 ? "AM" : "PM");
  return KString(text);
}

// ---- Folder scanning ----------------------------------------------------------------

struct KFbxDirectoryScannerState {
  // Equal to a default-constructed iterator when no entry is current; Settle, Next and Close use
  // that value as the end mark.
  fs::directory_iterator iterator;
  std::string pattern;
  // A copy of the current entry's name, which keeps the pointer from GetName valid until the
  // scanner moves, closes or is opened again.
  std::string name;
  bool folder = false;
  // Set when Open finds a match and cleared by Close. Running out of entries in Next does not
  // clear it.
  bool open = false;
  char extension[1024];
};

KFbxDirectoryScanner::KFbxDirectoryScanner() : mState(KFbxNew<KFbxDirectoryScannerState>()) {}

KFbxDirectoryScanner::~KFbxDirectoryScanner() { KFbxDelete(mState); }

namespace {
// Moves the iterator to the first entry from here on that matches.
bool Settle(KFbxDirectoryScannerState& state) {
  std::error_code error;
  for (; state.iterator != fs::directory_iterator(); state.iterator.increment(error)) {
    if (error) break;
    std::string name = state.iterator->path().filename().string();
    // With flags 0 a '*' also matches a leading dot, so dot files are listed. The match is
    // case-sensitive and sees only the entry's name, not its folder.
    if (fnmatch(state.pattern.c_str(), name.c_str(), 0) == 0) {
      state.name = name;
      std::error_code ignored;
      // Follows symbolic links, so a link to a folder counts as a folder here, whereas
      // KFbxDeleteFolder treats it as an entry to remove.
      state.folder = state.iterator->is_directory(ignored);
      return true;
    }
  }
  state.iterator = fs::directory_iterator();
  state.name.clear();
  state.folder = false;
  return false;
}
}  // namespace

bool KFbxDirectoryScanner::Open(const char* path) {
  if (!mState) return false;
  Close();
  std::string text = Text(path);
  std::string folder = text;
  std::string pattern = "*";
  if (text.find('*') != std::string::npos) {
    size_t cut = LastSeparator(text);
    folder = cut == std::string::npos ? std::string(".") : text.substr(0, cut);
    pattern = cut == std::string::npos ? text : text.substr(cut + 1);
    // The pattern of every entry, dotted or not.
    if (pattern == "*.*") pattern = "*";
  }
  std::string cleaned = Clean(folder);
  fs::path where = cleaned.empty() ? fs::path(".") : fs::path(cleaned);
  std::error_code error;
  mState->iterator = fs::directory_iterator(where, error);
  if (error) return false;
  mState->pattern = pattern;
  mState->open = Settle(*mState);
  return mState->open;
}

bool KFbxDirectoryScanner::OpenCreating(const char* path) {
  std::string text = Text(path);
  if (text.find('*') != std::string::npos) text = KFbxGetDirectory(text.c_str()).Text();
  std::string folder = KFbxCleanPath(text.c_str()).Text();
  // The result is ignored because an existing folder fails here as well; the Open that follows
  // decides. The parent must already exist, since mkdir makes one level only.
  if (!folder.empty()) mkdir(folder.c_str(), 0777);
  return Open(path);
}

bool KFbxDirectoryScanner::Next() {
  // Stepping an iterator that is already at the end is undefined, so further calls after the last
  // entry just answer false.
  if (!mState || !mState->open || mState->iterator == fs::directory_iterator()) return false;
  std::error_code error;
  mState->iterator.increment(error);
  if (error) {
    mState->iterator = fs::directory_iterator();
    return false;
  }
  return Settle(*mState);
}

void KFbxDirectoryScanner::Close() {
  if (!mState) return;
  mState->iterator = fs::directory_iterator();
  mState->name.clear();
  mState->open = false;
}

bool KFbxDirectoryScanner::IsOpen() const { return mState && mState->open; }

const char* KFbxDirectoryScanner::GetName() const { return mState ? mState->name.c_str() : ""; }

bool KFbxDirectoryScanner::IsFolder() const { return mState && mState->folder; }

const char* KFbxDirectoryScanner::GetExtension() {
  if (!mState) return "";
  size_t dot = mState->name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : mState->name.substr(dot + 1);
  // The text is copied into the state because the local string ends with this call. snprintf cuts
  // it to the buffer and always terminates it.
  std::snprintf(mState->extension, sizeof(mState->extension), "%s", extension.c_str());
  return mState->extension;
}
