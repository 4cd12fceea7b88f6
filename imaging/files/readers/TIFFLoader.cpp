/*
 * Turns strip-organised TIFF files into rasters whose colour samples run blue, green, red. Accept
 * keeps the path; loading, information and line reading each open a libtiff handle of their own on
 * it. For loading and line reading, ReadFields fills a Fields record and settles the pixel kind
 * before any row is read, and the row helpers rely on its checks for their copy sizes. Rows then
 * go through ReadMappedRow, or plane by plane through ReadPlaneRow and FinishRow. ReadLine needs a
 * successful BeginLines, whose handle and fields it uses.
 */
#include "imaging/files/readers/TIFFLoader.h"

#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/CdnTiffFile.h"
#include "imaging/model/CdnImageT.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

using Fields = TIFFLoader::Fields;

// The kind of raster for the fields, 0 when the layout is not read.
int KindOf(const Fields& f, TIFF* tiff) {
  // Indices are replaced by their colours while reading, so the result is a colour raster whose
  // depth follows the map's values, not the size of the index. More than one sample per pixel, or
  // a missing map, gives 0.
  if (f.photometric == PHOTOMETRIC_PALETTE) {
    if ((f.bits != 8 && f.bits != 16) || f.samples != 1) return 0;
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &r, &g, &b)) return 0;
    const std::size_t n = (std::size_t{1} << f.bits) - 1;
    for (std::size_t i = 0; i < n; ++i)
      if (r[i] >= 256 || g[i] >= 256 || b[i] >= 256) return PixelColor16;
    return PixelColor;
  }
  // Depth and sample count choose the kind together: 8 bits with 4 samples is PixelRGBA, while 8
  // bits with 2 samples matches nothing and gives 0.
  if (f.bits == 8) return f.samples == 3 ? PixelColor : f.samples == 4 ? PixelRGBA : f.samples == 1 ? PixelGray8 : 0;
  if (f.bits == 16)
    return f.samples == 3 ? PixelColor16 : f.samples == 4 ? PixelRGBA16 : f.samples == 1 ? PixelGray16 : 0;
  if (f.bits == 32 && f.samples == 1) return PixelGrayFloat;
  return 0;
}

// Reads the fields and checks the layout; the error text on failure.
bool ReadFields(TIFF* tiff, Fields& f, std::string& error) {
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &f.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &f.height);
  // The defaulted calls supply the TIFF default when a tag is absent, for example one sample of 1
  // bit, which KindOf then refuses. Photometric has no default, so its absence is read as
  // white-is-zero.
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &f.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &f.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &f.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &f.compression);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &f.photometric)) f.photometric = PHOTOMETRIC_MINISWHITE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &f.sampleFormat);
  // The row helpers use libtiff's scanline calls, which work on strips only.
  if (TIFFIsTiled(tiff)) {
    error = "tiled TIFF files are not read";
    return false;
  }
  // Integer samples in spaces such as YCbCr or separated inks would otherwise be copied as if they
  // were red, green and blue.
  if (f.sampleFormat != SAMPLEFORMAT_IEEEFP && f.photometric > PHOTOMETRIC_PALETTE) {
    error = "unsupported photometric interpretation";
    return false;
  }
  f.kind = KindOf(f, tiff);
  if (f.kind == 0) {
    error = "unsupported sample layout";
    return false;
  }
  // This needs the kind, since the storage size depends on the bytes of a raster pixel. The limits
  // on width and height also keep the later casts to int in range.
  if (CdnImage::StorageBytes(f.width, f.height, PixelBytesOfKind(f.kind)) < 0 || f.width > 0x7FFFFFF ||
      f.height > 0x7FFFFFF) {
    error = "picture too large";
    return false;
  }
  // Rows are copied by width, samples and depth, so libtiff's scanline must have exactly that size
  // or a copy would run past the data. For 100 pixels of three 8-bit samples that is 300 bytes
  // contiguous, or 100 for each separate plane.
  const std::int64_t contiguous = std::int64_t{f.width} * f.samples * f.bits / 8;
  const std::int64_t perPlane = std::int64_t{f.width} * f.bits / 8;
  const std::int64_t scanline = TIFFScanlineSize64(tiff);
  if (scanline != (f.planar == PLANARCONFIG_SEPARATE ? perPlane : contiguous)) {
    error = "unexpected scanline size";
    return false;
  }
  return true;
}

