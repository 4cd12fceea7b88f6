// Opening image files by their CdnString path.
#pragma once

#include "framework/CdnString.h"

#include <cstdio>
#include <memory>
#include <string>

namespace zp {
inline namespace imaging {

// fopen of the path in UTF-8 (the file-name encoding of this platform); null
// for an empty path or when the file cannot be opened. A mode that reads
// ("r", "rb") opens regular files only: a FIFO, device or directory at the
// path is refused at once (never waited on) with errno EINVAL. reason, when
// given, receives why the open failed ("not a regular file" or the system's
// message).
std::FILE* OpenImageFile(const CdnString& path, const char* mode, std::string* reason = nullptr);

// Opens the path for reading without blocking and returns the descriptor of
// a regular file, or -1 with errno set (EINVAL for any other kind of file)
// and reason filled as for OpenImageFile.
int OpenRegularFileForReading(const char* path, std::string* reason = nullptr);

struct CdnFileCloser {
  void operator()(std::FILE* file) const {
    if (file) std::fclose(file);
  }
};
using CdnFilePtr = std::unique_ptr<std::FILE, CdnFileCloser>;

}  // namespace imaging
}  // namespace zp
