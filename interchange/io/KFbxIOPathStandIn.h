#pragma once
// Path and temporary-file services that the IO framework needs of the kit's
// path routines, standing in until the base library offers them (then these
// forward or go). Paths are narrow UTF-8 texts with either separator.

#include "interchange/base/strings/KString.h"

// The text after the last '.' when that dot follows the last '/' and the last
// backslash; otherwise empty.
KString KFbxIOGetExtension(const char* path);
// The kit's normalised path: pieces split at both separators, "." dropped, ".."
// resolved, a drive ("X:" anywhere) or share prefix ("//" or two backslashes)
// kept, pieces joined with backslashes, no trailing separator. A path without
// drive, share or backslash is a POSIX path: it keeps a leading "/" and is
// joined with "/". An absolute path whose ".." climbs above its root gives the
// empty text.
KString KFbxIOCleanPath(const char* path);
// True when the file opens for reading; false for a null or empty path.
bool KFbxIOFileExists(const char* path);
// Creates a new empty file with a unique name made of the prefix in the
// system's temporary folder and answers its name; empty on failure.
KString KFbxIOMakeTempFileName(const char* prefix);
