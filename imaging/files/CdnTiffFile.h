// CdnTiffFile: one libtiff handle with its own error and warning handlers
// (no process-wide libtiff state is touched). Errors are kept as text on the
// object, warnings dropped.
#pragma once

#include "framework/CdnString.h"

#include <memory>
#include <string>
#include <tiffio.h>

namespace zp {
inline namespace imaging {

class CdnTiffFile {
public:
  // Opens path (mode as TIFFOpen: "r" or "w"); Get() is null on failure.
  static std::unique_ptr<CdnTiffFile> Open(const CdnString& path, const char* mode);
  ~CdnTiffFile();
  TIFF* Get() const { return tiff; }
  // Closes the handle (flushing a file being written); false on failure.
  bool Close();
  // The first error libtiff reported on this handle, empty when none.
  const std::string& Error() const { return error; }

  CdnTiffFile(const CdnTiffFile&) = delete;
  CdnTiffFile& operator=(const CdnTiffFile&) = delete;

private:
  CdnTiffFile() = default;
  static int OnError(TIFF*, void* self, const char* module, const char* format, va_list args);
  static int OnWarning(TIFF*, void*, const char*, const char*, va_list);

  TIFF* tiff = nullptr;
  std::string error;
};

}  // namespace imaging
}  // namespace zp
