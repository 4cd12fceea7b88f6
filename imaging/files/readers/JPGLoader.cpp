#include "imaging/files/readers/JPGLoader.h"

#include "imaging/files/CdnJpegCodec.h"
#include "imaging/files/JpgException.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct DecoderFree {
  void operator()(CdnJpegDecoder* d) const { cdn_jpeg_decoder_free(d); }
};
using DecoderPtr = std::unique_ptr<CdnJpegDecoder, DecoderFree>;

// The reason of the decoder's last failure, kept for the reader.
thread_local std::string tReason;

void Check(int ok, const CdnJpegDecoder* decoder) {
  if (!ok) {
    tReason = decoder ? cdn_jpeg_error_text(decoder) : "out of memory";
    throw jpg_exception{};
  }
}

// Rewinds the file and reads the header. Throws jpg_exception on failure.
DecoderPtr OpenDecoder(std::FILE* file) {
  tReason = "cannot read the file";
  if (std::fseek(file, 0, SEEK_SET) != 0) throw jpg_exception{};
  int ok = 0;
  DecoderPtr decoder(cdn_jpeg_decoder_open(file, &ok));
  Check(decoder != nullptr && ok, decoder.get());
  return decoder;
}

// Raster kind and bytes per pixel for the header's colour space (0, 0:
// not decodable).
struct Layout {
  int kind = 0;
  int bytesPerPixel = 0;
};

Layout LayoutOf(const CdnJpegDecoder* decoder) {
  switch (cdn_jpeg_header_space(decoder)) {
    case CDN_JPEG_SPACE_GRAY: return {PixelGray8, 1};
    case CDN_JPEG_SPACE_COLOR: return {PixelColor, 3};
    default: return {};
  }
}

// Header sizes are untrusted: the pixels must fit a raster before anything
// is allocated for them.
bool Fits(const CdnJpegDecoder* decoder, const Layout& layout) {
  return CdnImage::StorageBytes(cdn_jpeg_width(decoder), cdn_jpeg_height(decoder), layout.bytesPerPixel) >= 0;
}

// False when the file is shorter than the least entropy-coded data its frame
// needs: its header claims a picture it cannot hold.
bool FileCanHold(const CdnJpegDecoder* decoder, std::FILE* file) {
  const std::int64_t size = FileBytesFrom(file, 0);
  return size < 0 || static_cast<unsigned long long>(size) >= cdn_jpeg_least_data_bytes(decoder);
}

CdnImage* NewRaster(const Layout& layout, int width, int height) {
  if (layout.kind == PixelGray8) return new CdnImageT<CdnGrayT<std::uint8_t>>(width, height, 0);
  return new CdnImageT<CdnColor>(width, height, 0);
}

CdnJpegOutput OutputOf(const Layout& layout) {
  return layout.kind == PixelGray8 ? CDN_JPEG_OUT_GRAY : CDN_JPEG_OUT_BGR;
}

// Large sequential pictures are decoded by two decoders at once: this
// thread's decodes the top rows, a second one, started on its own thread,
// reads past them (entropy decoding only, about half the cost of a decoded
// row) and decodes the rest. The rows come out exactly as one decoder makes
// them. The split balances the two: the second decoder starts at two thirds.
constexpr std::int64_t kSplitPixels = std::int64_t{1} << 20;
constexpr unsigned kRowsPerRead = 16;

bool WorthSplitting(const CdnJpegDecoder* decoder, int width, int height) {
  return cdn_jpeg_is_sequential(decoder) && std::int64_t{width} * height >= kSplitPixels && height >= 64 &&
         std::thread::hardware_concurrency() > 1;
}

