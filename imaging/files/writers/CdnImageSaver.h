// CdnImageSaver: the interface of every image writer. A writer holds only
// its format settings and writes one whole raster per Save; there is no
// registry of writers, each user makes the class it needs.
#pragma once

#include "framework/CdnString.h"
#include "imaging/model/CdnClonable.h"
#include "imaging/model/CdnImage.h"

#include <string>

class CdnReplacedFile;

namespace zp {
inline namespace geometry {
class CdnRect;
}  // namespace geometry
inline namespace imaging {

class CdnImageSaver : public CdnClonable {
public:
  // A writer of the same class and settings, owned by the caller.
  CdnImageSaver* Clone() const override = 0;
  // Writes image (not modified, not kept) as a complete file at path,
  // replacing any file of that name only once it is whole. False on
  // failure: nothing new is left and a file of that name is as it was.
  virtual bool Save(const CdnImage* image, const CdnString& path) = 0;
  // Writing in pieces (formats that support it): Begin creates the file for
  // rasters of a pixel kind and size, WriteRows appends rows (firstRow -1:
  // after those written so far), End closes it. The default refuses.
  virtual bool Begin(int pixelKind, int width, int height, const CdnString& path);
  virtual bool WriteRows(const CdnImage* image, int firstRow, const CdnRect* rect);
  virtual bool End();
  // "<path>: <reason>" for the last Save (or Begin, WriteRows, End) that
  // failed writing its file; empty after a success, and after a raster
  // refused before any file was made.
  const std::string& GetFailure() const { return failure; }

protected:
  // Records why writing out failed (its own failure, else the system's
  // last error) and answers false.
  bool FailedWriting(CdnReplacedFile& out);
  void ClearFailure() { failure.clear(); }

private:
  std::string failure;
};

}  // namespace imaging
}  // namespace zp
