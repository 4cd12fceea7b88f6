// Temporary folders and file names, and the program's own folder.
//
// The system temporary folder is private to the user: "dn-<uid>" in $TMPDIR
// (or /tmp), mode 0700, checked to be a real folder owned by the user; when
// that name is taken by anything else, a fresh folder made with mkdtemp is
// used for the rest of the process. Temporary files are created with
// mkstemp; a name is never deleted and handed out again.
#pragma once

#include "framework/CdnString.h"

// Sets the application temporary folder (empty: none).
void SetTempDirectory(const CdnString& folder);
// With useApplicationFolder set and an application folder set: that folder,
// created (one level) when missing. Otherwise the system temporary folder.
// Ends with a slash.
CdnString GetTempDirectory(bool useApplicationFolder);
// A new empty file "dnXXXXXX.tmp" (mode 0600) in the folder (empty: the
// temporary folder) and its full path; empty when it cannot be made. The
// file always stays, whatever keep says: it reserves the name, so names the
// caller derives from it (name + suffix) cannot collide either.
CdnString MakeTempFileName(const CdnString& folder, bool keep);
// True when the text survives the conversion to narrow text in the user's
// locale and back.
bool IsNarrowSafe(const CdnString& text);
// A temporary file name whose path is narrow-safe: the usual one when it is,
// otherwise one in the private folder "vexholmTmp-<uid>" under /tmp (made
// when createFolder is set).
CdnString MakeNarrowSafeTempFileName(bool createFolder);
// The path itself when narrow-safe; otherwise a copy of the file under a
// narrow-safe temporary name (the path itself when the copy fails).
CdnString MakeNarrowSafeCopy(const CdnString& path);
// The folder of the running program, with a trailing slash.
CdnString GetModuleDirectory();

// ---- what the process made in the temporary folders ----
// Every name MakeTempFileName handed out to this process is remembered with
// the names derived from it: "dnXXXXXX.tmp" followed by any suffix (files
// and folders), and the folder "dnXXXXXXtmp" a temporary folder is made
// under. Removing a name removes them all; links are removed, never
// followed; a name moved elsewhere is not looked for.

// Removes the name made by MakeTempFileName (or its folder form
// "dnXXXXXXtmp", or any path derived from it) with everything derived from
// it, and forgets it. False when something of it stayed.
bool RemoveTempName(const CdnString& path);
// Removes every name this process was handed, as RemoveTempName does (at
// the program's end). False when something stayed.
bool RemoveProcessTempNames();

// ---- a folder shared by running copies of the program ----
// Each running copy holds the folders it works in: a shared lock (flock) on
// the file TempFolderLockName() in the folder, kept for the process's life.
// A folder is emptied whole only by a process that holds it alone; the
// others remove only their own names.

// Name of the lock file in a held folder.
const char* TempFolderLockName();
// Holds the folder for the rest of the process (the lock file made, mode
// 0600, when missing; one of another user's or a link is refused); waits
// while another process holds it alone. True when held (again: nothing more
// is done); false when the lock file cannot be had.
bool HoldTempFolder(const CdnString& folder);
// True when no other process holds the folder: this process then holds it
// alone (a process starting to hold it waits) until ShareTempFolder or the
// process's end; calls nest, each true matched by one ShareTempFolder.
// False when another running copy holds it: this process holds it as
// before.
bool TakeTempFolderAlone(const CdnString& folder);
// Ends one TakeTempFolderAlone: the folder is held as by HoldTempFolder.
void ShareTempFolder(const CdnString& folder);

// The private folder to use in place of a folder that is not a real folder
// of the user's (another user's, a link, a file): a fresh one beside it,
// "<folder>-XXXXXX" (mode 0700), made as for the system temporary folder and
// the same for the rest of the process; the folder itself when it is, or
// can be made, a private folder of the user's (it is then made mode 0700).
// Empty when none can be made.
CdnString MakePrivateFolderBeside(const CdnString& folder);
// True when the folder is one MakePrivateFolderBeside made in place of
// another in this process.
bool IsPrivateFolderReplacement(const CdnString& folder);