// The second decoder of the file, reading it by position; null where the
// file cannot be read so (not a regular file) or its header differs.
DecoderPtr OpenSecondDecoder(const CdnJpegDecoder* first, std::FILE* file) {
  const int fd = ::fileno(file);
  if (fd < 0) return nullptr;
  int ok = 0;
  DecoderPtr second(cdn_jpeg_decoder_open_at(fd, 0, &ok));
  if (!second || !ok || cdn_jpeg_width(second.get()) != cdn_jpeg_width(first) ||
      cdn_jpeg_height(second.get()) != cdn_jpeg_height(first) || !cdn_jpeg_is_sequential(second.get()))
    return nullptr;
  return second;
}

enum class Rows { Done, Failed, Stopped };

// Decodes rows [first, last) of target with the decoder, some rows at a
// time, giving up once stop is set.
Rows DecodeRows(CdnJpegDecoder* decoder, CdnImage* target, unsigned first, unsigned last,
                const std::atomic<bool>& stop) {
  std::uint8_t* const* rows = target->GetRowTable();
  for (unsigned row = first; row < last; row += kRowsPerRead) {
    if (stop.load(std::memory_order_relaxed)) return Rows::Stopped;
    const unsigned count = last - row < kRowsPerRead ? last - row : kRowsPerRead;
    if (!cdn_jpeg_read_rows(decoder, rows + row, count)) return Rows::Failed;
  }
  return Rows::Done;
}

// The split decoding of the whole picture into target; top is this thread's
// decoder and bottom the second one, both opened and not started. A damaged
// file fails on either part, with the reason of the part that met the
// damage. Throws jpg_exception.
void DecodeSplit(CdnJpegDecoder* top, DecoderPtr bottom, CdnImage* target, const Layout& layout) {
  const unsigned height = static_cast<unsigned>(target->GetHeight());
  const unsigned split = height * 2 / 3 / kRowsPerRead * kRowsPerRead;

  std::atomic<bool> stop{false};
  Rows bottomRows = Rows::Failed;
  auto decodeBottom = [&] {
    bottomRows = Rows::Failed;
    if (cdn_jpeg_start(bottom.get(), OutputOf(layout)) && cdn_jpeg_skip_rows(bottom.get(), split)) {
      bottomRows = DecodeRows(bottom.get(), target, split, height, stop);
      if (bottomRows == Rows::Done && !cdn_jpeg_finish(bottom.get())) bottomRows = Rows::Failed;
    }
    if (bottomRows == Rows::Failed) stop.store(true, std::memory_order_relaxed);
  };
  std::thread worker;
  try {
    worker = std::thread(decodeBottom);
  } catch (const std::system_error&) {
    // No second thread: the parts are decoded one after the other.
  }
  Rows topRows = cdn_jpeg_start(top, OutputOf(layout)) ? DecodeRows(top, target, 0, split, stop) : Rows::Failed;
  if (topRows == Rows::Failed) stop.store(true, std::memory_order_relaxed);
  if (worker.joinable())
    worker.join();
  else if (topRows == Rows::Done)
    decodeBottom();
  cdn_jpeg_abort(top);
  Check(topRows != Rows::Failed, top);
  Check(bottomRows == Rows::Done, bottom.get());
}

}  // namespace

bool JPGLoader::Accept(std::FILE*, const unsigned char* header, CdnString) {
  return header[0] == 0xFF && header[1] == 0xD8;
}

