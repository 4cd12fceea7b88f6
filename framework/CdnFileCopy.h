// Whole-file operations: folder creation, copy, gzip compression. Each
// returns false on any failure, write failures included (a full disk); a
// file written replaces its destination only when whole, and a failure
// leaves the destination as it was.
#pragma once

#include "framework/CdnString.h"

#include <string>

// Creates every missing folder along the path; false when a part exists as
// something other than a folder or cannot be made.
bool CreateDirectories(const CdnString& path);
// Copies a file. True at once when both name the same file (the same text or
// the same file reached another way), which is left unchanged. On failure
// *failure (when given) is "<file>: <reason>", naming the side that failed
// (a refused link at the destination among them).
bool CopyFileContents(const CdnString& source, const CdnString& destination, std::string* failure = nullptr);
// True when the path is a file that can be opened for reading.
bool CanOpenFile(const CdnString& path);
// gzip (level 9) copy of a file.
bool GzipCompressFile(const CdnString& source, const CdnString& destination);
// The content of a gzip file; false for a damaged or cut-off stream.
bool GzipDecompressFile(const CdnString& source, const CdnString& destination);
