/*
 * Opens, watches and closes one libtiff handle. Open gives the handle callbacks that point back at
 * the new object, so what libtiff reports during opening, use or closing ends up in that object's
 * error text. Close may be called early to learn whether writing succeeded; otherwise the
 * destructor does it.
 */
#include "imaging/files/CdnTiffFile.h"

#include "imaging/files/CdnFileOpen.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

namespace zp {
inline namespace imaging {

namespace {
// Largest single allocation libtiff may make for a file we read.
constexpr tmsize_t kMaxSingleAlloc = 512 * 1024 * 1024;
}  // namespace

std::unique_ptr<CdnTiffFile> CdnTiffFile::Open(const CdnString& path, const char* mode) {
  // The result is never null, even on failure. The object is on the heap because the handlers keep
  // its address for as long as the handle is open.
  std::unique_ptr<CdnTiffFile> file(new CdnTiffFile);
  if (path.IsEmpty()) return file;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return file;
  TIFFOpenOptionsSetErrorHandlerExtR(options, &CdnTiffFile::OnError, file.get());
  TIFFOpenOptionsSetWarningHandlerExtR(options, &CdnTiffFile::OnWarning, file.get());
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxSingleAlloc);
  const std::string name = path.ToUtf8();
  if (mode[0] == 'r') {
    // Regular files only: a FIFO or device at the path is refused, not waited on.
    std::string reason;
    const int fd = OpenRegularFileForReading(name.c_str(), &reason);
    if (fd < 0) {
      file->error = name + ": " + reason;
    } else {
      file->tiff = TIFFFdOpenExt(fd, name.c_str(), mode, options);
      // On success the handle owns fd and TIFFClose closes it; on failure it still belongs to this
      // function.
      if (!file->tiff) ::close(fd);
    }
  } else {
    file->tiff = TIFFOpenExt(name.c_str(), mode, options);
  }
  TIFFOpenOptionsFree(options);
  return file;
}

CdnTiffFile::~CdnTiffFile() { Close(); }

bool CdnTiffFile::Close() {
  // Makes a second call harmless, such as the destructor's after an explicit Close.
  if (!tiff) return true;
  const std::size_t before = error.size();
  if (TIFFGetMode(tiff) != O_RDONLY && !TIFFFlush(tiff) && error.empty()) error = "flush failed";
  TIFFClose(tiff);
  tiff = nullptr;
  // TIFFClose returns no status, so a failure shows as text added to error since the start of this
  // call.
  return error.size() == before;
}

int CdnTiffFile::OnError(TIFF*, void* self, const char* module, const char* format, va_list args) {
  auto* file = static_cast<CdnTiffFile*>(self);
  // Keeps the first message, as later ones are often its consequences. Text beyond 511 characters
  // is cut off.
  if (file && file->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    file->error = std::string(module ? module : "libtiff") + ": " + text;
  }
  return 1;  // handled: nothing reaches libtiff's global handlers
}

int CdnTiffFile::OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace imaging
}  // namespace zp
