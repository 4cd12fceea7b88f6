// Patch matching by zero-mean normalised cross-correlation of grey levels:
// a reference window of one raster is scored at each candidate position of
// another. Handled raster kinds (either side, any pair): 8-bit grey, 8-bit
// colour (BT.601 grey) and tiles of each; any other raster leaves the
// results unchanged.
#pragma once

#include "imaging/model/CdnImageTile.h"

#include <list>
#include <vector>

namespace zp {
inline namespace imaging {

// One scored candidate; x, y are the candidate's top-left corner.
struct PatchMatch {
  double score;  // (1 - r) / 2: 0 best, 0.5 uncorrelated or flat, 1 negative
  std::int32_t x;
  std::int32_t y;
};

struct CdnPatchPosition {
  std::int32_t x;
  std::int32_t y;
};

using CdnPatchCandidates = std::vector<CdnPatchPosition>;
using CdnPatchResults = std::list<PatchMatch>;

// Scores every usable candidate (window inside the searched raster, ending
// strictly before its last column and row) and enters it with
// InsertBestMatch. A reference window that does not lie inside the source
// raster's grid scores nothing.
void MatchPatch(const CdnPatchCandidates& candidates, const CdnImage* source, int sourceX, int sourceY,
                const CdnImage* searched, int width, int height, CdnPatchResults& results, int maxCount);
// As MatchPatch, but records a candidate only while scores along the list do
// not rise (or when both its coordinates are above 1).
void MatchPatchDescending(const CdnPatchCandidates& candidates, const CdnImage* source, int sourceX, int sourceY,
                          const CdnImage* searched, int width, int height, CdnPatchResults& results, int maxCount);

// Inserts before the first of the leading min(maxCount, size) records that
// scores strictly higher, else right behind them.
void InsertBestMatch(CdnPatchResults& results, const PatchMatch& record, int maxCount);

// Window readers: width x height values row by row from (x0, y0) of the
// raster's grid. Positions outside the pixels read the nearest edge pixel.
void ReadPatchGray(const CdnImageT<CdnGrayT<std::uint8_t>>& image, int x0, int y0, int width, int height, double* out);
void ReadPatchColor(const CdnImageT<CdnColor>& image, int x0, int y0, int width, int height, double* out);
void ReadPatchGrayTile(const CdnImageTile<CdnGrayT<std::uint8_t>>& tile, int x0, int y0, int width, int height,
                       double* out);
void ReadPatchColorTile(const CdnImageTile<CdnColor>& tile, int x0, int y0, int width, int height, double* out);

}  // namespace imaging
}  // namespace zp
