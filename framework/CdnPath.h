// Path helpers over CdnString.
//
// Native paths are POSIX paths with "/" separators. Paths made on Windows
// (backslashes, "C:" drives, "\\server\share") are still read: every function
// here takes "\" as a separator too, and a drive prefix "X:" is split off as
// the drive part.
//
// Slash form, the form project files store folders and relative paths in:
//   relative       "img/"          stays relative
//   Windows drive  "/C:/a/b/"      (native on Windows: C:\a\b\)
//   POSIX absolute "//home/x/"     one slash in front of the native path
// A Windows path rooted without a drive ("\d\") has the slash form "//d/" as
// well and reads back as the POSIX path "/d/".
#pragma once

#include "framework/CdnString.h"

#include <string>

// The file-system bytes of a path (UTF-8).
std::string CdnFsPath(const CdnString& path);
// A path from file-system bytes.
CdnString CdnFromFsPath(const std::string& path);

// "/"
CdnString GetPathSeparator();
// Backslashes become slashes; runs of slashes collapse into one.
CdnString NormalizeSeparators(const CdnString& path);
// Both normalised, joined by one slash unless the folder ends with or the
// name begins with one.
CdnString JoinPath(const CdnString& folder, const CdnString& name);
// Drive ("C:" or empty), folder with its trailing separator, title, and
// extension with its dot; always true.
bool SplitPath(const CdnString& path, CdnString* drive, CdnString* folder, CdnString* title, CdnString* extension);
CdnString GetDirectoryPart(const CdnString& path);
CdnString GetFileTitle(const CdnString& path);
// Title and extension; a "[...]" frame range in a sequence name stays whole.
CdnString GetFileNameAndExtension(const CdnString& path);
// Extension without its dot.
CdnString GetExtension(const CdnString& path);
// True when the folder part starts with a separator.
bool IsAbsolutePath(const CdnString& path);
bool StartsWithSlash(const CdnString& path);

// Native folder to slash form (trailing slash added). With noLeadingSlash set
// no slash is put in front.
CdnString MakeSlashFolder(const CdnString& path, bool noLeadingSlash = false);
// Slash form to native: one leading slash dropped, separators made native.
CdnString FromSlashPath(const CdnString& path);
// The slash-form folder leading from base to target; the target's absolute
// slash form when they share nothing but the root of different drives.
CdnString RelativeFolder(const CdnString& target, const CdnString& base);
// The native folder a slash-form folder designates from a native base folder.
CdnString ResolveRelativeFolder(const CdnString& relative, const CdnString& base);
// A file's path relative to the folder of a reference file, in slash form.
CdnString MakeRelativePath(const CdnString& file, const CdnString& reference);
// The native path of a slash-form relative path from a reference file.
CdnString MakeAbsolutePath(const CdnString& relative, const CdnString& reference);
