// TIFFLoader: the registry's reader of TIFF files ("II" or "MM"), through
// libtiff with per-handle error handlers. Grey, RGB and RGBA strips of 8 and
// 16 bits, grey floats, palettes of 8 or 16-bit indices and white-is-zero
// grey, contiguous or in separate planes. Tiled files, other layouts and
// rows that fail to decode are failures (null), never partial rasters.
#pragma once

#include "imaging/files/readers/CpdnLoader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zp {
inline namespace imaging {

class CdnTiffFile;

class TIFFLoader : public CpdnLoader {
public:
  TIFFLoader();
  ~TIFFLoader() override;
  // True for "II" or "MM"; the name is kept: every operation reopens it.
  bool Accept(std::FILE* file, const unsigned char* header, CdnString name) override;
  CdnImage* Load(std::FILE* file, CdnImage* into) override;
  CdnImage* LoadRegion(std::FILE* file, int x, int y, int width, int height) override;
  bool GetInfo(std::FILE* file, CpdnImageInfo* info) override;

  // Line-by-line reading of the accepted file.
  virtual bool BeginLines(int unused);
  // Fills row 0 of raster (of the file's width and pixel kind) from file row.
  virtual bool ReadLine(int row, CdnImage* raster);
  virtual bool EndLines();

  struct Fields {
    std::uint32_t width = 0, height = 0;
    std::uint16_t planar = 1, bits = 1, samples = 1, compression = 1, photometric = 0, sampleFormat = 1;
    int kind = 0;  // pixel kind of the raster made
  };

private:
  CdnString path;
  std::unique_ptr<CdnTiffFile> lineFile;
  Fields lineFields;
};

}  // namespace imaging
}  // namespace zp
