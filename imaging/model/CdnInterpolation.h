// Interpolation kinds of Resize and Resample; any other value samples as
// Nearest.
#pragma once

namespace zp {
inline namespace imaging {

enum CdnInterpolation {
  Nearest = 1,
  Bilinear = 2,
  Bicubic = 3,
  Mitchell = 4,
  CatmullRom = 5,
  BSpline = 6,
  Lanczos3 = 7,
  Lanczos4 = 8,
  Lanczos5 = 9
};

}  // namespace imaging
}  // namespace zp
