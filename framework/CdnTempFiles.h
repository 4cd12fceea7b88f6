// Temporary folders and file names, and the program's own folder.
//
// The system temporary folder is private to the user: "dn-<uid>" in $TMPDIR
// (or /tmp), mode 0700, checked to be a real folder owned by the user; when
// that name is taken by anything else, a fresh folder made with mkdtemp is
// used for the rest of the process. Temporary files are created with
// mkstemp; a name is never deleted and handed out again.
#pragma once

#include "framework/CdnString.h"

#include <string>
#include <vector>

// Sets the application temporary folder (empty: none). The first folder set
// directly in the system temporary folder is the process's default one.
void SetTempDirectory(const CdnString& folder);
// The default application temporary folder: the system temporary folder
// followed by the default folder's name, with a slash; empty when none was set.
CdnString GetDefaultTempDirectory();
// The working folder to use for one saved by an earlier run: the default
// folder of this process when the saved one is an earlier default (a folder
// of the default's name directly in a private temporary folder of the
// user's, "dn-<uid>" or one taken beside it, of whatever system temporary
// folder), else the saved one. Only a folder the user chose is kept.
CdnString WorkingFolderForSaved(const CdnString& saved);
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
// Copies of the program that end at the same time clean up one after the
// other: a run's end-of-run clean-up lies between BeginRunEnd and
// FinishRunEnd. BeginRunEnd waits while another copy is in its clean-up (a
// minute at most, then goes on); FinishRunEnd gives up every folder the
// run holds and then lets the next ending copy go on, so that the last copy
// to end finds no other holding the folders they shared and removes them.
// A copy that goes on running keeps its folders held throughout.
void BeginRunEnd();
void FinishRunEnd();
// Holds the folder and, when no other running copy holds it, removes the
// names MakeTempFileName handed out there to earlier processes (with what is
// derived from them: "dnXXXXXX.tmp*", "dnXXXXXXtmp"). False when something
// of them stayed or another copy holds the folder.
bool RemoveEarlierTempNames(const CdnString& folder);
// For the end of a run: removes the folder when nothing but the program's
// own entries is left in it (its lock file, its marker when it was taken
// beside a refused name, and the names given) and no other running copy
// holds it; only a real folder of the user's. True when it is gone or was
// not there.
bool RemoveFolderWhenOnlyOwnLeft(const CdnString& folder, const std::vector<std::string>& ownNames);

// ---- the program's private folders ----
// Every folder the program keeps a user's files in is private to the user:
// a real folder (not a link) owned by the user, mode 0700, that the user
// can write. A name taken by anything else (another user's folder, a link, a
// file) is never used: a private folder of the user's beside it,
// "<name>-XXXXXX", is, the same for the rest of the process: one this
// program made in an earlier run (a folder of the user's, mode 0700, holding
// the marker PrivateFolderMarkerName) taken again, else a fresh one, marked.
// A folder of the user's own that only matches the name is never taken.

// Name of the marker file in a private folder made beside a wanted one.
const char* PrivateFolderMarkerName();

// The private folder to use in place of a folder that is not a real folder
// of the user's: the folder itself when it is, or can be made, a private
// folder of the user's (it is then made mode 0700), else the one beside it.
// Empty when none can be made.
CdnString MakePrivateFolderBeside(const CdnString& folder);
// True when the folder is one taken in this process in place of a name that
// was not the user's (MakePrivateFolderBeside, GetUserFolder, the system
// temporary folder).
bool IsPrivateFolderReplacement(const CdnString& folder);
// The system's temporary folder as TMPDIR names it (resolved when it
// exists, named even when it does not yet), else /tmp; no trailing slash.
// A TMPDIR that names something other than a folder, or a folder another
// user could replace the user's private folder in, gives /tmp.
CdnString GetNamedSystemTempFolder();
// What to tell the user when TMPDIR cannot be used (GetNamedSystemTempFolder
// gives /tmp then): its name, why, and the folder used instead; empty when
// TMPDIR is unset or usable.
CdnString GetUnusableTempFolderNotice();
// Removes the folders this process made (the private folders, those beside
// them, the working folders) below the folder, each with everything in it,
// unless another running copy holds it (TakeTempFolderAlone). For the end of
// a run that worked in /tmp in place of an unusable TMPDIR; the folder
// that replaces TMPDIR (SetTmpdirReplacement) and what is in it stay for
// RemoveTmpdirReplacement. False when something stayed.
bool RemoveFoldersMadeBelow(const CdnString& base);
// The private folder that replaces an unusable TMPDIR for the whole run:
// the program points TMPDIR at it before the toolkit starts, so that what
// the toolkit (its runtime folder "runtime-<user>" when XDG_RUNTIME_DIR is
// unset) and the programs it starts put in a temporary folder lies in it.
// It is then the private temporary folder itself (GetTempDirectory(false)
// gives it while TMPDIR names it). Recorded once; RemoveFoldersMadeBelow leaves it (the toolkit may still
// use it then) to RemoveTmpdirReplacement.
void SetTmpdirReplacement(const CdnString& folder);
// Removes the recorded folder whole, made in this run or taken again from
// an earlier one, unless another running copy holds it or it is no longer
// a real folder of the user's. For after the application object is gone.
// False when something stayed.
bool RemoveTmpdirReplacement();
// "<GetNamedSystemTempFolder>/<prefix><uid>" (the effective user id).
CdnString GetUserFolderName(const CdnString& prefix);
// The user's folder of that name: the name itself when it is free or a
// folder of the user's (nothing is made), else the private folder beside
// it; the name when none can be made (making it then says why).
CdnString GetUserFolder(const CdnString& prefix);
// Makes the folder (and its missing parents) when it does not exist and
// checks that only this user can enter it: a real folder, not a link, owned
// by the user, mode 0700 (set when it is not), that the user can write.
// False when it cannot be such a folder, with the reason in reason (may be
// null): the system's error text, or what is wrong with the folder.
bool MakePrivateFolder(const CdnString& folder, CdnString* reason);
// A folder of this call's own, for files nobody else may share: the name
// made now (mode 0700, its parent existing) when nothing holds it, else a
// fresh folder beside it, "<name>-XXXXXX"; empty when neither can be made.
CdnString MakeOwnFolder(const CdnString& name);
// True when another user can rename or replace the folder: a folder on its
// way up to the root (as named, and as its links lead) is another user's
// (but root's), or others may write in it and it is not a sticky folder of
// root's (such as /tmp) or of the user's; the reason, naming that folder, in
// reason (may be null).
bool IsParentOpenToOthers(const CdnString& folder, CdnString* reason);
// True when the folder may hold the user's working files: a real folder of
// the user's (not a link), or a name nothing holds yet, that no other user
// can replace (IsParentOpenToOthers); else false with the reason in reason
// (may be null).
bool IsUsableWorkingFolder(const CdnString& folder, CdnString* reason);
// Removes the folder with everything in it; links are removed, never
// followed. False when something stayed.
bool RemoveFolderTree(const CdnString& folder);
// Removes every entry of the folder but the lock file (TempFolderLockName),
// the private folder's marker (PrivateFolderMarkerName) and the kept entries (names in the folder or full paths); links are
// removed, never followed. False when something stayed.
bool EmptyFolder(const CdnString& folder, const std::vector<CdnString>& kept);
