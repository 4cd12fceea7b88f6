// CdnImage: abstract base of every in-memory raster.
//
// Storage contract shared by every typed raster (CdnImageT<P>):
// - the pixel buffer is laid out bottom-up (the first row in memory is the
//   bottom row of the picture); the row table hides this, so rows[0] is
//   always the top row and pixel (x, y) is element x of rows[y];
// - rowBytes is the row length rounded up to 4 bytes (to 16 for float grey,
//   whose rows also start on a 16-byte boundary);
// - storage is obtained once by the constructor and never changes size;
//   operations that change size or type return a new raster owned by the
//   caller, deleted through the virtual destructor;
// - when storage cannot be obtained (also when width x height x pixel size
//   exceeds MaxStorageBytes) the constructor throws CdnImage::EException
//   OutOfMemory after releasing what it had.
// A raster has no lock: one thread uses it at a time.
#pragma once

#include "framework/CdnCacheManager.h"
#include "imaging/model/CdnBitmapInfo.h"
#include "imaging/model/CdnClonable.h"
#include "imaging/model/CdnInterpolation.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace zp {
inline namespace imaging {

// Optional source of pixel buffers and row tables (null means the heap).
class CdnImageAllocator {
public:
  virtual ~CdnImageAllocator() = default;
  // A block of at least bytes bytes, or null.
  virtual void* Allocate(std::size_t bytes) = 0;
  virtual void Free(void* block) = 0;
};

class CdnImage : public CdnCachedObject, public CdnClonable {
public:
  // Raised when raster storage cannot be obtained.
  enum EException { OutOfMemory = 4 };

  // Largest pixel buffer a raster accepts, so that every size derived from
  // it (GetMemorySize, byte sizes of readers) fits a signed 32-bit integer.
  static constexpr std::int64_t MaxStorageBytes = 0x7FF00000;

  ~CdnImage() override;

  // Bytes held: fixed part, header and pixel buffer (the row table is not counted).
  virtual int GetMemorySize() const;
  int GetSize() const override { return GetMemorySize(); }

  virtual int GetChannelCount() const = 0;
  virtual int GetBitsPerChannel() const = 0;
  virtual int GetRowBytes() const { return rowBytes; }
  virtual int GetPixelKind() const = 0;
  virtual bool Clear() = 0;
  // Builds a row table over existing pixels when none exists (tiles); the
  // table is then released only by ReleaseRowTable.
  virtual void BuildRowTable(CdnImageAllocator* alloc, bool topDown);
  virtual void ReleaseRowTable();
  // New rasters of the same pixel type, owned by the caller.
  virtual CdnImage* CopyRegion(int x, int y, int w, int h, CdnImageAllocator* alloc) const = 0;
  virtual CdnImage* CopyWrappedRegion(int x, int y, int w, int h, CdnImageAllocator* alloc) const = 0;
  virtual CdnImage* Resize(int w, int h, int filter, CdnImageAllocator* alloc) const;
  virtual CdnImage* ResizeBilinear(int w, int h, CdnImageAllocator* alloc) const = 0;
  virtual CdnImage* Resample(double x0, double y0, double sourceWidth, double sourceHeight, int w, int h, int filter,
                             CdnImageAllocator* alloc) const = 0;
  virtual CdnImage* RotateLeft() const = 0;
  virtual CdnImage* RotateRight() const = 0;
  virtual void Threshold(float level) = 0;
  virtual bool IsUniform() const = 0;
  virtual CdnImage* Transform(int code) const = 0;
  // Turns the picture upside down in place.
  virtual void FlipRows();
  virtual float GetRangeLow() const;
  virtual float GetRangeHigh() const;
  // Luminance statistics measured by a reader (the display range is mean
  // -/+ 3 deviations).
  void SetLuminanceStatistics(float mean, float deviation) {
    luminanceMean = mean;
    luminanceDeviation = deviation;
  }
  float GetLuminanceMean() const { return luminanceMean; }
  float GetLuminanceDeviation() const { return luminanceDeviation; }
  virtual std::uint8_t* GetPixels() const { return pixels; }
  virtual CdnBitmapHandle GetBitmapHandle() const { return bitmap; }

  CdnImage* Clone() const override = 0;

  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  const CdnBitmapInfo* GetBitmapInfo() const { return bitmapInfo.get(); }
  // Row y (0 = top); null when y is outside the row table.
  std::uint8_t* GetRow(int y) const { return rows && y >= 0 && y < storageHeight ? rows[y] : nullptr; }
  std::uint8_t* const* GetRowTable() const { return rows; }

  // Checked size of a pixel buffer: rows of pixelBytes x width rounded up to
  // rowAlign bytes, times height. -1 when a dimension is negative or the
  // buffer would exceed MaxStorageBytes.
  static std::int64_t StorageBytes(std::int64_t width, std::int64_t height, int pixelBytes, int rowAlign = 4);

  CdnImage(const CdnImage&) = delete;
  CdnImage& operator=(const CdnImage&) = delete;

protected:
  // bitsPerPixel 8, 24 and 32 make a display header, other values none.
  CdnImage(int width, int height, int bitsPerPixel);
  // Size and header of other; the luminance members start afresh.
  CdnImage(const CdnImage& other, int);

  // Storage life cycle (see the file comment); alignedFloat selects the
  // float grey layout (16-byte rows and start).
  void AllocateStorageBytes(int w, int h, bool clear, CdnImageAllocator* alloc, int pixelBytes, bool alignedFloat);
  void FreeStorage();

  std::unique_ptr<CdnBitmapInfo> bitmapInfo;
  float luminanceMean = 1.0f;
  float luminanceDeviation = 0.0f;
  std::int32_t width = 0;
  std::int32_t height = 0;

  std::uint8_t* pixels = nullptr;
  std::uint8_t* rawPixels = nullptr;
  std::uint8_t** rows = nullptr;
  std::int32_t rowBytes = 0;
  std::int32_t ownsPixels = 0;
  std::uint8_t rowsOwned = 0;
  CdnBitmapHandle bitmap = nullptr;
  CdnImageAllocator* allocator = nullptr;
  // Pixel extent of the buffer and row table; equal to width and height
  // except for tiles, whose width and height are their grid size.
  std::int32_t storageWidth = 0;
  std::int32_t storageHeight = 0;
};

}  // namespace imaging
}  // namespace zp
