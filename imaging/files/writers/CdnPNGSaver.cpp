/*
 * Writes a raster through libpng into a file that replaces the target on commit. HeaderFor maps
 * the pixel kind to the PNG layout and to the sample reordering libpng must do, and PngWriteState
 * frees libpng's structures on each way out of Save.
 */
#include "imaging/files/writers/CdnPNGSaver.h"

#include "framework/CdnReplacedFile.h"
#include "imaging/files/PngException.h"
#include "imaging/model/CdnImageT.h"

#include <png.h>

#include <memory>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

// Its destructor also runs when an exception leaves the try block's calls half done, and copes
// with a missing info structure.
struct PngWriteState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteState() {
    if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
  }
};

// bgr marks rasters that store blue first; swap marks 16-bit samples, which PNG keeps high byte
// first.
struct Header {
  int depth, colorType;
  bool bgr, swap;
};

bool HeaderFor(int kind, Header& h) {
  switch (kind) {
    case PixelGray8: h = {8, PNG_COLOR_TYPE_GRAY, false, false}; return true;
    case PixelColor: h = {8, PNG_COLOR_TYPE_RGB, true, false}; return true;
    case PixelRGBA: h = {8, PNG_COLOR_TYPE_RGB_ALPHA, true, false}; return true;
    case PixelGray16: h = {16, PNG_COLOR_TYPE_GRAY, false, true}; return true;
    case PixelColor16: h = {16, PNG_COLOR_TYPE_RGB, true, true}; return true;
    case PixelRGBA16: h = {16, PNG_COLOR_TYPE_RGB_ALPHA, true, true}; return true;
    default: return false;
  }
}

}  // namespace

bool CdnPNGSaver::Save(const CdnImage* image, const CdnString& path) {
  ClearFailure();
  if (!image) return false;
  // What the file will hold is settled before the file is created.
  std::unique_ptr<CdnImage> temporary;
  Header h;
  try {
    // From here image points at the 8-bit copy, so temporary has to live until the rows are
    // written.
    if (image->GetPixelKind() == PixelRGBA32) {
      temporary = std::make_unique<CdnImageColor>(*image);
      image = temporary.get();
    }
  } catch (CdnImage::EException) {
    return false;
  }
  if (!HeaderFor(image->GetPixelKind(), h) || image->GetWidth() < 1 || image->GetHeight() < 1) return false;
  CdnReplacedFile out;
  if (!out.Create(path)) return FailedWriting(out);
  PngWriteState s;
  try {
    // Errors must leave libpng as exceptions, since no setjmp is set up for it to return to.
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, RaisePngException, RaisePngException);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info) throw png_exception();
    png_init_io(s.png, out.Get());
    png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(image->GetWidth()),
                 static_cast<png_uint_32>(image->GetHeight()), h.depth, h.colorType,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A level of 12 becomes 9 and -3 becomes 0.
    compression = compression < 0 ? 0 : compression > 9 ? 9 : compression;
    png_set_compression_level(s.png, compression);
    png_write_info(s.png, s.info);
    // These describe the rows in memory, not the header, and must be set before the first row is
    // written.
    if (h.bgr) png_set_bgr(s.png);
    if (h.swap) png_set_swap(s.png);
    // png_write_image takes all row pointers at once, because an interlaced picture passes over
    // the rows several times.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image->GetHeight()));
    for (int y = 0; y < image->GetHeight(); ++y)
      rows[static_cast<std::size_t>(y)] = image->GetRow(y);
    png_write_image(s.png, rows.data());
    png_write_end(s.png, nullptr);
  } catch (const png_exception&) {
    return FailedWriting(out);
  } catch (CdnImage::EException) {
    return false;
  }
  return out.Commit() || FailedWriting(out);
}

}  // namespace imaging
}  // namespace zp
