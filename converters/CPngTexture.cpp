// The PNG half of CJpegTexture::Decode.

#include "converters/CJpegTexture.h"
#include "converters/CPageTouches.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <png.h>
#include <sys/stat.h>

namespace converters {

namespace {

// A texture larger than this (in bytes of RGB texels) is refused before it
// is allocated.
constexpr uint64_t kMaxPngTextureBytes = uint64_t{1} << 31;
// Threads that touch the pages of a large texture before it is decoded.
constexpr size_t kPngTouchThreads = 4;

/// Deflate expands its input at most about 1032 times: a file smaller than
/// its samples / 1032 cannot hold the picture it claims.
constexpr uint64_t kDeflateLimit = 1032;

/// What libpng said: its error (which ends the call that raised it) and its
/// first warning, either of which refuses the file.
struct PngMessages {
  char error[256];
  char warning[256];
};

void CopyMessage(char (&to)[256], png_const_charp message) {
  std::snprintf(to, sizeof to, "%s", message && *message ? message : "damaged file");
}

void PngError(png_structp png, png_const_charp message) {
  CopyMessage(static_cast<PngMessages*>(png_get_error_ptr(png))->error, message);
  png_longjmp(png, 1);
}

void PngWarning(png_structp png, png_const_charp message) {
  PngMessages* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
  if (messages->warning[0] == '\0') CopyMessage(messages->warning, message);
}

/// libpng's words for a file that ends early, said plainly.
const char* PngReason(const char* message) {
  if (std::strcmp(message, "Read Error") == 0 || std::strstr(message, "Not enough image data") ||
      std::strstr(message, "unexpected end"))
    return "the file is cut short";
  return message;
}

/// Reads up to the image data and asks for RGB samples of 8 bits (grey
/// stays grey). Nothing with a destructor lives here: libpng leaves by
/// longjmp. False on an error.
/// `storedBits`: the bits of one pixel as the file stores it.
bool ReadPngHeader(png_structp png, png_infop info, std::FILE* file, unsigned& storedBits) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
#ifdef PNG_SKIP_sRGB_CHECK_PROFILE
  // A valid file is not refused over an sRGB profile libpng dislikes.
  png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  storedBits = unsigned{png_get_bit_depth(png, info)} * png_get_channels(png, info);
  const png_byte colorType = png_get_color_type(png, info);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  // Alpha, also the one a palette's transparency entries expand to, is left out.
  if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

/// Decodes every row into `rows`; false on an error.
bool ReadPngImage(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

/// The read and information states, destroyed together.
struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngMessages messages{};
  ~PngReadState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

int64_t PngFileBytes(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size);
}

}  // namespace

CJpegTexture::Result CJpegTexture::DecodePng(std::FILE* file, const std::string& path, std::FILE* messages,
                                             std::string& reason) {
  PngReadState s;
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s.messages, PngError, PngWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (!s.png || !s.info) {
    reason = "out of memory";
    return Result::Corrupt;
  }
  auto refused = [&](const char* why) {
    width = height = 0;
    rgb.clear();
    rgb.shrink_to_fit();
    reason = why;
    return Result::Corrupt;
  };
  unsigned storedBits = 0;
  if (!ReadPngHeader(s.png, s.info, file, storedBits)) return refused(PngReason(s.messages.error));
  if (s.messages.warning[0]) return refused(s.messages.warning);

  const png_uint_32 w = png_get_image_width(s.png, s.info), h = png_get_image_height(s.png, s.info);
  const png_byte colorType = png_get_color_type(s.png, s.info);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    reason = "a greyscale image, not RGB";
    return Result::NotRgb;
  }
  const uint64_t bytes = uint64_t{w} * h * 3;
  if (colorType != PNG_COLOR_TYPE_RGB || png_get_bit_depth(s.png, s.info) != 8 ||
      png_get_rowbytes(s.png, s.info) != uint64_t{w} * 3)
    return refused("not an RGB image");
  if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || bytes > kMaxPngTextureBytes)
    return refused("the image is too large for a texture");
  // The samples as stored, against the file: checked before the texels
  // are allocated.
  const int64_t fileBytes = PngFileBytes(file);
  if (fileBytes >= 0 && uint64_t{w} * h * storedBits / 8 / kDeflateLimit > static_cast<uint64_t>(fileBytes))
    return refused("the image is larger than its file can hold");

  if (messages) std::fprintf(messages, "loading %s %u %u\n", path.c_str(), w, h);
  {
    CPageTouches touches;
    touches.Add(rgb, static_cast<size_t>(bytes));
    touches.Touch(kPngTouchThreads);
  }
  rgb.resize(static_cast<size_t>(bytes));
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  const size_t stride = static_cast<size_t>(width) * 3;
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[static_cast<size_t>(y)] = rgb.data() + static_cast<size_t>(height - 1 - y) * stride;
  if (!ReadPngImage(s.png, rows.data())) return refused(PngReason(s.messages.error));
  if (s.messages.warning[0]) return refused(s.messages.warning);
  damage.clear();
  damagedFromScanline = height;
  return Result::Decoded;
}

}  // namespace converters
