// CdnTIFFSaver: writes rasters of every non-tile pixel kind as TIFF strips,
// uncompressed, LZW or PackBits, in one call or row by row. Float RGBA is
// tone-mapped to 8-bit RGBA.
#pragma once

#include "framework/CdnReplacedFile.h"
#include "imaging/files/writers/CdnImageSaver.h"

#include <memory>

namespace zp {
inline namespace imaging {

class CdnTiffFile;

class CdnTIFFSaver : public CdnImageSaver {
public:
  CdnTIFFSaver();
  ~CdnTIFFSaver() override;
  // Same compression choice, no open file.
  CdnTIFFSaver* Clone() const override;
  bool Save(const CdnImage* image, const CdnString& path) override;
  // False also for the tile kinds.
  bool Begin(int pixelKind, int width, int height, const CdnString& path) override;
  // Writes the whole raster (rect is ignored) at the row counter: firstRow
  // other than -1 sets the counter, -1 advances it past the rows written.
  // Rows go to the file in increasing order.
  bool WriteRows(const CdnImage* image, int firstRow, const CdnRect* rect) override;
  // Closes the file and puts it in place (it is written under a temporary
  // name); false, with path left as it was, when a write failed or libtiff
  // reported an error on it.
  bool End() override;

  // 0 none, 1 LZW, 2 PackBits; other values write uncompressed.
  int GetCompression() const { return compression; }
  void SetCompression(int value) { compression = value; }

private:
  int compression = 0;
  std::unique_ptr<CdnReplacedFile> output;  // the file being written, put in place by End
  std::unique_ptr<CdnTiffFile> file;
  bool failed = false;
  int rowCounter = 0;
  int pixelKind = 0;
};

}  // namespace imaging
}  // namespace zp
