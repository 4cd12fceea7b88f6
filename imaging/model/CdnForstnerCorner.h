// CdnForstnerCorner: pulls a pointed position of an 8-bit colour photo onto
// the nearest corner, the point that best fits the gradients of a square
// window around it (Forstner operator).
#pragma once

#include "imaging/model/CdnImageT.h"

namespace zp {
inline namespace imaging {

class CdnForstnerCorner {
public:
  CdnForstnerCorner() = default;

  // 0 on the photo, 1 on a grey copy of the window, 2 on that copy after
  // bilateral smoothing.
  int GetAlgorithm() const { return algo; }
  void SetAlgorithm(int value) { algo = value; }
  // Half size of the window: the pointed pixel plus this many on each side.
  int GetWindowSize() const { return winSize; }
  void SetWindowSize(int value) { winSize = value; }

  // True when a trusted corner was written to out (pixel (i, j) covering
  // i..i+1, j..j+1). The photo must be at least 3 x 3.
  bool Refine(const CdnImageT<CdnColor>& photo, const double point[2], double out[2]) const;
  bool RefineDirect(const CdnImageT<CdnColor>& photo, int x, int y, double out[2]) const;
  bool RefineWindow(const CdnImageT<CdnColor>& photo, int x, int y, double out[2], bool smooth) const;

  // The fit on a grey window; out in window coordinates; true when the
  // gradient energy is high enough.
  static bool FitForstnerCorner(const CdnImageFloat& window, double out[2]);
  // Edge-preserving smoothing in place (visiting order matters: see source).
  static void SmoothBilateral(CdnImageFloat& window, float sigmaSpace, float sigmaRange);

private:
  std::int32_t algo = 0;
  std::int32_t winSize = 10;
};

}  // namespace imaging
}  // namespace zp
