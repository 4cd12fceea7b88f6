// CdnPICTSaver: writes Quenfold PIC pictures, uncompressed RGB (with an alpha
// packet for RGBA rasters); grey and 16-bit rasters are converted first.
#pragma once

#include "imaging/files/writers/CdnImageSaver.h"

namespace zp {
inline namespace imaging {

class CdnPICTSaver : public CdnImageSaver {
public:
  CdnPICTSaver* Clone() const override { return new CdnPICTSaver(*this); }
  bool Save(const CdnImage* image, const CdnString& path) override;
};

}  // namespace imaging
}  // namespace zp
