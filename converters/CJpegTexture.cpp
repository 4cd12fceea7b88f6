#include "converters/CJpegTexture.h"
#include "converters/CPageTouches.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

namespace converters {

namespace {

// A texture larger than this (in bytes of RGB texels) is refused before it
// is allocated.
constexpr uint64_t kMaxTextureBytes = uint64_t{1} << 31;
// Threads that touch the pages of a large texture before it is decoded.
constexpr size_t kTouchThreads = 4;

/// The fewest bytes of entropy-coded data that can describe every block of
/// the frame: a Huffman-coded sequential scan spends at least two bits on a
/// block (its DC difference and the end of its AC coefficients), a
/// progressive or arithmetic-coded frame at least one. A header claiming
/// more blocks than its file can carry is damaged: decoding it would only
/// fill a buffer of the claimed size with made-up data.
uint64_t LeastDataBytes(const jpeg_decompress_struct& info) {
  const uint64_t bitsPerBlock = info.progressive_mode || info.arith_code ? 1 : 2;
  uint64_t blocks = 0;
  for (int c = 0; c < info.num_components; ++c)
    blocks += uint64_t{info.comp_info[c].width_in_blocks} * info.comp_info[c].height_in_blocks;
  return (blocks * bitsPerBlock + 7) / 8;
}

/// The file's length in bytes, or -1 when it cannot be told.
int64_t FileBytes(std::FILE* file) {
  struct stat status;
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<int64_t>(status.st_size);
}

/// libjpeg's error exit must not return: it jumps back to Decode(). Its
/// output routine stays silent; its first warning is kept with the scanline
/// being decoded then.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  char warning[JMSG_LENGTH_MAX];
  bool warned;
  JDIMENSION warnedAt;  // the input row of blocks (iMCU row) then
};

void ErrorExit(j_common_ptr info) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(info->err);
  err->base.format_message(info, err->message);
  std::longjmp(err->jump, 1);
}

void EmitMessage(j_common_ptr info, int level) {
  ErrorManager* err = reinterpret_cast<ErrorManager*>(info->err);
  if (level >= 0 || err->warned) return;
  ++err->base.num_warnings;
  err->base.format_message(info, err->warning);
  err->warned = true;
  // The row of blocks the decoder was reading: the rows from it on may be
  // made up.
  err->warnedAt = info->is_decompressor ? reinterpret_cast<j_decompress_ptr>(info)->input_iMCU_row : 0;
}
void OutputMessage(j_common_ptr) {}

struct JpegFileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

CJpegTexture::Result CJpegTexture::Decode(const std::string& path, std::FILE* messages, std::string& reason) {
  width = height = 0;
  rgb.clear();
  reason.clear();
  damage.clear();
  damagedFromScanline = 0;
  if (path.empty()) return Result::NoTexture;
  std::unique_ptr<std::FILE, JpegFileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    reason = std::strerror(errno);
    return Result::Missing;
  }
  unsigned char signature[8];
  const bool png = std::fread(signature, 1, sizeof signature, file.get()) == sizeof signature &&
                   png_sig_cmp(signature, 0, sizeof signature) == 0;
  std::rewind(file.get());
  return png ? DecodePng(file.get(), path, messages, reason) : DecodeJpeg(file.get(), path, messages, reason);
}

CJpegTexture::Result CJpegTexture::DecodeJpeg(std::FILE* file, const std::string& path, std::FILE* messages,
                                              std::string& reason) {
  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.emit_message = EmitMessage;
  err.base.output_message = OutputMessage;
  err.message[0] = '\0';
  err.warning[0] = '\0';
  err.warned = false;
  err.warnedAt = 0;
  // Nothing with a destructor lives between setjmp and the last libjpeg call.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    width = height = 0;
    rgb.clear();
    rgb.shrink_to_fit();
    reason = err.message;
    return Result::Corrupt;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  // Before the decoder allocates for the frame (a progressive one keeps all
  // its coefficients) and before the texels are allocated.
  const int64_t fileBytes = FileBytes(file);
  if (fileBytes >= 0 && LeastDataBytes(info) > static_cast<uint64_t>(fileBytes)) {
    jpeg_destroy_decompress(&info);
    reason = "the image is larger than its file can hold";
    return Result::Corrupt;
  }
  jpeg_start_decompress(&info);
  if (info.out_color_space != JCS_RGB || info.output_components != 3) {
    const J_COLOR_SPACE space = info.jpeg_color_space;
    jpeg_destroy_decompress(&info);
    reason = space == JCS_GRAYSCALE                   ? "a greyscale image, not RGB"
             : space == JCS_CMYK || space == JCS_YCCK ? "a CMYK image, not RGB"
                                                      : "not an RGB image";
    return Result::NotRgb;
  }
  const uint64_t bytes = uint64_t{info.output_width} * info.output_height * 3;
  if (bytes > kMaxTextureBytes) {
    jpeg_destroy_decompress(&info);
    reason = "the image is too large for a texture";
    return Result::Corrupt;
  }
  if (messages) std::fprintf(messages, "loading %s %u %u\n", path.c_str(), info.output_width, info.output_height);
  {
    CPageTouches touches;
    touches.Add(rgb, static_cast<size_t>(bytes));
    touches.Touch(kTouchThreads);
  }
  rgb.resize(static_cast<size_t>(bytes));
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = rgb.data() + static_cast<size_t>(height - 1 - static_cast<int>(info.output_scanline)) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  const uint64_t blockRows = info.total_iMCU_rows > 0 ? info.total_iMCU_rows : 1;
  const uint64_t blockRowHeight = (uint64_t{info.output_height} + blockRows - 1) / blockRows;
  jpeg_destroy_decompress(&info);
  if (err.warned) {
    damage = err.warning;
    damagedFromScanline =
        static_cast<int>(std::min<uint64_t>(uint64_t{err.warnedAt} * blockRowHeight, static_cast<uint64_t>(height)));
  } else {
    damagedFromScanline = height;
  }
  return Result::Decoded;
}

}  // namespace converters
