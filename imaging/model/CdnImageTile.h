// CdnImageTile<P>: a raster that reports a grid size of its own and shows an
// underlying raster through an origin and scale factors: grid position
// (x, y) shows the underlying raster at ((x - originX) * scaleX,
// (y - originY) * scaleY). The tile only holds the mapping; samplers apply it.
// Pixel operations (copies, clear, transforms) act on the tile's pixels,
// which have the underlying raster's size, not the grid's.
#pragma once

#include "imaging/model/CdnImageT.h"

namespace zp {
inline namespace imaging {

template <class P> class CdnImageTile : public CdnImageT<P> {
public:
  // copyPixels false shares source's pixels: source must outlive the tile
  // and keep its size; the tile then owns only its row table.
  CdnImageTile(const CdnImageT<P>& source, int originX, int originY, int sourceWidth, int sourceHeight, int tileWidth,
               int tileHeight, double scaleX, double scaleY, bool copyPixels, CdnImageAllocator* alloc = nullptr);
  ~CdnImageTile() override;

  int GetPixelKind() const override;

  int GetOriginX() const { return originX; }
  int GetOriginY() const { return originY; }
  int GetSourceWidth() const { return sourceWidth; }
  int GetSourceHeight() const { return sourceHeight; }
  double GetScaleX() const { return scaleX; }
  double GetScaleY() const { return scaleY; }

private:
  std::int32_t originX, originY;
  std::int32_t sourceWidth, sourceHeight;
  double scaleX, scaleY;
  std::int32_t tileWidth, tileHeight;
};

extern template class CdnImageTile<CdnGrayT<std::uint8_t>>;
extern template class CdnImageTile<CdnColor>;

}  // namespace imaging
}  // namespace zp
