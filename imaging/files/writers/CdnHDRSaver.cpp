/*
 * Writes float RGBA rasters to a Radiance file in bands of rows, through a file that replaces the
 * target only on commit. Save runs Begin, WriteRows for each band and End; callers may make the
 * same calls themselves in that order. The failed flag carries a write error from Begin or
 * WriteRows to End, which then does not commit.
 */
#include "imaging/files/writers/CdnHDRSaver.h"

#include "framework/CdnReplacedFile.h"
#include "imaging/files/CdnRadiance.h"
#include "geometry/CdnRect.h"
#include "imaging/model/CdnImageT.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {
// Bounds the float copy made in WriteRows: at 1000 pixels across, a band takes 100 * 1000 * 12
// bytes, or 1.2 million.
constexpr int kBandRows = 100;
}

// Destroying a saver with an open file commits it, unless a write has failed.
CdnHDRSaver::~CdnHDRSaver() { End(); }

bool CdnHDRSaver::Begin(int kind, int width, int height, const CdnString& path) {
  // A file still open is finished first; clearing the failure afterwards keeps its outcome out of
  // this one's.
  End();
  ClearFailure();
  pixelKind = kind;
  rowCounter = 0;
  if (kind != PixelRGBA32 || width < 1 || height < 1) return false;
  output = std::make_unique<CdnReplacedFile>();
  if (!output->Create(path)) {
    FailedWriting(*output);
    output.reset();
    return false;
  }
  file = output->Get();
  // When the header fails, output stays open with failed set, and End must still be called to drop
  // it.
  failed = RadianceWriteHeader(file, width, height, nullptr) != 0;
  return !failed || FailedWriting(*output);
}

bool CdnHDRSaver::WriteRows(const CdnImage* image, int firstRow, const CdnRect* rect) {
  if (!file || !image || image->GetPixelKind() != pixelKind || pixelKind != PixelRGBA32) return false;
  const auto* raster = static_cast<const CdnImageRGBA32*>(image);
  CdnRect all(0, 0, raster->GetWidth(), raster->GetHeight());
  const CdnRect r = rect ? *rect : all;
  const int left = std::max(r.left, 0), top = std::max(r.top, 0);
  const int right = std::min(r.right, raster->GetWidth());
  const int bottom = std::min(r.bottom, raster->GetHeight());
  // A rectangle wholly outside the raster counts as success and leaves the row counter alone.
  if (right <= left || bottom <= top) return true;
  // This moves the counter only; scanlines are appended wherever the stream stands.
  if (firstRow != -1) rowCounter = firstRow;
  const int width = right - left, rows = bottom - top;
  std::vector<float> buffer(static_cast<std::size_t>(width) * rows * 3);
  float* out = buffer.data();
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      const CdnRGBA32& p = raster->At(x, y);
      *out++ = p.red;
      *out++ = p.green;
      *out++ = p.blue;
    }
  if (RadianceWriteScanlines(file, buffer.data(), width, rows) != 0) {
    failed = true;
    return FailedWriting(*output);
  }
  if (firstRow == -1) rowCounter += rows;
  return true;
}

bool CdnHDRSaver::End() {
  bool ok = true;
  if (output) {
    // After a failed write, Commit is not even tried.
    ok = !failed && output->Commit();
    if (!ok) FailedWriting(*output);
    output.reset();  // removes the temporary file when it was not committed
    file = nullptr;
  }
  failed = false;
  rowCounter = 0;
  return ok;
}

bool CdnHDRSaver::Save(const CdnImage* image, const CdnString& path) {
  if (!image || image->GetPixelKind() != PixelRGBA32) return false;
  if (!Begin(image->GetPixelKind(), image->GetWidth(), image->GetHeight(), path)) {
    End();
    return false;
  }
  bool ok = true;
  // 250 rows go out as 0 to 100, 100 to 200 and 200 to 250.
  for (int r = 0; ok && r < image->GetHeight(); r += kBandRows) {
    const CdnRect band(0, r, image->GetWidth(), r + std::min(kBandRows, image->GetHeight() - r));
    ok = WriteRows(image, -1, &band);
  }
  // End stands first so that the file is closed even when a band failed.
  return End() && ok;
}

}  // namespace imaging
}  // namespace zp
