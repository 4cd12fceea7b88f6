// CdnTIFFSaver: writes rasters of every non-tile pixel kind as TIFF strips,
// uncompressed, LZW or PackBits, in one call or row by row. Float RGBA is
// tone-mapped to 8-bit RGBA.
#pragma once

#include "imaging/files/CdnImageSaver.h"

#include <memory>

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
  // Closes the file; false when libtiff reported an error on it.
  bool End() override;

  // 0 none, 1 LZW, 2 PackBits; other values write uncompressed.
  int GetCompression() const { return compression; }
  void SetCompression(int value) { compression = value; }

private:
  int compression = 0;
  std::unique_ptr<CdnTiffFile> file;
  int rowCounter = 0;
  int pixelKind = 0;
};
