// CdnTGASaver: writes 8-bit grey, RGB and RGBA rasters (16-bit ones reduced
// first) as TGA 2.0 files, raw or run-length encoded, bottom row first,
// with the extension area and footer. Float and tile kinds are refused.
#pragma once

#include "imaging/files/writers/CdnImageSaver.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace imaging {

class CdnTGASaver : public CdnImageSaver {
public:
  CdnTGASaver* Clone() const override { return new CdnTGASaver(*this); }
  bool Save(const CdnImage* image, const CdnString& path) override;

  bool GetCompression() const { return runLength; }
  void SetCompression(bool value) { runLength = value; }

  // The run-length packets of one row of n pixels of pixelBytes each.
  static std::vector<std::uint8_t> EncodeRow(const std::uint8_t* row, int n, int pixelBytes);

private:
  bool runLength = false;
};

}  // namespace imaging
}  // namespace zp
