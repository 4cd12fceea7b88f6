#include "imaging/model/CdnPatchMatch.h"

#include "imaging/model/CdnPatchNormalize.h"

#include <algorithm>
#include <iterator>

namespace zp {
inline namespace imaging {

namespace {

using Gray8 = CdnGrayT<std::uint8_t>;

double Luma(const CdnColor& p) { return 0.299 * p.red + 0.587 * p.green + 0.114 * p.blue; }

int ClampTo(int v, int size) { return v < 0 ? 0 : v >= size ? size - 1 : v; }

// Readers check positions against the pixels they hold, not against the
// grid: a tile's grid may map outside its underlying raster.
struct GrayReader {
  using Image = CdnImageT<Gray8>;
  static void Read(const Image& im, int x0, int y0, int w, int h, double* out) { ReadPatchGray(im, x0, y0, w, h, out); }
};
struct ColorReader {
  using Image = CdnImageT<CdnColor>;
  static void Read(const Image& im, int x0, int y0, int w, int h, double* out) {
    ReadPatchColor(im, x0, y0, w, h, out);
  }
};
struct GrayTileReader {
  using Image = CdnImageTile<Gray8>;
  static void Read(const Image& im, int x0, int y0, int w, int h, double* out) {
    ReadPatchGrayTile(im, x0, y0, w, h, out);
  }
};
struct ColorTileReader {
  using Image = CdnImageTile<CdnColor>;
  static void Read(const Image& im, int x0, int y0, int w, int h, double* out) {
    ReadPatchColorTile(im, x0, y0, w, h, out);
  }
};

template <class SourceReader, class SearchedReader>
void MatchLoop(const CdnPatchCandidates& candidates, const typename SourceReader::Image& source, int sourceX,
               int sourceY, const typename SearchedReader::Image& searched, int width, int height,
               CdnPatchResults& results, int maxCount, bool descending) {
  if (width < 0 || height < 0 || sourceX < 0 || sourceY < 0 || std::int64_t{sourceX} + width > source.GetWidth() ||
      std::int64_t{sourceY} + height > source.GetHeight())
    return;
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<double> reference(n), candidate(n), normalReference(n), normalCandidate(n);
  SourceReader::Read(source, sourceX, sourceY, width, height, reference.data());
  NormalizePatch(reference.data(), n, normalReference.data());
  double previous = 2.0;
  for (const CdnPatchPosition& c : candidates) {
    if (c.x < 0 || c.y < 0 || std::int64_t{c.x} + width >= searched.GetWidth() ||
        std::int64_t{c.y} + height >= searched.GetHeight()) {
      previous = 2.0;
      continue;
    }
    SearchedReader::Read(searched, c.x, c.y, width, height, candidate.data());
    NormalizePatch(candidate.data(), n, normalCandidate.data());
    const double score = 0.5 * PatchDistance(normalReference.data(), normalCandidate.data(), n);
    if (!descending || score <= previous || (c.x > 1 && c.y > 1)) {
      InsertBestMatch(results, PatchMatch{score, c.x, c.y}, maxCount);
      previous = score;
    } else {
      previous = 2.0;
    }
  }
}

template <class SourceReader> void DispatchSearched(const CdnPatchCandidates& candidates,
                                                    const typename SourceReader::Image& source, int sourceX,
                                                    int sourceY, const CdnImage* searched, int width, int height,
                                                    CdnPatchResults& results, int maxCount, bool descending) {
  auto run = [&](auto reader, const auto& image) {
    MatchLoop<SourceReader, decltype(reader)>(candidates, source, sourceX, sourceY, image, width, height, results,
                                              maxCount, descending);
  };
  if (auto* color = dynamic_cast<const CdnImageT<CdnColor>*>(searched)) {
    if (auto* tile = dynamic_cast<const CdnImageTile<CdnColor>*>(color))
      run(ColorTileReader{}, *tile);
    else
      run(ColorReader{}, *color);
  } else if (auto* gray = dynamic_cast<const CdnImageT<Gray8>*>(searched)) {
    if (auto* tile = dynamic_cast<const CdnImageTile<Gray8>*>(gray))
      run(GrayTileReader{}, *tile);
    else
      run(GrayReader{}, *gray);
  }
}

void Dispatch(const CdnPatchCandidates& candidates, const CdnImage* source, int sourceX, int sourceY,
              const CdnImage* searched, int width, int height, CdnPatchResults& results, int maxCount,
              bool descending) {
  if (auto* color = dynamic_cast<const CdnImageT<CdnColor>*>(source)) {
    if (auto* tile = dynamic_cast<const CdnImageTile<CdnColor>*>(color))
      DispatchSearched<ColorTileReader>(candidates, *tile, sourceX, sourceY, searched, width, height, results, maxCount,
                                        descending);
    else
      DispatchSearched<ColorReader>(candidates, *color, sourceX, sourceY, searched, width, height, results, maxCount,
                                    descending);
  } else if (auto* gray = dynamic_cast<const CdnImageT<Gray8>*>(source)) {
    if (auto* tile = dynamic_cast<const CdnImageTile<Gray8>*>(gray))
      DispatchSearched<GrayTileReader>(candidates, *tile, sourceX, sourceY, searched, width, height, results, maxCount,
                                       descending);
    else
      DispatchSearched<GrayReader>(candidates, *gray, sourceX, sourceY, searched, width, height, results, maxCount,
                                   descending);
  }
}

}  // namespace

void ReadPatchGray(const CdnImageT<Gray8>& image, int x0, int y0, int width, int height, double* out) {
  const int W = image.GetStorageWidth(), H = image.GetStorageHeight();
  if (W == 0 || H == 0) return;
  for (int y = 0; y < height; ++y) {
    const Gray8* row = image.Row(ClampTo(y0 + y, H));
    for (int x = 0; x < width; ++x)
      *out++ = row[ClampTo(x0 + x, W)].value;
  }
}

void ReadPatchColor(const CdnImageT<CdnColor>& image, int x0, int y0, int width, int height, double* out) {
  const int W = image.GetStorageWidth(), H = image.GetStorageHeight();
  if (W == 0 || H == 0) return;
  for (int y = 0; y < height; ++y) {
    const CdnColor* row = image.Row(ClampTo(y0 + y, H));
    for (int x = 0; x < width; ++x)
      *out++ = Luma(row[ClampTo(x0 + x, W)]);
  }
}

void ReadPatchGrayTile(const CdnImageTile<Gray8>& tile, int x0, int y0, int width, int height, double* out) {
  if (tile.GetStorageWidth() == 0 || tile.GetStorageHeight() == 0) return;
  const double ox = tile.GetOriginX(), oy = tile.GetOriginY();
  const double sx = tile.GetScaleX(), sy = tile.GetScaleY();
  for (int y = y0; y < y0 + height; ++y)
    for (int x = x0; x < x0 + width; ++x) {
      Gray8 p;
      tile.SampleBilinear(&p, (x - ox) * sx, (y - oy) * sy);
      *out++ = p.value;
    }
}

void ReadPatchColorTile(const CdnImageTile<CdnColor>& tile, int x0, int y0, int width, int height, double* out) {
  const int W = tile.GetStorageWidth(), H = tile.GetStorageHeight();
  if (W == 0 || H == 0) return;
  const double ox = tile.GetOriginX(), oy = tile.GetOriginY();
  const double sx = tile.GetScaleX(), sy = tile.GetScaleY();
  for (int y = y0; y < y0 + height; ++y) {
    const CdnColor* row = tile.Row(ClampTo(TruncIndex((y - oy) * sy), H));
    for (int x = x0; x < x0 + width; ++x)
      *out++ = Luma(row[ClampTo(TruncIndex((x - ox) * sx), W)]);
  }
}

void InsertBestMatch(CdnPatchResults& results, const PatchMatch& record, int maxCount) {
  const int L = std::min<long>(maxCount, static_cast<long>(results.size()));
  auto it = results.begin();
  for (int k = 0; k < L; ++k, ++it) {
    if (it->score > record.score) {
      results.insert(it, record);
      return;
    }
  }
  results.insert(it, record);
}

void MatchPatch(const CdnPatchCandidates& candidates, const CdnImage* source, int sourceX, int sourceY,
                const CdnImage* searched, int width, int height, CdnPatchResults& results, int maxCount) {
  Dispatch(candidates, source, sourceX, sourceY, searched, width, height, results, maxCount, false);
}

void MatchPatchDescending(const CdnPatchCandidates& candidates, const CdnImage* source, int sourceX, int sourceY,
                          const CdnImage* searched, int width, int height, CdnPatchResults& results, int maxCount) {
  Dispatch(candidates, source, sourceX, sourceY, searched, width, height, results, maxCount, true);
}

}  // namespace imaging
}  // namespace zp
