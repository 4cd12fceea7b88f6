#include "imaging/files/CdnFileOpen.h"

namespace zp {
inline namespace imaging {

std::FILE* OpenImageFile(const CdnString& path, const char* mode) {
  if (path.IsEmpty() || path[0] == 0) return nullptr;
  return std::fopen(path.ToUtf8().c_str(), mode);
}

}  // namespace imaging
}  // namespace zp
