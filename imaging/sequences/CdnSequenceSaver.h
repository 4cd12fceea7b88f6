// CdnSequenceSaver: the interface of movie writers (one raster per frame).
#pragma once

#include "framework/CdnString.h"
#include "imaging/model/CdnClonable.h"
#include "imaging/model/CdnImage.h"

namespace zp {
inline namespace imaging {

class CdnSequenceSaver : public CdnClonable {
public:
  ~CdnSequenceSaver() override = default;
  // A writer of the same class and settings, owned by the caller.
  CdnSequenceSaver* Clone() const override = 0;
  // Creates the movie; 0 or the writer's error code.
  virtual int Open(const CdnString& path) = 0;
  // Unused by the system; writers answer -1.
  virtual int Reserved3(int, int) { return -1; }
  // Appends one frame (not kept); 0, -1 when not open, or an error code.
  virtual int AddFrame(const CdnImage* frame) = 0;
  // Finishes the movie and puts it in place; harmless when not open (0). 0,
  // or the writer's error code when the movie could not be completed (it is
  // then not left behind).
  virtual int Close() = 0;
  // Unused by the system; writers answer true.
  virtual bool Reserved6() { return true; }
  virtual CdnString GetFileName(int) const { return GetFileName(); }
  virtual CdnString GetFileName() const = 0;
};

}  // namespace imaging
}  // namespace zp
