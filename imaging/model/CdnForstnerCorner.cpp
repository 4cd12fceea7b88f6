/*
 * Refines a rough corner position to subpixel accuracy by fitting the point that best agrees with
 * the image gradients around it. Refine chooses between reading gradients straight from the photo
 * and working on a grey window, smoothed or not. Both routes feed ForstnerSums one gradient per
 * pixel and solve for the point; pixel centres lie at half coordinates in the result.
 */
#include "imaging/model/CdnForstnerCorner.h"

#include "imaging/model/CdnKernelWeights.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zp {
inline namespace imaging {

namespace {

// Sums of the weighted line fit over the gradient pixels.
struct ForstnerSums {
  double sxx = 0, syy = 0, sxy = 0, bx = 0, by = 0;
  long n = 0;

  // A pixel stands for the line through (u, v) at right angles to its gradient, weighted by the
  // squared gradient. The sums are the normal equations for the point nearest to all those lines.
  void Add(double gx, double gy, double u, double v) {
    sxx += gx * gx;
    syy += gy * gy;
    sxy += gx * gy;
    bx += gx * gx * u + gx * gy * v;
    by += gx * gy * u + gy * gy * v;
    ++n;
  }
  // The least-squares point; false when empty or singular. energy tells
  // whether the mean squared gradient is high enough to trust it.
  bool Solve(double& px, double& py, bool& energy) const {
    if (n == 0) return false;
    const double a = sxx / n, d = syy / n, b = sxy / n, ex = bx / n, ey = by / n;
    const double det = a * d - b * b;
    // Parallel edges give no single point: with gy = 0 everywhere, d and b are 0 and so is det.
    if (det == 0.0 || !std::isfinite(det)) return false;
    px = (ex * d - ey * b) / det;
    py = (ey * a - ex * b) / det;
    // a + d is the mean squared gradient, so its root must exceed 5 grey levels, measured across
    // two pixels.
    energy = std::sqrt(a + d) > 5.0;
    return true;
  }
};

double Grey(const CdnColor& p) { return (p.blue + p.green + p.red) / 3.0; }

}  // namespace

bool CdnForstnerCorner::Refine(const CdnImageT<CdnColor>& photo, const double point[2], double out[2]) const {
  const int x = TruncIndex(point[0]), y = TruncIndex(point[1]);
  switch (algo) {
    case 0: return RefineDirect(photo, x, y, out);
    case 1: return RefineWindow(photo, x, y, out, false);
    case 2: return RefineWindow(photo, x, y, out, true);
    default: return false;
  }
}

bool CdnForstnerCorner::RefineDirect(const CdnImageT<CdnColor>& photo, int x, int y, double out[2]) const {
  const int r = winSize;
  const int W = photo.GetStorageWidth(), H = photo.GetStorageHeight();
  // Staying one pixel off the borders leaves valid neighbours for the differences. A point far
  // outside gives an empty range, and Solve then returns false.
  const int x0 = std::max(x - r, 1), x1 = std::min(x + r, W - 1);
  const int y0 = std::max(y - r, 1), y1 = std::min(y + r, H - 1);
  ForstnerSums sums;
  for (int row = y0; row < y1; ++row) {
    const CdnColor* above = photo.Row(row - 1);
    const CdnColor* here = photo.Row(row);
    const CdnColor* below = photo.Row(row + 1);
    for (int col = x0; col < x1; ++col) {
      const double gx = Grey(here[col + 1]) - Grey(here[col - 1]);
      const double gy = Grey(below[col]) - Grey(above[col]);
      sums.Add(gx, gy, col - x0 + 1, row - y0 + 1);
    }
  }
  double px, py;
  bool energy = false;
  if (!sums.Solve(px, py, energy)) return false;
  // The sums count columns from 1, so column 14 with x0 = 10 is u = 5 and comes out as 10 + 5 -
  // 0.5 = 14.5, its centre.
  out[0] = x0 + px - 0.5;
  out[1] = y0 + py - 0.5;
  // out is already written when the range or energy test fails.
  return px >= 0 && px <= 2 * r && py >= 0 && py <= 2 * r && energy;
}

bool CdnForstnerCorner::RefineWindow(const CdnImageT<CdnColor>& photo, int x, int y, double out[2], bool smooth) const {
  const int r = winSize;
  const int W = photo.GetStorageWidth(), H = photo.GetStorageHeight();
  const int c = std::max(x - r, 1), e = std::max(y - r, 1);
  const int w = std::min(x + r, W - 1) - c, h = std::min(y + r, H - 1) - e;
  CdnImageFloat window(w, h, 1);
  for (int j = 0; j < window.GetHeight(); ++j) {
    const CdnColor* src = photo.Row(e + j);
    auto* dst = window.Row(j);
    for (int i = 0; i < window.GetWidth(); ++i)
      dst[i].value = static_cast<float>(Grey(src[c + i]));
  }
  if (smooth) SmoothBilateral(window, 1.0f, 20.0f);
  // The -1 start values fail the range test below when the fit finds no point.
  double fit[2] = {-1, -1};
  const bool trusted = FitForstnerCorner(window, fit);
  if (!(fit[0] >= 0 && fit[0] <= 2 * r && fit[1] >= 0 && fit[1] <= 2 * r)) return false;
  out[0] = fit[0] + c;
  out[1] = fit[1] + e;
  return trusted;
}

bool CdnForstnerCorner::FitForstnerCorner(const CdnImageFloat& window, double out[2]) {
  ForstnerSums sums;
  const int w = window.GetWidth(), h = window.GetHeight();
  // Only inner pixels have all four neighbours, so a 10 x 10 window gives 8 x 8 gradients.
  for (int j = 1; j + 1 < h; ++j) {
    for (int i = 1; i + 1 < w; ++i) {
      const double gx = window.At(i + 1, j).value - window.At(i - 1, j).value;
      const double gy = window.At(i, j + 1).value - window.At(i, j - 1).value;
      sums.Add(gx, gy, i, j);
    }
  }
  double px, py;
  bool energy = false;
  if (!sums.Solve(px, py, energy)) return false;
  out[0] = px + 0.5;
  out[1] = py + 0.5;
  return energy;
}

// In place, top to bottom and left to right: neighbours above and to the
// left already hold smoothed values when a pixel is visited.
void CdnForstnerCorner::SmoothBilateral(CdnImageFloat& window, float sigmaSpace, float sigmaRange) {
  // The radii end where a Gaussian falls to 0.01: sigma 1 gives 3.03, so rs = 3 and a 7 x 7
  // kernel; sigma 20 gives 60.7, so rt = 61.
  const double K = -2.0 * std::log(0.01);
  const double s = sigmaSpace, t = sigmaRange;
  const int rs = static_cast<int>(std::floor(std::sqrt(s * s * K) + 0.5));
  const int rt = static_cast<int>(std::floor(std::sqrt(t * t * K) + 0.5));
  const int side = 2 * rs + 1;
  std::vector<float> spatial(static_cast<std::size_t>(side) * side);
  for (int dy = -rs; dy <= rs; ++dy)
    for (int dx = -rs; dx <= rs; ++dx)
      spatial[static_cast<std::size_t>((dy + rs) * side + dx + rs)] =
          static_cast<float>(std::exp(-(dx * dx + dy * dy) / (2.0 * s * s)));
  std::vector<float> range(static_cast<std::size_t>(2 * rt + 1));
  for (int k = -rt; k <= rt; ++k)
    range[static_cast<std::size_t>(k + rt)] = static_cast<float>(std::exp(-k * k / (2.0 * t * t)));
  const int w = window.GetWidth(), h = window.GetHeight();
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const float centre = window.At(i, j).value;
      float weightSum = 0.0f, valueSum = 0.0f;
      for (int dy = -rs; dy <= rs; ++dy) {
        if (j + dy < 0 || j + dy >= h) continue;
        for (int dx = -rs; dx <= rs; ++dx) {
          if (i + dx < 0 || i + dx >= w) continue;
          const float g = window.At(i + dx, j + dy).value;
          const float d = std::fabs(centre - g);
          // Differences of rt or more share the last table entry, which is small but not zero;
          // smaller ones are cut to an integer, 2.7 to 2.
          const int k = d < static_cast<float>(rt) ? static_cast<int>(d) : rt;
          const float weight =
              spatial[static_cast<std::size_t>((dy + rs) * side + dx + rs)] * range[static_cast<std::size_t>(k + rt)];
          weightSum += weight;
          valueSum += weight * g;
        }
      }
      // The centre pixel itself weighs 1, which keeps the divisor above zero. The added half and
      // the floor round to a whole grey level.
      const float q = valueSum / weightSum + 0.5f;
      window.At(i, j).value = std::floor(q);
    }
  }
}

}  // namespace imaging
}  // namespace zp
