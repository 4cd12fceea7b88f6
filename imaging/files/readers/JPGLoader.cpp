#include "imaging/files/readers/JPGLoader.h"

#include "imaging/files/CdnJpegCodec.h"
#include "imaging/files/JpgException.h"
#include "imaging/files/readers/CdnReaderSupport.h"
#include "imaging/model/CdnImageT.h"
#include "framework/CdnSystemInfo.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zp {
inline namespace imaging {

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

// Large single-scan pictures decode in horizontal bands, one decoder and
// thread each, over the file's bytes read once. A band's decoder skips the
// rows above it, which costs their entropy decoding only (nearly half a
// row's cost in a detailed photo), so lower bands are made shorter to end
// with the first. Bands start on a row of MCUs; the decoder reads the
// context rows a band's first rows need, so the pixels are those of one
// decoder over the whole picture.
// Two bands: a new raster's pages are populated by worker threads while it
// is written, and more writers faulting beside them slowed a fresh raster
// down (a process holding several photos) more than they sped decoding up.
constexpr int kMaxBands = 2;
constexpr std::int64_t kLeastBandedPixels = std::int64_t{1} << 20;
constexpr std::int64_t kMostBandedFileBytes = std::int64_t{256} << 20;
// Skipping a row against decoding it, in hundredths.
constexpr int kSkipCostPercent = 45;

struct Band {
  unsigned first = 0, count = 0;
  bool ok = false;
  std::string reason;
};

// Decodes the band's rows of the picture in data into rows; the last band
// also checks the stream's end.
void DecodeBand(const unsigned char* data, std::size_t bytes, CdnJpegOutput output, unsigned char* const* rows,
                bool last, Band& band) {
  int ok = 0;
  DecoderPtr decoder(cdn_jpeg_decoder_open_memory(data, bytes, &ok));
  CdnJpegDecoder* d = decoder.get();
  band.ok = d && ok && cdn_jpeg_start(d, output) && cdn_jpeg_skip_rows(d, band.first) &&
            cdn_jpeg_read_rows(d, rows + band.first, band.count) && (!last || cdn_jpeg_finish(d));
  if (band.ok) {
    if (!last) cdn_jpeg_abort(d);
  } else {
    band.reason = d ? cdn_jpeg_error_text(d) : "out of memory";
  }
}

// Band heights for height rows in steps of step rows, each band's skipped
// and decoded rows weighing about the same; fewer bands for short pictures.
std::vector<Band> SplitBands(unsigned height, unsigned step, int count) {
  const unsigned steps = (height + step - 1) / step;
  count = static_cast<int>(std::min<unsigned>(static_cast<unsigned>(count), steps / 2));
  std::vector<Band> bands;
  if (count < 2) return bands;
  // Heights fall by the share of a row spent skipping it: h, h(1-s), ...
  std::vector<double> weights(static_cast<std::size_t>(count));
  double sum = 0.0, w = 1.0;
  for (double& weight : weights) {
    weight = w;
    sum += w;
    w *= 1.0 - kSkipCostPercent / 100.0;
  }
  unsigned first = 0;
  for (int i = 0; i < count; ++i) {
    unsigned take = static_cast<unsigned>(steps * weights[static_cast<std::size_t>(i)] / sum + 0.5);
    take = std::max(take, 1u);
    unsigned rows = i + 1 == count ? height - first : std::min(take * step, height - first);
    if (rows == 0) break;
    bands.push_back({first, rows, false, {}});
    first += rows;
  }
  if (first != height || bands.size() < 2) bands.clear();
  return bands;
}

// The whole file's bytes, or empty when it cannot be read at once.
std::vector<unsigned char> ReadWhole(std::FILE* file) {
  const std::int64_t size = FileBytesFrom(file, 0);
  std::vector<unsigned char> bytes;
  if (size <= 0 || size > kMostBandedFileBytes || std::fseek(file, 0, SEEK_SET) != 0) return bytes;
  bytes.resize(static_cast<std::size_t>(size));
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  return bytes;
}

// The bands the picture decodes in; empty when it decodes on one thread.
std::vector<Band> PlanBands(const CdnJpegDecoder* header) {
  const unsigned width = cdn_jpeg_width(header), height = cdn_jpeg_height(header);
  const int processors = CdnProcessorCount();
  if (processors < 2 || !cdn_jpeg_single_scan(header) || std::int64_t{width} * height < kLeastBandedPixels)
    return {};
  return SplitBands(height, cdn_jpeg_rows_per_band(header), std::min(processors, kMaxBands));
}

// Decodes the picture in the bands on several threads into target's rows.
// False when the file cannot be read at once (nothing was written); else
// true with ok telling whether every band decoded, and the first failing
// band's reason in tReason.
bool DecodeInBands(std::FILE* file, std::vector<Band>& bands, const Layout& layout, CdnImage* target, bool& ok) {
  const std::vector<unsigned char> bytes = ReadWhole(file);
  if (bytes.empty()) return false;
  const CdnJpegOutput output = OutputOf(layout);
  unsigned char* const* rows = target->GetRowTable();
  const std::size_t last = bands.size() - 1;
  std::vector<std::thread> workers;
  std::vector<std::size_t> unstarted;
  for (std::size_t i = 1; i < bands.size(); ++i) {
    try {
      workers.emplace_back(DecodeBand, bytes.data(), bytes.size(), output, rows, i == last, std::ref(bands[i]));
    } catch (const std::exception&) {
      unstarted.push_back(i);  // no thread: decoded here after the first band
    }
  }
  DecodeBand(bytes.data(), bytes.size(), output, rows, last == 0, bands[0]);
  for (std::size_t i : unstarted)
    DecodeBand(bytes.data(), bytes.size(), output, rows, i == last, bands[i]);
  for (std::thread& worker : workers)
    worker.join();
  ok = true;
  for (const Band& band : bands)
    if (!band.ok) {
      tReason = band.reason;
      ok = false;
      break;
    }
  return true;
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
    std::vector<Band> bands = PlanBands(decoder.get());
    CdnImage* target = into;
    if (!into || into->GetWidth() != width || into->GetHeight() != height || into->GetPixelKind() != layout.kind) {
      made.reset(NewRaster(layout, width, height));
      target = made.get();
    }
    if (!target->GetPixels()) return Refuse("out of memory");
    bool banded = false;
    if (!bands.empty() && DecodeInBands(file, bands, layout, target, banded)) {
      if (!banded) throw jpg_exception{};
      made.release();
      return target;
    }
    Check(cdn_jpeg_start(decoder.get(), OutputOf(layout)), decoder.get());
    // Rows decode straight into the raster: its row table is top-down.
    Check(cdn_jpeg_read_rows(decoder.get(), target->GetRowTable(), static_cast<unsigned>(height)), decoder.get());
    Check(cdn_jpeg_finish(decoder.get()), decoder.get());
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

}  // namespace imaging
}  // namespace zp
