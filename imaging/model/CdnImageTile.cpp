/*
 * Sets up a tile over another raster, either copying the pixels into storage of its own or
 * borrowing them behind a private row table. Both ways end with the grid size as the reported
 * width and height, while the storage size stays that of the pixels held, which the base class
 * loops rely on.
 */
#include "imaging/model/CdnImageTile.h"

#include <cstring>

namespace zp {
inline namespace imaging {

template <class P>
CdnImageTile<P>::CdnImageTile(const CdnImageT<P>& source, int originX_, int originY_, int sourceWidth_,
                              int sourceHeight_, int tileWidth_, int tileHeight_, double scaleX_, double scaleY_,
                              bool copyPixels, CdnImageAllocator* alloc)
    : CdnImageT<P>(typename CdnImageT<P>::NoStorage{}),
      originX(originX_),
      originY(originY_),
      sourceWidth(sourceWidth_),
      sourceHeight(sourceHeight_),
      scaleX(scaleX_),
      scaleY(scaleY_),
      tileWidth(tileWidth_),
      tileHeight(tileHeight_) {
  if (copyPixels) {
    this->AllocateStorage(source.GetWidth(), source.GetHeight(), false, alloc);
    for (int y = 0; y < this->storageHeight; ++y)
      std::memcpy(this->rows[y], source.GetRow(y), static_cast<std::size_t>(this->rowBytes));
  } else {
    this->rowBytes = source.GetRowBytes();
    this->width = this->storageWidth = source.GetWidth();
    this->height = this->storageHeight = source.GetHeight();
    this->pixels = source.GetPixels();
    // The row table describes the borrowed pixels, so pointer, row length and height must be set
    // first.
    this->BuildRowTable(alloc, false);
  }
  // Must follow the branches, since sharing sets width and height to the source's size.
  this->width = tileWidth;
  this->height = tileHeight;
}

template <class P> CdnImageTile<P>::~CdnImageTile() {
  this->ReleaseRowTable();
  // ~CdnImageT frees the storage; shared pixels are not owned and stay.
}

template <class P> int CdnImageTile<P>::GetPixelKind() const {
  // The class is instantiated for two pixel types, so anything but 8-bit grey is colour here.
  return CdnPixelTraits<P>::kind == PixelGray8 ? PixelTileGray8 : PixelTileColor;
}

template class CdnImageTile<CdnGrayT<std::uint8_t>>;
template class CdnImageTile<CdnColor>;

}  // namespace imaging
}  // namespace zp
