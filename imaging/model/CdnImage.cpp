/*
 * Obtains, indexes and releases the memory behind a raster, and holds the few operations that need
 * no pixel type. AllocateStorageBytes checks the size, then takes a pixel block and a row table
 * from the same source, the given allocator or the heap. The ownsPixels and rowsOwned flags tell
 * FreeStorage what to give back. A table added later by BuildRowTable leaves rowsOwned at 0, so it
 * must pass through ReleaseRowTable before FreeStorage, which clears both the table pointer and
 * the allocator.
 */
#include "imaging/model/CdnImage.h"

#include "imaging/model/CdnImageMemory.h"

#include <cstring>

namespace zp {
inline namespace imaging {

CdnImage::CdnImage(int w, int h, int bitsPerPixel) : width(w), height(h) {
  if (bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32)
    bitmapInfo = std::make_unique<CdnBitmapInfo>(w, h, bitsPerPixel);
}

// Pixels, row table and rowBytes keep their empty defaults, so a derived constructor has to
// allocate storage itself. The unused int only sets this apart from the deleted copy constructor.
CdnImage::CdnImage(const CdnImage& other, int) : width(other.width), height(other.height) {
  if (other.bitmapInfo) bitmapInfo = std::make_unique<CdnBitmapInfo>(*other.bitmapInfo);
}

CdnImage::~CdnImage() = default;

int CdnImage::GetMemorySize() const {
  const std::int64_t header = bitmapInfo ? bitmapInfo->ByteSize() : 0;
  // The storage limit leaves just under 1 MB below the 32-bit maximum, which is the room for the
  // header and the 60 bytes.
  return static_cast<int>(60 + header + static_cast<std::int64_t>(rowBytes) * storageHeight);
}

std::int64_t CdnImage::StorageBytes(std::int64_t w, std::int64_t h, int pixelBytes, int rowAlign) {
  if (w < 0 || h < 0 || pixelBytes <= 0) return -1;
  // Each factor is bounded first so that the products cannot overflow.
  if (w > MaxStorageBytes || h > MaxStorageBytes) return -1;
  // Rounds up by whole units: 5 pixels of 3 bytes aligned to 4 give (15 + 3) / 4 * 4 = 16.
  const std::int64_t row = (w * pixelBytes + rowAlign - 1) / rowAlign * rowAlign;
  if (row > MaxStorageBytes || (row > 0 && h > MaxStorageBytes / row)) return -1;
  return row * h;
}

void CdnImage::AllocateStorageBytes(int w, int h, bool clear, CdnImageAllocator* alloc, int pixelBytes,
                                    bool alignedFloat) {
  if (w <= 0 || h <= 0) w = h = 0;
  width = storageWidth = w;
  height = storageHeight = h;
  allocator = alloc;
  pixels = rawPixels = nullptr;
  rows = nullptr;
  bitmap = nullptr;
  ownsPixels = 0;
  rowsOwned = 0;

  const int rowAlign = alignedFloat ? 16 : 4;
  const std::int64_t total = StorageBytes(w, h, pixelBytes, rowAlign);
  if (total < 0) throw OutOfMemory;
  rowBytes = h > 0 ? static_cast<std::int32_t>(total / h)
                   : static_cast<std::int32_t>(StorageBytes(w, 1, pixelBytes, rowAlign));
  // No display bitmap exists on this platform: pixels always live on the heap.
  // At least one byte, so that an empty raster still has pixel memory.
  const std::size_t request = static_cast<std::size_t>(total) + (alignedFloat ? 15 : 1);
  std::uint8_t* block = static_cast<std::uint8_t*>(alloc ? alloc->Allocate(request) : AllocateImageBlock(request));
  if (!block) throw OutOfMemory;
  ownsPixels = 1;
  if (alignedFloat) {
    rawPixels = block;
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    // An address ending at 4 past a multiple of 16 moves up by 12; the outer remainder turns a
    // shift of 16 into 0. The 15 extra bytes requested cover the largest shift.
    pixels = block + ((16 - address % 16) % 16);
  } else {
    pixels = block;
  }

  const std::size_t tableBytes = static_cast<std::size_t>(h > 0 ? h : 1) * sizeof(std::uint8_t*);
  rows = static_cast<std::uint8_t**>(alloc ? alloc->Allocate(tableBytes) : AllocateImageBlock(tableBytes));
  if (!rows) {
    // At this point ownsPixels is 1 and rowsOwned still 0, so just the pixel block is returned.
    FreeStorage();
    throw OutOfMemory;
  }
  rowsOwned = 1;
  for (int k = 0; k < h; ++k)
    rows[h - 1 - k] = pixels + static_cast<std::ptrdiff_t>(k) * rowBytes;
  if (clear && total > 0) std::memset(pixels, 0, static_cast<std::size_t>(total));
}

void CdnImage::FreeStorage() {
  // The block must be freed at the address it was obtained at, not at the aligned one.
  if (rawPixels) pixels = rawPixels;
  if (allocator) {
    if (rowsOwned && rows) allocator->Free(rows);
    if (ownsPixels && pixels) allocator->Free(pixels);
    allocator = nullptr;
  } else {
    if (ownsPixels) FreeImageBlock(pixels);
    if (rowsOwned) FreeImageBlock(rows);
  }
  pixels = rawPixels = nullptr;
  rows = nullptr;
  ownsPixels = 0;
  rowsOwned = 0;
  bitmap = nullptr;  // never set: there is no platform bitmap to release
}

void CdnImage::BuildRowTable(CdnImageAllocator* alloc, bool topDown) {
  if (rows) return;
  if (alloc) allocator = alloc;
  const std::size_t tableBytes =
      static_cast<std::size_t>(storageHeight > 0 ? storageHeight : 1) * sizeof(std::uint8_t*);
  rows = static_cast<std::uint8_t**>(allocator ? allocator->Allocate(tableBytes) : AllocateImageBlock(tableBytes));
  if (!rows) throw OutOfMemory;
  const int h = storageHeight;
  for (int k = 0; k < h; ++k) {
    const int entry = topDown ? k : h - 1 - k;
    rows[entry] = pixels + static_cast<std::ptrdiff_t>(k) * rowBytes;
  }
  rowsOwned = 0;
}

void CdnImage::ReleaseRowTable() {
  if (rowsOwned || !rows) return;
  if (allocator)
    allocator->Free(rows);
  else
    FreeImageBlock(rows);
  rows = nullptr;
}

CdnImage* CdnImage::Resize(int w, int h, int filter, CdnImageAllocator* alloc) const {
  if (filter == Bilinear) return ResizeBilinear(w, h, alloc);
  return Resample(0.0, 0.0, width, height, w, h, filter, alloc);
}

void CdnImage::FlipRows() {
  if (!rows || storageHeight < 2) return;
  std::unique_ptr<std::uint8_t[]> temp(new std::uint8_t[static_cast<std::size_t>(rowBytes)]);
  const auto n = static_cast<std::size_t>(rowBytes);
  // Contents are swapped, not table pointers, so memory stays bottom-up. With 5 rows, 0 and 4 then
  // 1 and 3 change places and row 2 stays.
  for (int i = 0; i < storageHeight / 2; ++i) {
    std::uint8_t* a = rows[i];
    std::uint8_t* b = rows[storageHeight - 1 - i];
    std::memcpy(temp.get(), a, n);
    std::memcpy(a, b, n);
    std::memcpy(b, temp.get(), n);
  }
}

float CdnImage::GetRangeLow() const { return static_cast<float>(luminanceMean - 3.0 * luminanceDeviation); }

float CdnImage::GetRangeHigh() const { return static_cast<float>(luminanceMean + 3.0 * luminanceDeviation); }

}  // namespace imaging
}  // namespace zp
