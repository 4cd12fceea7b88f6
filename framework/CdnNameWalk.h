// CdnNameWalk: the one way the program reaches a name of the user's files
// to write, make, enter or remove it. The name is walked component by
// component from a folder descriptor, each folder entered without following
// a link (O_NOFOLLOW | O_DIRECTORY); a link on the way is taken only when it
// is the user's own or root's, on every component, the final one included
// when asked. The walk hands back a descriptor of the final folder, and
// everything done to the name after that is done relative to it (openat,
// renameat, mkdirat, unlinkat), so no check is ever separated from its use:
// a folder swapped for a link after the walk is never followed.
//
// Usage: CdnNameWalk walk; if (!walk.Walk(path)) fail with walk.Failure();
// then walk.Open(...), walk.RenameOver(...), CdnMakeFolderAt(walk.Folder(),
// walk.Name(), ...) and the like.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

class CdnNameWalk {
public:
  // What the walk does with a link at the final name.
  enum class LastLink {
    Keep,    // the link is the name handed back (to be replaced or refused)
    Follow,  // a trusted link is followed to the name it leads to
  };

  CdnNameWalk() = default;
  ~CdnNameWalk();
  CdnNameWalk(CdnNameWalk&& other) noexcept;
  CdnNameWalk& operator=(CdnNameWalk&& other) noexcept;
  CdnNameWalk(const CdnNameWalk&) = delete;
  CdnNameWalk& operator=(const CdnNameWalk&) = delete;

  // Walks path (absolute, or relative to the current folder) to the folder
  // of its last component. False when a folder on the way is missing or no
  // folder, when a link on the way is another user's (Refused() then names
  // it), or when the links go round; Failure() then says why. A path ending
  // in "/", "." or ".." names a folder: Name() is then empty.
  bool Walk(const std::string& path, LastLink last = LastLink::Keep);

  // The descriptor of the final folder (an O_PATH one: usable as the folder
  // of the *at calls), -1 before a successful walk. Owned by the walk.
  int Folder() const { return m_folder; }
  // The last component, relative to Folder(); never a link with
  // LastLink::Follow unless it leads nowhere (then the walk keeps the link).
  const std::string& Name() const { return m_name; }
  // The final folder as a path walked (links replaced by what they lead to).
  std::string FolderPath() const;
  // FolderPath() joined with Name(): the name the walk reached.
  std::string Path() const;
  // "<path>: <reason>" after a failed walk; empty otherwise.
  const std::string& Failure() const { return m_failure; }
  // The errno value of the failure (EACCES for a refused link).
  int Error() const { return m_error; }
  // The link of another user the walk refused; empty when none.
  const std::string& Refused() const { return m_refused; }

  // The final name's own entry, without following a link; false (errno set)
  // when there is none.
  bool Stat(struct stat& info) const;
  // openat(Folder(), entry, flags | O_NOFOLLOW | O_CLOEXEC, mode): never
  // through a link at the name. entry defaults to Name().
  int Open(int flags, mode_t mode = 0666) const;
  int OpenEntry(const std::string& entry, int flags, mode_t mode = 0666) const;
  // renameat of entry (in the final folder) over Name().
  bool RenameOver(const std::string& entry) const;
  // unlinkat of entry in the final folder: a file or link, never what a
  // link names.
  bool RemoveEntry(const std::string& entry) const;
  // Syncs the final folder (a rename in it reaches the disk).
  bool SyncFolder() const;

private:
  void Reset();
  bool Fail(const std::string& path, int error, const std::string& reason = std::string());

  int m_folder = -1;
  std::string m_folderPath;  // "" for the current folder
  std::string m_name;
  std::string m_failure;
  std::string m_refused;
  int m_error = 0;
};

// True for an owner whose links and folders the user may trust: the user
// and root.
bool IsTrustedOwner(uid_t owner);

// What a folder the program makes and then enters must be.
enum class CdnFolderUse {
  Shared,   // the user's own folder (others may read it, as the user's umask gives)
  Private,  // the user's own folder that nobody else may write in
};

// Makes the folder name in the folder folderFd (mode less the umask), or
// takes the one there, and opens it (O_NOFOLLOW | O_DIRECTORY, readable).
// An existing entry is taken only when it is a real folder of the user's,
// with CdnFolderUse::Private one the group and others may not write in; a
// link, another user's folder or anything else is refused. Returns the
// descriptor (the caller closes it) and sets *made when the folder was made
// here; -1 with *reason ("a folder of another user; not written in", ...)
// otherwise.
int CdnMakeFolderAt(int folderFd, const std::string& name, mode_t mode, CdnFolderUse use, bool* made,
                    std::string* reason);
// CdnMakeFolderAt on the last component of path, reached by a walk; the
// folders above it must exist. A link of the user's or root's at the name
// is followed to the folder it names (made there when missing); another
// user's is refused. *failure is "<path>: <reason>".
int CdnMakeFolder(const std::string& path, mode_t mode, CdnFolderUse use, bool* made, std::string* failure);

// Why CdnMakeFolder would refuse what is at path now, without making
// anything: another user's link there or on the way, or an existing entry
// that is no folder of the user's (or, for CdnFolderUse::Private, one others
// may write in). Empty when the folder may be made or taken.
std::string CdnFolderToEnterRefusal(const std::string& path, CdnFolderUse use);

// Removes the folder opened as openedFd, named name in the folder
// parentFd: everything in it is removed through openedFd, then the name is
// removed only while it is still that folder. A folder swapped for a link
// meanwhile loses nothing but what the opened folder held.
bool CdnRemoveOpenedTree(int parentFd, const std::string& name, int openedFd);

// Removes the entry name of the folder folderFd with everything it holds,
// through descriptors only: a folder is opened without following a link and
// emptied through its descriptor, a link is removed itself, never what it
// names. False when something could not be removed.
bool CdnRemoveTreeAt(int folderFd, const std::string& name);

// Writes size bytes to a new file at path (mode 0666 less the umask),
// reached by a walk: never over a file, link or anything else there, never
// through another user's link. False with *failure "<path>: <reason>" ("a
// file of that name is there already; not replaced", ...); a failed write
// leaves nothing behind.
bool CdnWriteNewFile(const std::string& path, const void* data, std::size_t size, std::string* failure);

// Why path may not be written through: "<path>: a link of another user in
// a shared folder; not written through" for such a link at the name, the
// walk's failure for one on the way; empty otherwise (a missing folder
// among them, left to the writer).
std::string CdnOthersLinkFailure(const std::string& path);

// Why nothing may be written at path because another user's link is on the
// way to it (its folder, or a link of the user's leading through one): "its
// folder <link> is a link of another user in a shared folder; not written
// through", or "it leads through <link>, ..."; empty when the walk to the
// folder goes through no such link (a missing folder is left to the writer).
std::string CdnOthersLinkOnTheWay(const std::string& path);

// Why a program's output may not replace the file at path (a link of the
// user's or root's followed to it): "the file is read-only; not replaced"
// for a file of the user's own without its owner's write permission, "a
// file of another user in a shared folder; not replaced" ("it leads to
// <file>, a file ..." for a link) for another user's file in a sticky
// folder of another user, which the user may not replace. Empty otherwise:
// nothing there, or what the writer decides (a folder, a refused link, a
// missing folder).
std::string CdnOutputFileRefusal(const std::string& path);

// CdnRemoveTreeAt on the last component of path (trailing "/" ignored),
// reached by a walk: a link there is removed itself. True when nothing is
// left at the name (also when there was nothing).
bool CdnRemoveTree(const std::string& path);
