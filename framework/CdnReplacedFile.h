// CdnReplacedFile: a file written under a temporary name beside its
// destination and renamed over it only when the whole file was written, so
// that a failed write never leaves a partial file and never loses a file
// that was there before. The one way the client replaces a file.
//
// Usage: CdnReplacedFile out; if (!out.Create(path)) fail; write with
// out.Write (or to out.Get(), or close the stream with ReleaseStream and let
// a library open out.GetWritePath() by name); then out.Commit(). Destroying
// it without a successful Commit removes the temporary file. After a failed
// Create, Write or Commit, GetFailure() names the file and the reason.
#pragma once

#include "framework/CdnNameWalk.h"
#include "framework/CdnString.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

class CdnReplacedFile {
public:
  // What Create does with a destination that cannot be replaced by a rename
  // (a device, pipe or socket; an existing file in a folder that takes no
  // new file).
  enum class Fallback {
    WriteInPlace,  // open and write the destination itself
    Fail,          // refuse: Create returns false
  };
  // What Create does with a symbolic link at the destination.
  enum class AtLink {
    Follow,   // replace the file the link names; the link stays (refused
              // for a link of a user other than this one and root, wherever
              // its folder is, at the name or on the way to it)
    Replace,  // replace the link itself with the new file
  };

  CdnReplacedFile() = default;
  ~CdnReplacedFile();
  CdnReplacedFile(const CdnReplacedFile&) = delete;
  CdnReplacedFile& operator=(const CdnReplacedFile&) = delete;

  // Creates a new, empty temporary file (with the permissions of the file it
  // replaces, else mode 0666 less the umask) in the folder of path (an
  // existing file at path is not touched; a link at path is followed to the
  // file it names, or with AtLink::Replace is what the file replaces) and
  // opens it for binary writing. False for an empty path, a folder, or when
  // nothing can be opened.
  bool Create(const CdnString& path, Fallback fallback = Fallback::WriteInPlace, AtLink atLink = AtLink::Follow);
  // Create for a path given in the file system's own bytes (taken as they
  // are, not as UTF-8 text).
  bool CreateAtPath(const std::string& path, Fallback fallback = Fallback::WriteInPlace,
                    AtLink atLink = AtLink::Follow);
  // The open stream; null when none is open.
  std::FILE* Get() const { return stream; }
  // Writes all size bytes to the stream; false (with the reason kept, and
  // Commit then failing) when any was not accepted.
  bool Write(const void* data, std::size_t size);
  // Records a failure of the caller's own writing (an errno value; 0 gives
  // the text "write failed"): Commit then fails with it.
  void Fail(int errorNumber);
  // "<destination>: <reason>" for the first failure since Create; empty
  // while nothing failed.
  const std::string& GetFailure() const { return failure; }
  // Closes the stream and keeps the temporary file, for a library that
  // writes the file by name (GetWritePath) or for reading it back before
  // Commit. False when closing failed.
  bool ReleaseStream();
  // The path the data goes to: the temporary file, or the destination when
  // it is written directly; empty when neither is open.
  const std::string& GetWritePath() const { return direct ? destination : temporaryPath; }
  // Flushes, syncs and closes the temporary file, renames it over the
  // destination and syncs the folder (the rename reaches the disk too).
  // False when any step fails, when any write to the stream failed (its
  // error flag) or after Fail: the temporary file is then removed and the
  // destination is as it was (a directly written destination is only
  // flushed and closed).
  bool Commit();
  // Closes the stream and removes the temporary file.
  void Abandon();

private:
  // Opens the destination itself in the folder walked, never through a link
  // but with throughLink the trusted one that names a device or pipe.
  bool OpenDirectly(bool throughLink = false);
  bool Refuse(int errorNumber);

  std::FILE* stream = nullptr;
  bool direct = false;  // writing the destination itself
  std::string temporaryPath;
  std::string destination;
  std::string failure;
  std::unique_ptr<CdnNameWalk> m_walk;  // the destination's folder, reached link by link
  std::string m_temporaryName;          // the temporary file's name in that folder
};
