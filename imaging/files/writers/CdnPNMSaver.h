// CdnPNMSaver: writes binary PGM (grey) and PPM (colour) files of 8-bit
// samples; alpha is dropped and 16-bit rasters reduced. Float and tile kinds
// are refused.
#pragma once

#include "imaging/files/writers/CdnImageSaver.h"

namespace zp {
inline namespace imaging {

class CdnPNMSaver : public CdnImageSaver {
public:
  CdnPNMSaver* Clone() const override { return new CdnPNMSaver(*this); }
  bool Save(const CdnImage* image, const CdnString& path) override;
};

}  // namespace imaging
}  // namespace zp