CdnImage* JPGLoader::Load(std::FILE* file, CdnImage* into) {
  lastError.clear();
  std::unique_ptr<CdnImage> made;
  try {
    DecoderPtr decoder = OpenDecoder(file);
    const Layout layout = LayoutOf(decoder.get());
    if (layout.kind == 0) return Refuse("unsupported colour space");
    if (!Fits(decoder.get(), layout))
      return Refuse(TooLarge(cdn_jpeg_width(decoder.get()), cdn_jpeg_height(decoder.get())));
    if (!FileCanHold(decoder.get(), file)) return Refuse("truncated");
    const int width = static_cast<int>(cdn_jpeg_width(decoder.get()));
    const int height = static_cast<int>(cdn_jpeg_height(decoder.get()));
    CdnImage* target = into;
    if (!into || into->GetWidth() != width || into->GetHeight() != height || into->GetPixelKind() != layout.kind) {
      made.reset(NewRaster(layout, width, height));
      target = made.get();
    }
    if (!target->GetPixels()) return Refuse("out of memory");
    // Rows decode straight into the raster: its row table is top-down.
    DecoderPtr second = WorthSplitting(decoder.get(), width, height) ? OpenSecondDecoder(decoder.get(), file) : nullptr;
    if (second) {
      DecodeSplit(decoder.get(), std::move(second), target, layout);
    } else {
      Check(cdn_jpeg_start(decoder.get(), OutputOf(layout)), decoder.get());
      Check(cdn_jpeg_read_rows(decoder.get(), target->GetRowTable(), static_cast<unsigned>(height)), decoder.get());
      Check(cdn_jpeg_finish(decoder.get()), decoder.get());
    }
    made.release();
    return target;
  } catch (const jpg_exception&) {
    return Refuse(tReason);
  } catch (CdnImage::EException) {
    return Refuse("out of memory");
  }
}

CdnImage* JPGLoader::LoadRegion(std::FILE* file, int x, int y, int width, int height) {
  lastError.clear();
  try {
    DecoderPtr decoder = OpenDecoder(file);
    const Layout layout = LayoutOf(decoder.get());
    if (layout.kind == 0) return Refuse("unsupported colour space");
    const std::int64_t fileWidth = cdn_jpeg_width(decoder.get());
    const std::int64_t fileHeight = cdn_jpeg_height(decoder.get());
    if (x < 0 || y < 0 || width < 0 || height < 0 || x + std::int64_t{width} > fileWidth ||
        y + std::int64_t{height} > fileHeight)
      return Refuse("the rectangle is not inside the picture");
    // Progressive files keep every coefficient of the frame while decoding.
    if (!FileCanHold(decoder.get(), file)) return Refuse("truncated");
    // Only the wanted rectangle is ever held, plus one decoded row.
    std::unique_ptr<CdnImage> raster(NewRaster(layout, width, height));
    if (height == 0 || width == 0) return raster.release();
    Check(cdn_jpeg_start(decoder.get(), OutputOf(layout)), decoder.get());
    const std::size_t bpp = static_cast<std::size_t>(layout.bytesPerPixel);
    std::vector<unsigned char> row(static_cast<std::size_t>(fileWidth) * bpp);
    unsigned char* rowPtr = row.data();
    Check(cdn_jpeg_skip_rows(decoder.get(), static_cast<unsigned>(y)), decoder.get());
    for (int i = 0; i < height; ++i) {
      Check(cdn_jpeg_read_rows(decoder.get(), &rowPtr, 1), decoder.get());
      std::memcpy(raster->GetRow(i), rowPtr + static_cast<std::size_t>(x) * bpp, static_cast<std::size_t>(width) * bpp);
    }
    cdn_jpeg_abort(decoder.get());
    return raster.release();
  } catch (const jpg_exception&) {
    return Refuse(tReason);
  }
}

bool JPGLoader::GetInfo(std::FILE* file, CpdnImageInfo* info) {
  try {
    DecoderPtr decoder = OpenDecoder(file);
    const Layout layout = LayoutOf(decoder.get());
    const std::int64_t width = cdn_jpeg_width(decoder.get());
    const std::int64_t height = cdn_jpeg_height(decoder.get());
    const std::int64_t bytes = layout.bytesPerPixel ? CdnImage::StorageBytes(width, height, layout.bytesPerPixel) : 0;
    if (bytes < 0) return false;
    info->pixelKind = layout.kind;
    info->byteSize = static_cast<int>(bytes);
    info->width = static_cast<int>(width);
    info->height = static_cast<int>(height);
    return true;
  } catch (const jpg_exception&) {
    return false;
  }
}