// The most bytes one byte of a codec's data can become. PackBits repeats a
// byte at most 128 times for two; deflate's longest match, 258 bytes, costs
// at least two bits; an LZW code stands for at most 4096 bytes and takes 12
// bits once its strings grow that long. A JPEG block and the codecs without
// a useful bound of their own (ZSTD, LZMA, WebP, LERC) are held to 4096.
std::int64_t MostExpansion(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;
    // 4096 bytes are 32768 bits; over 12 bits that makes 2730, rounded down.
    case COMPRESSION_LZW: return 4096 * 8 / 12;
    default: return 4096;
  }
}

// False when the file is too small for the samples the fields claim, at the
// codec's largest expansion: a damaged header must not make a huge raster.
bool FileCanHold(TIFF* tiff, const Fields& f, std::FILE* stream) {
  // A separate plane's scanline holds one sample per pixel, so it counts once for each plane; a
  // contiguous one already holds them all.
  const std::int64_t planes = f.planar == PLANARCONFIG_SEPARATE ? f.samples : 1;
  const std::int64_t raw = TIFFScanlineSize64(tiff) * std::int64_t{f.height} * planes;
  const std::int64_t ratio = MostExpansion(f.compression);
  const std::int64_t size = stream ? FileBytesFrom(stream, 0) : -1;
  // The division rounds up: 1000 by 1000 pixels of three bytes are 3000000 raw bytes, so a deflate
  // file needs at least 2907. An unknown size (-1) lets the file pass.
  return size < 0 || size >= (raw + ratio - 1) / ratio;
}

// Works in place on one row of interleaved samples, T being as wide as a sample. A fourth sample
// stays where it is. Inverting complements the bits, so an 8-bit 0 becomes 255.
template <class T> void SwapAndInvert(std::uint8_t* row, std::uint32_t width, const Fields& f) {
  T* s = reinterpret_cast<T*>(row);
  if (f.sampleFormat != SAMPLEFORMAT_IEEEFP && f.samples >= 3) {
    for (std::uint32_t x = 0; x < width; ++x)
      std::swap(s[x * f.samples], s[x * f.samples + 2]);
  }
  if (f.photometric == PHOTOMETRIC_MINISWHITE && f.samples == 1 && f.bits <= 16) {
    for (std::uint32_t x = 0; x < width; ++x)
      s[x] = static_cast<T>(~s[x]);
  }
}

// Plane s of file row into its channel of dest (file order red, green,
// blue, alpha; FinishRow puts red third).
bool ReadPlaneRow(TIFF* tiff, const Fields& f, std::uint32_t row, std::uint16_t s, std::uint8_t* dest,
                  std::vector<std::uint8_t>& buffer) {
  // The buffer must already hold a whole scanline, as it is not resized here. With three 16-bit
  // samples, pixel 2 of plane 1 goes to byte (2 * 3 + 1) * 2 = 14 of dest.
  const std::size_t sampleBytes = f.bits / 8;
  if (TIFFReadScanline(tiff, buffer.data(), row, s) < 0) return false;
  for (std::uint32_t x = 0; x < f.width; ++x)
    std::memcpy(dest + (std::size_t{x} * f.samples + s) * sampleBytes, buffer.data() + std::size_t{x} * sampleBytes,
                sampleBytes);
  return true;
}

// Red and blue exchanged, white-is-zero grey inverted.
void FinishRow(std::uint8_t* dest, const Fields& f) {
  // Palette rows were already written blue first, and a swap would undo that. 32-bit floats match
  // neither depth below and stay as read.
  if (f.photometric == PHOTOMETRIC_PALETTE) return;
  if (f.bits == 8)
    SwapAndInvert<std::uint8_t>(dest, f.width, f);
  else if (f.bits == 16)
    SwapAndInvert<std::uint16_t>(dest, f.width, f);
}

