// CdnHDRSaver: writes float RGBA rasters (pixel kind 128) as Radiance RGBE
// files, run-length encoded where the width allows; alpha is dropped.
#pragma once

#include "framework/CdnReplacedFile.h"
#include "imaging/files/writers/CdnImageSaver.h"

#include <cstdio>
#include <memory>

namespace zp {
inline namespace imaging {

class CdnHDRSaver : public CdnImageSaver {
public:
  CdnHDRSaver() = default;
  ~CdnHDRSaver() override;
  // Same settings, no open file.
  CdnHDRSaver* Clone() const override { return new CdnHDRSaver; }
  // False for another pixel kind (nothing is created), a file that cannot
  // be created, or any failed write. The file is written under a temporary
  // name and replaces path only when complete.
  bool Save(const CdnImage* image, const CdnString& path) override;
  bool Begin(int pixelKind, int width, int height, const CdnString& path) override;
  // Appends the rectangle's rows (right and bottom exclusive; null: the
  // whole raster). firstRow other than -1 sets the row counter; -1 advances
  // it by the rows written. False when no file is open, for another kind,
  // or when the write fails.
  bool WriteRows(const CdnImage* image, int firstRow, const CdnRect* rect) override;
  // Closes the file and puts it in place; false when a write failed or
  // buffered data could not be written (path is then left as it was).
  bool End() override;

  CdnHDRSaver(const CdnHDRSaver&) = delete;
  CdnHDRSaver& operator=(const CdnHDRSaver&) = delete;

private:
  std::unique_ptr<CdnReplacedFile> output;
  std::FILE* file = nullptr;  // output's stream while a file is open
  bool failed = false;
  int rowCounter = 0;
  int pixelKind = 0;
};

}  // namespace imaging
}  // namespace zp
