#pragma once
// The kit's path routines: splitting, joining and normalising narrow paths,
// questions about files and folders, folder creation, scanning and deletion,
// and file sizes and dates as text.
//
// Paths are POSIX paths given with either separator: '/' and backslash are
// both read, '/' is written. A leading separator is the root; ':' is an
// ordinary character. Names are UTF-8 and reach the system as bytes. Sizes and
// times are 64-bit.

#include "interchange/base/strings/KString.h"

#include <cstddef>
#include <cstdint>

// ---- Splitting -------------------------------------------------------------------
// The text after the last separator (the whole path without one); without
// keepExtension cut at the last dot of that name.
KString KFbxGetFileName(const char* path, bool keepExtension = true);
// The text after the last dot when it follows every separator; else empty.
KString KFbxGetExtension(const char* path);
// The path cut at its last '/' (a '/' anywhere wins over a later backslash),
// else at its last backslash; empty without a separator.
KString KFbxGetDirectory(const char* path);
// As KFbxGetDirectory, but the whole path when it has no separator.
KString KFbxGetParentPath(const char* path);
// "/" for a path that starts with a separator, else empty.
KString KFbxGetPathRoot(const char* path);
// Depth -1: KFbxGetParentPath. Depth d: the component after the first d + 1
// components (the root counts as one); empty when there is none.
KString KFbxGetPathComponent(const char* path, int depth);
// "node(12)" gives "node" and 12; text without such a suffix is kept, with 0.
KString KFbxSplitNumberSuffix(const char* text, int* number);
// The path without its extension, then the extension as given (with its dot).
KString KFbxChangeExtension(const char* path, const char* extension);

// ---- Predicates --------------------------------------------------------------
// True for a non-null path that does not start with a separator.
bool KFbxIsRelativePath(const char* path);
bool KFbxHasExtension(const char* path, const char* extension);
// True when the path names something other than a folder that opens for
// reading; false for a null or empty path.
bool KFbxFileExists(const char* path);
// True for the empty path, else when the path is a folder.
bool KFbxFolderExists(const char* path);
// A dot file is hidden.
bool KFbxIsHidden(const char* path);
// True when the owner may not write the file (false when it cannot be read).
bool KFbxIsReadOnly(const char* path);
// True when the folder has no entry, or cannot be scanned.
bool KFbxIsFolderEmpty(const char* path);

// ---- Normalising and joining -------------------------------------------------------
// Pieces split at both separators, "." dropped, ".." resolved, joined with '/';
// an absolute path keeps its root and gives the empty text when ".." climbs
// above it; a relative path keeps its leading ".." and may resolve to "".
KString KFbxCleanPath(const char* path);
// The same on wide text; destination may be source, capacity in characters.
void KFbxCleanPathWide(wchar_t* destination, size_t capacity, const wchar_t* source);
// The path as given when absolute, else behind the folder and a '/'.
KString KFbxMakeAbsolutePath(const char* folder, const char* path);
// KFbxMakeAbsolutePath, then KFbxCleanPath.
KString KFbxGetFullPath(const char* folder, const char* path);
// A relative path behind the working folder, cleaned; null gives "".
KString KFbxGetAbsolutePath(const char* path);
// The target relative to the base file's folder ("../tex/a.jpg").
KString KFbxGetRelativePath(const char* baseFile, const char* targetFile);
// The target's folder relative to the base's folder, joined with the target's
// file name by KFbxGetFullPath.
KString KFbxGetCleanRelativePath(const char* baseFile, const char* targetFile);

// ---- Files and folders ---------------------------------------------------------
// Copies through one 1 MiB block; true when at least one piece was copied and
// every piece was written.
bool KFbxCopyFile(const char* destination, const char* source);
bool KFbxRenameFile(const char* oldPath, const char* newPath);
// Removes the folder's files (symbolic links as links, never what they point
// to), with recursive set its sub-folders too, then the folder; true when the
// folder itself went. Goes on past entries that cannot be removed.
bool KFbxDeleteFolder(const char* folder, bool recursive);
// Removes every entry that is not a folder, then the folder (when empty).
void KFbxDeleteFolderFiles(const char* folder);
// Creates every missing folder of the path's folder part (the last component
// is a file name unless the path ends with a separator).
bool KFbxCreateFolders(const char* path);
bool KFbxSetCurrentFolder(const char* folder);
KString KFbxGetCurrentFolder();
// The running program's folder with a trailing '/'.
KString KFbxGetApplicationFolder();
// The system's temporary folder with a trailing '/'.
KString KFbxGetTempFolder();
// TMPDIR with a trailing '/' into the buffer: its length, or 0 when it does not
// fit; "w:\" (length 3) when TMPDIR is not set.
int KFbxGetTempFolderFromEnvironment(int capacity, char* buffer);
// A new empty file with a unique name made of the prefix in the folder (the
// temporary folder when null or empty); its name, or "" on failure.
KString KFbxMakeTempFileName(const char* folder, const char* prefix);
// 0 when the file cannot be examined.
int64_t KFbxGetFileSize(const char* path);
// Seconds since 1970; 0 when unknown.
int64_t KFbxGetFileModificationTime(const char* path);
// Sets access and modification time (seconds since 1970).
bool KFbxSetFileTime(const char* path, int64_t time);
// "1234" when plain; else "%d bytes", "%d KB" (rounded up), "%.1f MB", "%.1f GB".
KString KFbxGetFileSizeText(const char* path, bool plain);
// "7/3/2011 12:05 PM": the modification time in local time; "" when unknown.
KString KFbxGetFileDateText(const char* path);

// ---- Folder scanning ---------------------------------------------------------------
struct KFbxDirectoryScannerState;

// Scans one folder's entries ("." and ".." are not listed) matching a pattern:
// Open ("folder") lists every entry, Open ("folder/*.txt") those that match.
class KFbxDirectoryScanner {
public:
  KFbxDirectoryScanner();
  ~KFbxDirectoryScanner();
  KFbxDirectoryScanner(const KFbxDirectoryScanner&) = delete;
  KFbxDirectoryScanner& operator=(const KFbxDirectoryScanner&) = delete;

  // The first matching entry becomes current; false when the folder cannot
  // be listed or nothing matches.
  bool Open(const char* path);
  // Creates the folder (one level) first.
  bool OpenCreating(const char* path);
  bool Next();
  void Close();
  bool IsOpen() const;
  const char* GetName() const;
  bool IsFolder() const;
  // The current entry's text after its last dot ("" without one); valid
  // until the next call.
  const char* GetExtension();

private:
  KFbxDirectoryScannerState* mState;
};
