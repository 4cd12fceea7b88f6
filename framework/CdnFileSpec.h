// A path with its four-character type and creator codes, kept in a portable
// form that survives moving a project between machines.
//
// Portable form:
//   relative path            "dir/a.jpg"
//   Windows drive path       "/C:/dir/a.jpg"
//   network path             "/share|server/dir/a.jpg"
//   volume by label          "/LABEL/dir/a.jpg"   (native "//???/LABEL/dir/a.jpg")
//   POSIX absolute path      "//home/x/a.jpg"     (one slash in front)
// "%", "|" and "&" of a native path are written "%25", "%40" and "%26"; a
// POSIX path keeps any backslash as a character.
//
// Native paths use slashes: a network path is "//server/share/...", and a
// Windows drive path "C:/dir/a.jpg" (which names nothing here, but round-trips).
#pragma once

#include "framework/CdnFileTypes.h"
#include "framework/CdnString.h"

class CdnFileSpec {
public:
  CdnFileSpec() = default;
  // pathIsPortable: the path is already in portable form. An undetermined
  // type is resolved from the file system, then from the extension.
  explicit CdnFileSpec(const CdnString& path, bool pathIsPortable = false, CdnFileType type = kFileTypeUndetermined,
                       CdnFileType creator = kFileTypeUndetermined);
  CdnFileSpec(const CdnString& path, CdnFileType type, CdnFileType creator, bool pathIsPortable);

  // The stored path in portable form; folders end with a slash.
  const CdnString& GetPath() const { return m_path; }
  CdnFileType GetRequestedType() const { return m_requestedType; }
  CdnFileType GetCreator() const { return m_creator; }
  // The type resolved at construction.
  CdnFileType GetResolvedType() const { return m_type; }
  // Resolves the type now: the requested one, the folder code for an existing
  // folder or a path ending with a slash, else by the extension.
  CdnFileType GetType() const;
  bool IsFolder() const { return m_type == kFileTypeFolder; }
  // Asks the file system on every call.
  bool Exists() const;
  CdnString GetNativePath() const;

private:
  CdnString m_path;
  CdnFileType m_requestedType = kFileTypeUndetermined;
  CdnFileType m_type = kFileTypeUndetermined;
  CdnFileType m_creator = kFileTypeUndetermined;
};

CdnString ToPortablePath(const CdnString& nativePath, bool trailingSlash = false);
CdnString FromPortablePath(const CdnString& portablePath);
CdnString EscapePortablePath(const CdnString& text);
CdnString UnescapePortablePath(const CdnString& text);
// A drive path ("C:..."), a network path (two backslashes or slashes) or a
// POSIX absolute path.
bool IsFullPath(const CdnString& path);
// A network or volume-label path moved onto the local mount that reaches it
// (mount table); any other path unchanged.
CdnString ResolveToLocalDrive(const CdnString& nativePath);
