/*
 * Writes a raster to a TIFF file through libtiff, in one call or as a session of Begin, WriteRows
 * and End. Begin derives the tags from the pixel kind and opens a temporary file, WriteRows turns
 * raster rows into TIFF sample order, and End closes the file before committing it to the
 * requested path. Save runs the same steps on one raster. A failed write is remembered in failed,
 * and End then drops the temporary file.
 */
#include "imaging/files/writers/CdnTIFFSaver.h"

#include "framework/CdnReplacedFile.h"
#include "imaging/files/CdnTiffFile.h"
#include "imaging/model/CdnImageT.h"
#include "imaging/model/CdnPixelConversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

struct Layout {
  std::uint16_t samples = 0, bits = 0, photometric = 0;
};

// A kind without a case gives zero samples, which Begin takes as a refusal before it creates a
// file. Float RGBA is listed with 8 bits because WriteAllRows reduces its rows before libtiff gets
// them.
Layout LayoutOf(int kind) {
  switch (kind) {
    case PixelGray8: return {1, 8, PHOTOMETRIC_MINISBLACK};
    case PixelColor: return {3, 8, PHOTOMETRIC_RGB};
    case PixelRGBA: return {4, 8, PHOTOMETRIC_RGB};
    case PixelGray16: return {1, 16, PHOTOMETRIC_MINISBLACK};
    case PixelColor16: return {3, 16, PHOTOMETRIC_RGB};
    case PixelRGBA16: return {4, 16, PHOTOMETRIC_RGB};
    case PixelGrayFloat: return {1, 32, PHOTOMETRIC_MINISBLACK};
    case PixelRGBA32: return {4, 8, PHOTOMETRIC_RGB};
    default: return {};
  }
}

std::uint16_t CompressionTag(int choice) {
  switch (choice) {
    case 1: return COMPRESSION_LZW;
    case 2: return COMPRESSION_PACKBITS;
    default: return COMPRESSION_NONE;
  }
}

// Raster pixels start with blue and TIFF wants red first, so channels 0 and 2 trade places. The
// raster is const, hence the copy: 100 pixels of three 16-bit channels take 600 bytes.
template <class T> void SwapInto(const std::uint8_t* row, std::vector<std::uint8_t>& out, int width, int channels) {
  out.assign(row, row + static_cast<std::size_t>(width) * channels * sizeof(T));
  T* s = reinterpret_cast<T*>(out.data());
  for (int x = 0; x < width; ++x)
    std::swap(s[x * channels], s[x * channels + 2]);
}

// Writes every raster row at file rows first, first + 1, ...
bool WriteAllRows(TIFF* tiff, const CdnImage& image, int first) {
  std::vector<std::uint8_t> out;
  const int kind = image.GetPixelKind();
  const int width = image.GetWidth();
  for (int y = 0; y < image.GetHeight(); ++y) {
    const std::uint8_t* row = image.GetRow(y);
    const void* data = row;
    switch (kind) {
      case PixelColor:
        SwapInto<std::uint8_t>(row, out, width, 3);
        data = out.data();
        break;
      case PixelRGBA:
        SwapInto<std::uint8_t>(row, out, width, 4);
        data = out.data();
        break;
      case PixelColor16:
        SwapInto<std::uint16_t>(row, out, width, 3);
        data = out.data();
        break;
      case PixelRGBA16:
        SwapInto<std::uint16_t>(row, out, width, 4);
        data = out.data();
        break;
      case PixelRGBA32: {
        out.resize(static_cast<std::size_t>(width) * 4);
        const auto* p = reinterpret_cast<const CdnRGBA32*>(row);
        for (int x = 0; x < width; ++x) {
          out[4 * x] = ToneMapChannel(p[x].red);
          out[4 * x + 1] = ToneMapChannel(p[x].green);
          out[4 * x + 2] = ToneMapChannel(p[x].blue);
          // Adding a half before the cut rounds to nearest: alpha 0.5 gives 127.5 + 0.5 = 128.
          // Alpha 1 gives 255.5, which the min brings back to 255.
          const float a = std::clamp(p[x].alpha * 255.0f, 0.0f, 255.0f) + 0.5f;
          out[4 * x + 3] = static_cast<std::uint8_t>(std::min(a, 255.0f));
        }
        data = out.data();
        break;
      }
      default: break;
    }
    if (TIFFWriteScanline(tiff, const_cast<void*>(data), static_cast<std::uint32_t>(first + y), 0) < 0) return false;
  }
  return true;
}

}  // namespace

CdnTIFFSaver::CdnTIFFSaver() = default;
// A session still open is finished here, so its file is put in place if no step failed; the result
// is lost.
CdnTIFFSaver::~CdnTIFFSaver() { End(); }

CdnTIFFSaver* CdnTIFFSaver::Clone() const {
  auto* copy = new CdnTIFFSaver;
  copy->compression = compression;
  return copy;
}

bool CdnTIFFSaver::Begin(int kind, int width, int height, const CdnString& path) {
  // A session left open is finished first; the failure report is cleared after that, so an old
  // error does not count against the new file.
  End();
  ClearFailure();
  const Layout layout = LayoutOf(kind);
  if (layout.samples == 0 || width < 1 || height < 1) return false;
  // libtiff writes the temporary file by name; End puts it in place.
  output = std::make_unique<CdnReplacedFile>();
  if (!output->Create(path) || !output->ReleaseStream()) {
    FailedWriting(*output);
    output.reset();
    return false;
  }
  file = CdnTiffFile::Open(CdnString::FromUtf8(output->GetWritePath()), "w");
  if (!file->Get()) {
    FailedWriting(*output);
    file.reset();
    output.reset();
    return false;
  }
  failed = false;
  TIFF* t = file->Get();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
  TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, layout.samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, layout.bits);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, layout.photometric);
  TIFFSetField(t, TIFFTAG_COMPRESSION, CompressionTag(compression));
  if (layout.samples == 4) {
    const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  if (layout.bits == 32) TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  // The default strip size is worked out from the scanline length, so this has to come after the
  // width, sample and bit fields.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
  pixelKind = kind;
  rowCounter = 0;
  return true;
}

bool CdnTIFFSaver::WriteRows(const CdnImage* image, int firstRow, const CdnRect*) {
  if (!file || !image || image->GetPixelKind() != pixelKind) return false;
  // Three 10-row bands passed with -1 land at rows 0, 10 and 20. After an explicit firstRow the
  // counter stays on that row.
  if (firstRow != -1) rowCounter = firstRow;
  if (!WriteAllRows(file->Get(), *image, rowCounter)) {
    failed = true;
    return false;
  }
  if (firstRow == -1) rowCounter += image->GetHeight();
  return true;
}

bool CdnTIFFSaver::End() {
  bool ok = true;
  if (file) {
    // Close comes before Commit, since libtiff still writes pending data and the directory while
    // closing. With no session open, End does nothing and returns true.
    ok = file->Close() && file->Error().empty() && !failed;
    file.reset();
  }
  if (output) {
    ok = ok && output->Commit();
    if (!ok) FailedWriting(*output);
    output.reset();  // removes the temporary file when it was not committed
  }
  failed = false;
  rowCounter = 0;
  return ok;
}

bool CdnTIFFSaver::Save(const CdnImage* image, const CdnString& path) {
  if (!image || !Begin(image->GetPixelKind(), image->GetWidth(), image->GetHeight(), path)) return false;
  // The result has to be in failed before End reads it, or a half-written file could replace the
  // one at path.
  failed = !WriteAllRows(file->Get(), *image, 0);
  return End();
}

}  // namespace imaging
}  // namespace zp
