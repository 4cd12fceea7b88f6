// CdnPNGSaver: writes 8- and 16-bit grey, RGB and RGBA rasters as PNG
// (IHDR, image data and IEND only); float RGBA goes through an 8-bit colour
// copy. Other kinds (float grey, tiles) fail.
#pragma once

#include "imaging/files/writers/CdnImageSaver.h"

namespace zp {
inline namespace imaging {

class CdnPNGSaver : public CdnImageSaver {
public:
  CdnPNGSaver() = default;
  CdnPNGSaver* Clone() const override { return new CdnPNGSaver(*this); }
  bool Save(const CdnImage* image, const CdnString& path) override;

  // zlib level; Save limits it to 0..9 and keeps the limited value.
  int GetCompression() const { return compression; }
  void SetCompression(int value) { compression = value; }
  bool GetInterlace() const { return interlace; }
  void SetInterlace(bool value) { interlace = value; }

private:
  int compression = 6;
  bool interlace = false;
};

}  // namespace imaging
}  // namespace zp
