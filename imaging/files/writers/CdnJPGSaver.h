// CdnJPGSaver: writes rasters as baseline (or progressive) JFIF files.
// Kinds 1 and 2 are written as they are; 4, 16, 32 and 128 through a
// temporary 8-bit colour copy, 8 through an 8-bit grey copy; other kinds
// (float grey, tiles) fail. No metadata marker is written.
#pragma once

#include "imaging/files/writers/CdnImageSaver.h"

namespace zp {
inline namespace imaging {

class CdnJPGSaver : public CdnImageSaver {
public:
  CdnJPGSaver() = default;
  CdnJPGSaver* Clone() const override { return new CdnJPGSaver(*this); }
  bool Save(const CdnImage* image, const CdnString& path) override;

  // Quality as given to the encoder, which clamps it to 1..100.
  int GetQuality() const { return quality; }
  void SetQuality(int value) { quality = value; }
  bool GetProgressive() const { return progressive; }
  void SetProgressive(bool value) { progressive = value; }
  bool GetOptimize() const { return optimize; }
  void SetOptimize(bool value) { optimize = value; }
  // Applied when above 0, at most 100.
  int GetSmoothing() const { return smoothing; }
  void SetSmoothing(int value) { smoothing = value; }

private:
  int quality = 85;
  bool progressive = false;
  bool optimize = false;
  int smoothing = 0;
};

}  // namespace imaging
}  // namespace zp