// File row into dest (the raster's layout, width pixels). False when
// libtiff fails to decode the row.
bool ReadMappedRow(TIFF* tiff, const Fields& f, std::uint32_t row, std::uint8_t* dest,
                   std::vector<std::uint8_t>& buffer) {
  // Sizing the buffer here lets callers pass an empty vector; passing the same one for the next
  // row avoids a new allocation.
  buffer.resize(static_cast<std::size_t>(TIFFScanlineSize64(tiff)) + 8);
  const std::size_t sampleBytes = f.bits / 8;
  if (f.photometric == PHOTOMETRIC_PALETTE) {
    if (TIFFReadScanline(tiff, buffer.data(), row, 0) < 0) return false;
    std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
    // The three arrays belong to libtiff and last as long as the handle, so they are not freed
    // here.
    TIFFGetField(tiff, TIFFTAG_COLORMAP, &r, &g, &b);
    for (std::uint32_t x = 0; x < f.width; ++x) {
      // Indices of 8 or 16 bits never pass the 2^bits entries of the map.
      const std::size_t i = f.bits == 8 ? buffer[x] : reinterpret_cast<const std::uint16_t*>(buffer.data())[x];
      // libtiff hands out 16-bit map values in both cases; the kind decides whether the low byte
      // or the whole value is kept.
      if (f.kind == PixelColor) {
        dest[3 * x] = static_cast<std::uint8_t>(b[i]);
        dest[3 * x + 1] = static_cast<std::uint8_t>(g[i]);
        dest[3 * x + 2] = static_cast<std::uint8_t>(r[i]);
      } else {
        auto* d = reinterpret_cast<std::uint16_t*>(dest);
        d[3 * x] = b[i];
        d[3 * x + 1] = g[i];
        d[3 * x + 2] = r[i];
      }
    }
    return true;
  }
  // With a single sample both planar layouts are the same, so only several samples take the plane
  // route.
  if (f.planar == PLANARCONFIG_SEPARATE && f.samples > 1) {
    for (std::uint16_t s = 0; s < f.samples; ++s)
      if (!ReadPlaneRow(tiff, f, row, s, dest, buffer)) return false;
  } else {
    if (TIFFReadScanline(tiff, buffer.data(), row, 0) < 0) return false;
    std::memcpy(dest, buffer.data(), std::size_t{f.width} * f.samples * sampleBytes);
  }
  FinishRow(dest, f);
  return true;
}

}  // namespace

// Constructor and destructor are defined here because the header only declares CdnTiffFile, and
// the unique_ptr member needs the complete type to delete it.
TIFFLoader::TIFFLoader() = default;
TIFFLoader::~TIFFLoader() = default;

// Looks at the byte-order mark alone, so header must hold at least two bytes. A refused file
// leaves the path of an earlier accepted one unchanged.
bool TIFFLoader::Accept(std::FILE*, const unsigned char* header, CdnString name) {
  if (!((header[0] == 'I' && header[1] == 'I') || (header[0] == 'M' && header[1] == 'M'))) return false;
  path = name;
  return true;
}

