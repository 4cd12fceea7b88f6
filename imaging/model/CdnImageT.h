// CdnImageT<P>: the typed rasters, one per pixel type of CdnPixel.h, and
// CdnImageFloat. Storage, ownership and failure follow CdnImage.h.
#pragma once

#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnKernelWeights.h"
#include "imaging/model/CdnPixel.h"

#include <type_traits>

namespace zp {
inline namespace imaging {

template <class P> class CdnImageT : public CdnImage {
public:
  using Pixel = P;
  using Traits = CdnPixelTraits<P>;

  // Sized: width x height pixels (0 x 0 when either is 0 or less); only the
  // low byte of clear counts.
  CdnImageT(int w, int h, int clear, CdnImageAllocator* alloc = nullptr);
  // Copy of the rectangle (x, y, w, h) of src; an empty raster when the
  // rectangle does not lie inside src.
  CdnImageT(const CdnImageT& src, int x, int y, int w, int h, CdnImageAllocator* alloc = nullptr);
  CdnImageT(const CdnImageT& src, CdnImageAllocator* alloc = nullptr);
  // Converting: the pixels of any raster in this pixel type (see
  // CdnPixelConversion.h for the rules). Not available for float grey.
  explicit CdnImageT(const CdnImage& src,
                     CdnImageAllocator* alloc = nullptr) requires(!std::is_same_v<P, CdnGrayT<float>>);
  ~CdnImageT() override;

  int GetChannelCount() const override { return Traits::channels; }
  int GetBitsPerChannel() const override { return 8 * static_cast<int>(sizeof(typename Traits::Channel)); }
  int GetPixelKind() const override { return Traits::kind; }
  bool Clear() override;
  CdnImageT* CopyRegion(int x, int y, int w, int h, CdnImageAllocator* alloc) const override;
  CdnImageT* CopyWrappedRegion(int x, int y, int w, int h, CdnImageAllocator* alloc) const override;
  CdnImageT* ResizeBilinear(int w, int h, CdnImageAllocator* alloc) const override;
  CdnImage* Resample(double x0, double y0, double sourceWidth, double sourceHeight, int w, int h, int filter,
                     CdnImageAllocator* alloc) const override;
  CdnImageT* RotateLeft() const override;
  CdnImageT* RotateRight() const override;
  void Threshold(float level) override;
  bool IsUniform() const override;
  CdnImageT* Transform(int code) const override;
  CdnImageT* Clone() const override;

  // Row y as pixels (0 = top row).
  P* Row(int y) const { return reinterpret_cast<P*>(rows[y]); }
  P& At(int x, int y) const { return Row(y)[x]; }

  // Sampling at real positions (pixel (i, j) sits exactly at (i, j)); taps
  // outside the pixels repeat the edge. Each writes one pixel into out and
  // returns it; none allocates, none changes the raster. Tiles are sampled
  // on their underlying pixels, not their grid.
  P* Sample(P* out, double x, double y, int kind) const;
  P* SampleNearest(P* out, double x, double y) const;
  P* SampleBilinear(P* out, double x, double y) const;
  P* SampleBicubic(P* out, double x, double y) const;
  P* SampleMitchell(P* out, double x, double y) const;
  P* SampleCatmullRom(P* out, double x, double y) const;
  P* SampleBSpline(P* out, double x, double y) const;
  P* SampleLanczos3(P* out, double x, double y) const;
  P* SampleLanczos4(P* out, double x, double y) const;
  P* SampleLanczos5(P* out, double x, double y) const;
  // N x N kernels: element 0 of each tap array holds the first tap; the
  // arrays are completed and clamped in place. w is a weight array of 2N.
  P* ApplyKernel4(P* out, int* cols, int* rowTaps, const float* w) const;
  P* ApplyKernel6(P* out, int* cols, int* rowTaps, const float* w) const;
  P* ApplyKernel8(P* out, int* cols, int* rowTaps, const float* w) const;
  P* ApplyKernel10(P* out, int* cols, int* rowTaps, const float* w) const;
  // Kernel with precomputed weights (see Resample); scratch holds 2 x taps
  // floats and taps must be the kind's tap count. Kinds without a kernel
  // leave out untouched.
  P* SampleWeighted(P* out, unsigned kind, float* scratch, const CdnKernelWeights* colWeights,
                    const CdnKernelWeights* rowWeights, int* cols, int* rowTaps, int taps) const;

  // Pixel extent actually held (a tile's underlying raster, not its grid).
  int GetStorageWidth() const { return storageWidth; }
  int GetStorageHeight() const { return storageHeight; }

  // Every pixel becomes the given colour (8-bit colour rasters only).
  void Fill(const CdnColor& color) requires std::is_same_v<P, CdnColor>;

protected:
  template <int N> P* ApplyKernel(P* out, int* cols, int* rowTaps, const float* w) const;
  template <int N, void (*Fill)(float*, double, double)> P* SamplePoint(P* out, double x, double y) const;

  struct NoStorage {};
  // Header only, no storage: for tiles, which set up their own.
  explicit CdnImageT(NoStorage) : CdnImage(0, 0, 0) {}
  void AllocateStorage(int w, int h, bool clear, CdnImageAllocator* alloc) {
    AllocateStorageBytes(w, h, clear, alloc, sizeof(P), Traits::kind == PixelGrayFloat);
  }
};

class CdnImageFloat : public CdnImageT<CdnGrayT<float>> {
public:
  CdnImageFloat(int w, int h, int clear, CdnImageAllocator* alloc = nullptr) : CdnImageT(w, h, clear, alloc) {}
  ~CdnImageFloat() override;
};

using CdnImageGray8 = CdnImageT<CdnGrayT<std::uint8_t>>;
using CdnImageColor = CdnImageT<CdnColor>;
using CdnImageRGBA = CdnImageT<CdnRGBA>;
using CdnImageGray16 = CdnImageT<CdnGrayT<std::uint16_t>>;
using CdnImageColor16 = CdnImageT<CdnColor16>;
using CdnImageRGBA16 = CdnImageT<CdnRGBA16>;
using CdnImageGrayFloat = CdnImageT<CdnGrayT<float>>;
using CdnImageRGBA32 = CdnImageT<CdnRGBA32>;

extern template class CdnImageT<CdnGrayT<std::uint8_t>>;
extern template class CdnImageT<CdnColor>;
extern template class CdnImageT<CdnRGBA>;
extern template class CdnImageT<CdnGrayT<std::uint16_t>>;
extern template class CdnImageT<CdnColor16>;
extern template class CdnImageT<CdnRGBA16>;
extern template class CdnImageT<CdnGrayT<float>>;
extern template class CdnImageT<CdnRGBA32>;

}  // namespace imaging
}  // namespace zp
