// Settings and output buffers of a panorama rendering (CstRenderingData),
// and the per-image records that each shot keeps beside them.
//
// The images come from the process-wide CdnRenderImageFactory, which the
// program installs (the image library's own, GetImageRenderImageFactory).
// Without a factory AllocateImages creates no image.
#pragma once

#include "framework/CdnMissingHook.h"
#include "framework/CdnSimpleMemManager.h"
#include "framework/CdnSpline.h"
#include "geometry/camera/CdnCamParam.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace zp {
inline namespace imaging {

class CdnImage;

class CdnRenderImageFactory {
public:
  enum Kind { Gray = 1, Colour = 3, ColourAlpha = 4 };
  virtual ~CdnRenderImageFactory() = default;
  // A new image of the kind with `bits` per channel, or null.
  virtual CdnImage* Create(Kind kind, int bits, int width, int height) = 0;
  virtual void Destroy(CdnImage* image) = 0;
};

// Process-wide; null removes the factory. Not synchronised: installed at
// start-up. Allocating images without a factory reports it once
// (CdnReportMissingHook).
void SetRenderImageFactory(CdnRenderImageFactory* factory);
CdnRenderImageFactory* GetRenderImageFactory();
// The image library's factory: grey, colour and colour-with-alpha rasters
// (CdnImageT) of 8 or 16 bits, and 32 for colour with alpha; null for any
// other kind or depth. Images start cleared to 0.
CdnRenderImageFactory& GetImageRenderImageFactory();

// The imaging library's start-up check: appends the text of each of its
// hooks that is not installed (the render image factory); true when none is
// missing.
bool CdnCheckImagingHooks(CdnMissingHooks& missing);
inline constexpr const char* kRenderImageFactoryHook = "the render image factory (SetRenderImageFactory)";

struct CdnRenderRect {
  bool set = false;
  std::int32_t x = -1, y = -1, width = -1, height = -1;
};

class CstRenderingData {
public:
  CstRenderingData();
  virtual ~CstRenderingData();
  CstRenderingData(const CstRenderingData&) = delete;
  CstRenderingData& operator=(const CstRenderingData&) = delete;

  // Empties the collections, frees the block memory, releases the images and
  // restores the reset values of the settings.
  virtual void Reset();
  // Creates the output image (and a mask) of the output size, or of the crop
  // size when the crop is set, swapped for the quarter-turn orientations.
  // 0 when the output width or height is 0.
  virtual int AllocateImages(bool withMask);
  virtual void ReleaseImage();
  virtual void ReleaseMask();

  bool ownsImage = false;
  CdnImage* image = nullptr;
  CdnImage* mask = nullptr;
  std::int32_t orientation = 0;
  std::int32_t sfCode = 1;             // "sf": 0 none, 1 more, 2 normal, 3 most
  std::int32_t rmCode = 0;             // "rm": 0 smart, 1 blnd, 2 warp, 3 ext
  std::int32_t interpolationCode = 2;  // "int"
  CdnSimpleMemManager memory{8388608};
  CdnCamParam camera;
  std::int32_t viewportWidth = -1, viewportHeight = -1;
  std::int32_t outputWidth = -1, outputHeight = -1;
  std::int32_t channels = -1;
  std::int32_t bitsPerChannel = -1;
  CdnRenderRect crop;
  CdnRenderRect extraRects[2];
  std::int32_t renderOrder = 0;

  // Kept for renderers; the client only creates, resets and frees them.
  std::map<std::int32_t, std::int32_t> maps[3];
  std::list<std::int32_t> items;
  std::wstring texts[2];
  std::int32_t quality = 100;
  std::int32_t opacity = 255;
  struct Curve {
    std::map<double, double> points;
    std::list<double> values;
    CdnSplineLinear<float> spline;
  } curve;
};

// Per-image record of a shot.
struct CdnShotRenderRecord {
  std::int32_t count;
  std::int32_t* values;
  double scale = -1.0;
  double reals[4] = {0, 0, 0, 0};
  std::int32_t first = -1, second = -1;

  // values[i] = i with `indexValues`, else 0. A count of 2^30 or more (or a
  // negative one) throws std::bad_alloc.
  CdnShotRenderRecord(std::int32_t count, bool indexValues);
  ~CdnShotRenderRecord();
  CdnShotRenderRecord(const CdnShotRenderRecord&) = delete;
  CdnShotRenderRecord& operator=(const CdnShotRenderRecord&) = delete;
};

using CdnShotRenderRecords = std::map<std::int32_t, CdnShotRenderRecord*>;

// Stores the record under id, deleting one stored there before.
void SetShotRenderRecord(CdnShotRenderRecords& map, std::int32_t id, CdnShotRenderRecord* record);
void FreeShotRenderRecords(CdnShotRenderRecords& map);

}  // namespace imaging
}  // namespace zp