bool TIFFLoader::GetInfo(std::FILE*, CpdnImageInfo* info) {
  auto file = CdnTiffFile::Open(path, "r");
  if (!file->Get()) return false;
  std::uint32_t width = 0, height = 0;
  std::uint16_t bits = 1, samples = 1;
  TIFFGetField(file->Get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(file->Get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(file->Get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(file->Get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  // The kind stays 0 for a combination that has none here; the call still succeeds, with the
  // dimensions filled in.
  int kind = 0;
  if (samples == 3)
    kind = bits == 8 ? PixelColor : bits == 16 ? PixelColor16 : 0;
  else if (samples == 4)
    kind = bits == 8 ? PixelRGBA : bits == 16 ? PixelRGBA16 : bits == 32 ? PixelRGBA32 : 0;
  else if (samples == 1)
    kind = bits == 8 ? PixelGray8 : bits == 16 ? PixelGray16 : bits == 32 ? PixelGrayFloat : 0;
  // Rows are rounded up to a multiple of 4 bytes: 5 pixels of three 8-bit samples take 15 bytes
  // and count as 16.
  const std::int64_t rowBytes = (std::int64_t{samples} * (bits / 8) * width + 3) / 4 * 4;
  // Row size times height can pass 64 bits for hostile fields: compare first.
  const bool fits = height == 0 || rowBytes <= std::int64_t{CdnImage::MaxStorageBytes} / height;
  info->pixelKind = kind;
  info->byteSize = fits ? static_cast<int>(rowBytes * height) : -1;
  // Clamping keeps an unsigned size above the int range from turning negative.
  info->width = static_cast<int>(std::min<std::uint32_t>(width, 0x7FFFFFFF));
  info->height = static_cast<int>(std::min<std::uint32_t>(height, 0x7FFFFFFF));
  info->known = true;
  return true;
}

// Decodes through a new handle on the path; stream serves only to measure the file. On failure the
// result is null and lastError holds the reason where one is known.
CdnImage* TIFFLoader::Load(std::FILE* stream, CdnImage* into) {
  lastError.clear();
  auto file = CdnTiffFile::Open(path, "r");
  if (!file->Get()) {
    lastError = file->Error().empty() ? "cannot open" : file->Error();
    return nullptr;
  }
  Fields f;
  if (!ReadFields(file->Get(), f, lastError)) return nullptr;
  // This has to precede TakeOrMakeRaster, which is where the claimed size would be allocated.
  if (!FileCanHold(file->Get(), f, stream)) {
    lastError = "pixel data ends early";
    return nullptr;
  }
  std::unique_ptr<CdnImage> made;
  CdnImage* raster = nullptr;
  try {
    raster = TakeOrMakeRaster(into, f.kind, static_cast<int>(f.width), static_cast<int>(f.height), made);
  } catch (CdnImage::EException) {
    lastError = "out of memory";
    return nullptr;
  }
  if (!raster) return nullptr;
  // ReadPlaneRow expects a buffer of full scanline size, so it is allocated here rather than left
  // to ReadMappedRow.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(TIFFScanlineSize64(file->Get())) + 8);
  bool ok = true;
  if (f.planar == PLANARCONFIG_SEPARATE && f.samples > 1 && f.photometric != PHOTOMETRIC_PALETTE) {
    // Plane after plane: compressed planes cannot be read row by row.
    for (std::uint16_t s = 0; ok && s < f.samples; ++s)
      for (std::uint32_t y = 0; ok && y < f.height; ++y)
        ok = ReadPlaneRow(file->Get(), f, y, s, raster->GetRow(static_cast<int>(y)), buffer);
    // The swap needs red and blue both in place, so it waits until the last plane has been read.
    for (std::uint32_t y = 0; ok && y < f.height; ++y)
      FinishRow(raster->GetRow(static_cast<int>(y)), f);
  } else {
    for (std::uint32_t y = 0; ok && y < f.height; ++y)
      ok = ReadMappedRow(file->Get(), f, y, raster->GetRow(static_cast<int>(y)), buffer);
  }
  if (!ok) {
    lastError = file->Error().empty() ? "row could not be read" : file->Error();
    return nullptr;
  }
  // Until here an early return frees whatever made owns; from now on the raster is the caller's.
  made.release();
  return raster;
}

CdnImage* TIFFLoader::LoadRegion(std::FILE* stream, int x, int y, int width, int height) {
  lastError.clear();
  auto file = CdnTiffFile::Open(path, "r");
  if (!file->Get()) return nullptr;
  Fields f;
  if (!ReadFields(file->Get(), f, lastError)) return nullptr;
  // The sums are made in 64 bits, so a large x plus width cannot wrap round and pass the test.
  if (x < 0 || y < 0 || width < 0 || height < 0 || std::int64_t{x} + width > f.width ||
      std::int64_t{y} + height > f.height)
    return nullptr;
  // Compressed strips are decoded front to back: cut from the whole picture.
  if (f.compression != COMPRESSION_NONE) {
    // The handle is closed before the base class takes over the same rectangle.
    file.reset();
    return CpdnLoader::LoadRegion(stream, x, y, width, height);
  }
  std::unique_ptr<CdnImage> raster(NewClearedRaster(f.kind, width, height));
  if (!raster) return nullptr;
  const std::size_t pixelBytes = static_cast<std::size_t>(PixelBytesOfKind(f.kind));
  // row holds one full file row in the raster's layout, while buffer receives libtiff's scanline
  // and is sized by ReadMappedRow.
  std::vector<std::uint8_t> row(std::size_t{f.width} * pixelBytes), buffer;
  for (int i = 0; i < height; ++i) {
    if (!ReadMappedRow(file->Get(), f, static_cast<std::uint32_t>(y + i), row.data(), buffer)) {
      lastError = file->Error().empty() ? "row could not be read" : file->Error();
      return nullptr;
    }
    // Only the wanted columns are copied: with x = 10 and 3-byte pixels the copy starts at byte
    // 30.
    std::memcpy(raster->GetRow(i), row.data() + static_cast<std::size_t>(x) * pixelBytes,
                static_cast<std::size_t>(width) * pixelBytes);
  }
  return raster.release();
}

// Ends any earlier line reading first. On failure no handle is kept, so ReadLine then refuses.
bool TIFFLoader::BeginLines(int) {
  EndLines();
  lineFile = CdnTiffFile::Open(path, "r");
  if (!lineFile->Get() || !ReadFields(lineFile->Get(), lineFields, lastError)) {
    lineFile.reset();
    return false;
  }
  return true;
}

bool TIFFLoader::ReadLine(int row, CdnImage* raster) {
  // ReadMappedRow writes a full row without knowing the raster's size, so width, kind and at least
  // one row are checked here.
  if (!lineFile || !raster || raster->GetWidth() != static_cast<int>(lineFields.width) ||
      raster->GetPixelKind() != lineFields.kind || raster->GetHeight() < 1 || row < 0 ||
      static_cast<std::uint32_t>(row) >= lineFields.height)
    return false;
  std::vector<std::uint8_t> buffer;
  return ReadMappedRow(lineFile->Get(), lineFields, static_cast<std::uint32_t>(row), raster->GetRow(0), buffer);
}

bool TIFFLoader::EndLines() {
  lineFile.reset();
  return true;
}

}  // namespace imaging
}  // namespace zp
