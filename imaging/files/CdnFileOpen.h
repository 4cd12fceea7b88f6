// Opening image files by their CdnString path.
#pragma once

#include "framework/CdnString.h"

#include <cstdio>
#include <memory>

namespace zp {
inline namespace imaging {

// fopen of the path in UTF-8 (the file-name encoding of this platform); null
// for an empty path or when the file cannot be opened.
std::FILE* OpenImageFile(const CdnString& path, const char* mode);

struct CdnFileCloser {
  void operator()(std::FILE* file) const {
    if (file) std::fclose(file);
  }
};
using CdnFilePtr = std::unique_ptr<std::FILE, CdnFileCloser>;

}  // namespace imaging
}  // namespace zp
