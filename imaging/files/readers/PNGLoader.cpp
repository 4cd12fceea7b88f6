/*
 * Reads PNG files through libpng into grey or blue, green, red rasters, with alpha where the
 * layout has it. Load and both queries rewind the file, make their own PngReadState and run
 * ReadHeader, which asks libpng for the conversions and returns the layout that results; KindOf
 * turns that layout into a raster kind, so the kind reported matches the kind Load makes. libpng's
 * errors and warnings arrive as exceptions, which free the state on the way out and become a
 * refusal or false.
 */
#include "imaging/files/readers/PNGLoader.h"

#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/files/PngException.h"
#include "imaging/model/CdnImageT.h"

#include <png.h>

#include <memory>
#include <string>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

// Owns the read and information states.
struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadState() {
    // Also runs after a half-finished Create, when info is still null.
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  bool Create() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, RaisePngException, RaisePngException);
    if (!png) return false;
    info = png_create_info_struct(png);
    return info != nullptr;
  }
};

struct PngLayout {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0;
};

// Reads up to the image data and asks for the transformations; the depth
// afterwards is that of the decoded samples.
PngLayout ReadHeader(PngReadState& s, std::FILE* file) {
  // The file must stand at its first byte, as libpng checks the signature itself. The conversions
  // are requested after png_read_info, when the header is known, and before Load's
  // png_read_update_info.
  png_init_io(s.png, file);
  // Valid files must not be refused over an sRGB profile libpng dislikes.
#ifdef PNG_SKIP_sRGB_CHECK_PROFILE
  png_set_option(s.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
  png_read_info(s.png, s.info);
  PngLayout l;
  int interlace = 0;
  png_get_IHDR(s.png, s.info, &l.width, &l.height, &l.depth, &l.colorType, &interlace, nullptr, nullptr);
  if (l.colorType == PNG_COLOR_TYPE_PALETTE) {
    // The palette's colours, with its transparency entries as alpha.
    png_set_palette_to_rgb(s.png);
    const bool transparent = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    if (transparent) png_set_tRNS_to_alpha(s.png);
    // The layout is rewritten to describe what libpng will deliver: a 4-bit palette picture with
    // transparency becomes 8-bit colour with alpha.
    l.colorType = transparent ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    l.depth = 8;
  }
  // The colour type stays grey with alpha in the layout; KindOf maps it to the grey kinds.
  if (l.colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_strip_alpha(s.png);
  if (l.colorType == PNG_COLOR_TYPE_RGB || l.colorType == PNG_COLOR_TYPE_RGB_ALPHA) png_set_bgr(s.png);
  if (l.colorType == PNG_COLOR_TYPE_GRAY && l.depth < 8) {
    png_set_expand_gray_1_2_4_to_8(s.png);
    l.depth = 8;
  }
  return l;
}

int KindOf(const PngLayout& l) {
  const bool wide = l.depth == 16;
  if (l.depth != 8 && l.depth != 16) return 0;
  switch (l.colorType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA: return wide ? PixelGray16 : PixelGray8;
    case PNG_COLOR_TYPE_RGB: return wide ? PixelColor16 : PixelColor;
    case PNG_COLOR_TYPE_RGB_ALPHA: return wide ? PixelRGBA16 : PixelRGBA;
    default: return 0;
  }
}

// The library's message as a reason: a file that ends early says so plainly.
std::string ReasonOf(const png_exception& e) {
  // Matched on the wording of libpng's messages; one that is not listed passes through unchanged.
  if (e.message == "Read Error" || e.message.find("Not enough image data") != std::string::npos ||
      e.message.find("unexpected end") != std::string::npos)
    return "truncated";
  return e.message.empty() ? std::string("damaged file") : e.message;
}

}  // namespace

bool PNGLoader::Accept(std::FILE*, const unsigned char* header, CdnString) {
  return header[0] == 137 && header[1] == 80 && header[2] == 78 && header[3] == 71;
}

CdnImage* PNGLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  if (std::fseek(file, 0, SEEK_SET) != 0) return Refuse("cannot read the file");
  PngReadState s;
  std::unique_ptr<CdnImage> made;
  try {
    if (!s.Create()) return Refuse("out of memory");
    const PngLayout l = ReadHeader(s, file);
    const int kind = KindOf(l);
    if (kind == 0)
      return Refuse(l.depth != 8 && l.depth != 16 ? "unsupported bit depth " + std::to_string(l.depth)
                                                  : "unsupported colour type " + std::to_string(l.colorType));
    const std::int64_t w64 = l.width, h64 = l.height;
    // The range test comes first because the casts to int after it depend on it; a negative
    // StorageBytes stands for a size that cannot be stored.
    if (l.width > 0x7FFFFFFF || l.height > 0x7FFFFFFF ||
        CdnImage::StorageBytes(static_cast<int>(w64), static_cast<int>(h64), PixelBytesOfKind(kind)) < 0)
      return Refuse(TooLarge(w64, h64));
    const int w = static_cast<int>(l.width), h = static_cast<int>(l.height);
    // Deflate expands at most about 1032 times: a file that cannot hold the
    // picture's samples is refused before its raster is made.
    const std::int64_t samples =
        std::int64_t{png_get_bit_depth(s.png, s.info)} * png_get_channels(s.png, s.info) * w / 8 * h;
    // Depth and channels are the stored ones, before conversion, since those are what was
    // compressed: a 1-bit picture of 8000 by 8000 holds 8000000 bytes and needs at least 7751 in
    // the file.
    if (FileBytesFrom(file, ftello(file)) < samples / 1032) return Refuse("truncated");
    CdnImage* target = TakeOrMakeRaster(into, kind, w, h, made);
    if (!target) return Refuse(TooLarge(w, h));
    // PNG stores 16-bit samples high byte first; this delivers them low byte first.
    if (l.depth == 16) png_set_swap(s.png);
    // With this, png_read_image makes all passes of an interlaced file into the same rows. It must
    // precede png_read_update_info, which settles the row size tested next.
    png_set_interlace_handling(s.png);
    png_read_update_info(s.png, s.info);
    // Rows are decoded straight into the raster; they must fit its rows.
    if (png_get_rowbytes(s.png, s.info) > static_cast<std::size_t>(target->GetRowBytes()) || target->GetWidth() != w ||
        target->GetHeight() != h)
      return Refuse("unsupported pixel layout");
    std::vector<png_bytep> rows(static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
      rows[static_cast<std::size_t>(y)] = target->GetRow(y);
    png_read_image(s.png, rows.data());
    // Reads on to the end chunk, so a file cut after its pixels is still refused, though a reused
    // raster has been overwritten by then.
    png_read_end(s.png, nullptr);
    made.release();
    return target;
  } catch (const png_exception& e) {
    return Refuse(ReasonOf(e));
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
}

bool PNGLoader::GetInfo(std::FILE* file, CpdnImageInfo* info) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  PngReadState s;
  try {
    if (!s.Create()) return false;
    const PngLayout l = ReadHeader(s, file);
    const int kind = KindOf(l);
    if (kind == 0 || l.width > 0x7FFFFFFF || l.height > 0x7FFFFFFF) return false;
    const std::int64_t bytes =
        CdnImage::StorageBytes(static_cast<int>(l.width), static_cast<int>(l.height), PixelBytesOfKind(kind));
    if (bytes < 0) return false;
    // info is written only once the checks have passed, so a false return leaves it as it was.
    info->pixelKind = kind;
    info->byteSize = static_cast<int>(bytes);
    info->width = static_cast<int>(l.width);
    info->height = static_cast<int>(l.height);
    return true;
  } catch (const png_exception&) {
    return false;
  }
}

bool PNGLoader::GetPixelKind(std::FILE* file, int& kind) {
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  PngReadState s;
  try {
    if (!s.Create()) return false;
    // A readable header with an unsupported layout still returns true, with kind 0; the picture's
    // size is not checked here.
    kind = KindOf(ReadHeader(s, file));
    return true;
  } catch (const png_exception&) {
    // A damaged header is an answer, not an exception for the caller.
    kind = 0;
    return false;
  }
}

}  // namespace imaging
}  // namespace zp
