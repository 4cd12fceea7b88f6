// Point tracking: the predicted position, the homography-warped template,
// the elliptic search region and the sub-pixel refinement.
#include "kernel/matcher/CdnAutoMatcher.h"

#include "calibration/solver/PointUncertainty.h"
#include "geometry/camera/CdnRobustEstimator.h"
#include "imaging/model/CdnImageTile.h"

#include <algorithm>
#include <cmath>
#include <iostream>

namespace zp {
// Tracks a known 3D point from a source photo into a target photo. TrackPoint projects the point
// into the target camera, fits a homography from target to source pixels over shared locators, and
// reads a template from the source photo through it. The covariance spans an ellipse of windows
// around the prediction, MatchPatch ranks them, and a parabola fit over the nine scores around the
// winner gives the sub-pixel shift. MeasureGradient stands apart from that path and reports how
// the gradient energy around a pixel splits between the two axes.
inline namespace matcher {

namespace {

using TrackGrey8 = CdnGrayT<std::uint8_t>;
using TrackGreyRaster = CdnImageT<TrackGrey8>;

CdnVect2<double> ApplyHomography(const CdnMatrix33& H, double x, double y) {
  // A w of zero yields infinite or NaN coordinates, which SampleGreyLevel rejects, so such a
  // sample counts as leaving the photo.
  const double w = H.m20 * x + H.m21 * y + H.m22;
  return {(H.m00 * x + H.m01 * y + H.m02) / w, (H.m10 * x + H.m11 * y + H.m12) / w};
}

// The 17 x 17 template around q: the source photo read through H, or
// unwarped when a warped sample leaves the photo (stopping at the first
// sample that leaves it too).
void SampleTemplate(const CdnImage* source, const CdnMatrix33& H, const CdnVect2<double>& q, TrackGreyRaster& patch) {
  bool outside = false;
  for (int j = -8; j <= 8; ++j)
    for (int i = -8; i <= 8; ++i) {
      // Offsets are whole target pixels and H carries them into the source photo, so patch cell
      // (8, 8) shows q itself and cell (0, 0) shows q - (8, 8).
      const CdnVect2<double> s = ApplyHomography(H, q.x + i, q.y + j);
      std::uint8_t g = 0;
      if (!SampleGreyLevel(source, s.x, s.y, g)) outside = true;
      patch.At(i + 8, j + 8).value = g;
    }
  if (!outside) return;
  for (int j = -8; j <= 8; ++j)
    for (int i = -8; i <= 8; ++i) {
      std::uint8_t g = 0;
      if (!SampleGreyLevel(source, q.x + i, q.y + j, g)) return;
      patch.At(i + 8, j + 8).value = g;
    }
}

}  // namespace

// Merges four one-dimensional fits through the centre of the row-major grid s. A diagonal shift
// moves both axes, so each axis averages its own vertex with the two diagonal ones, and rising
// enters dx negated because it runs towards -x. The values 4, 1, 2 put a vertex at 0.5 * (4 - 2) /
// (4 + 2 - 2) = 0.25 steps towards the 2.
void FindParabolicPeak3x3(const double* s, float& dx, float& dy) {
  // Vertex of the parabola through (before, centre, after), in steps.
  auto vertex = [](double before, double centre, double after) {
    if (before == after) return 0.0;
    const double denominator = before + after - 2.0 * centre;
    // A centre exactly midway between its neighbours means a straight line without a vertex, so
    // that direction adds no shift.
    return denominator == 0.0 ? 0.0 : 0.5 * (before - after) / denominator;
  };
  const double horizontal = vertex(s[3], s[4], s[5]);
  const double vertical = vertex(s[1], s[4], s[7]);
  const double falling = vertex(s[0], s[4], s[8]);  // top-left to bottom-right: (+t, +t)
  const double rising = vertex(s[2], s[4], s[6]);   // top-right to bottom-left: (-t, +t)
  dx = static_cast<float>((horizontal + falling - rising) / 3.0);
  dy = static_cast<float>((vertical + falling + rising) / 3.0);
}

// Robust fit of the homography that takes first to second; surplus entries of the longer list are
// ignored. Input order matters, because the pair at index 0 is added with a flag of its own and
// TrackPoint puts its prediction there. A failed run returns a default-constructed matrix and no
// error.
CdnMatrix33 CdnAutoMatcher::EstimateHomography(const std::vector<CdnVect2<double>>& first,
                                               const std::vector<CdnVect2<double>>& second) {
  CdnHomographyEstimator estimator(81, true);
  estimator.Parameters().threshold = 2.0;
  estimator.Parameters().minInliers = 4;
  const std::size_t n = std::min(first.size(), second.size());
  for (std::size_t i = 0; i < n; ++i)
    estimator.AddDatum(static_cast<int>(i),
                       {CdnVect3<double>(first[i].x, first[i].y, 1.0), CdnVect3<double>(second[i].x, second[i].y, 1.0)},
                       i == 0);
  if (!estimator.Run()) return CdnMatrix33();
  return estimator.GetModel(0);
}

// Averages squared central differences and scales the pair to unit length: mean energies of 30 and
// 40 give 0.6 and 0.8. Other pixel types, or a window with no pixel left after clipping, return
// false, while a flat window succeeds with two zeros.
bool CdnAutoMatcher::MeasureGradient(const CdnImage* image, int x, int y, double* result) {
  const auto* colour = dynamic_cast<const CdnImageT<CdnColor>*>(image);
  const auto* grey = dynamic_cast<const TrackGreyRaster*>(image);
  if (!colour && !grey) return false;
  const int W = image->GetWidth(), H = image->GetHeight();
  auto level = [&](int c, int r) {
    if (colour) {
      const CdnColor& p = colour->At(c, r);
      return (double(p.red) + p.green + p.blue) / 3.0;
    }
    return double(grey->At(c, r).value);
  };
  double ex = 0.0, ey = 0.0;
  int m = 0;
  // The bounds stay one pixel inside the photo because level reads both neighbours. The upper
  // bound is exclusive, so away from the edges the window is x - 2 to x + 1.
  for (int r = std::max(y - 2, 1); r < std::min(y + 2, H - 1); ++r)
    for (int c = std::max(x - 2, 1); c < std::min(x + 2, W - 1); ++c) {
      const double gx = level(c + 1, r) - level(c - 1, r), gy = level(c, r + 1) - level(c, r - 1);
      ex += gx * gx;
      ey += gy * gy;
      ++m;
    }
  if (m == 0) return false;
  ex /= m;
  ey /= m;
  const double norm = std::sqrt(ex * ex + ey * ey);
  result[0] = norm > 0.0 ? ex / norm : 0.0;
  result[1] = norm > 0.0 ? ey / norm : 0.0;
  return true;
}

// A false return does not mean that out is untouched: a best score of 0.1 or more is reported as
// false after out has been written.
bool CdnAutoMatcher::TrackPoint(const CdnVect2<double>& s, std::int32_t sourceKey, std::int32_t targetKey,
                                const CdnImage* sourceImage, const CdnImage* targetImage,
                                const CdnCamParam& targetCamera, const LocatorObservations& observations,
                                const LocatorPositions& positions, const double* covariance, const CdnVect3<double>& P,
                                CdnVect2<double>& out) const {
  (void)positions;
  if (!sourceImage || !targetImage) return false;
  CdnVect2<double> q(0.0, 0.0);
  {
    const CdnVect3<double> relative = P - targetCamera.position;
    double pixel[2] = {0.0, 0.0};
    targetCamera.ProjectRelativePoint(&relative.x, pixel);
    q = {pixel[0], pixel[1]};
  }
  const auto sourceEntry = observations.find(sourceKey), targetEntry = observations.find(targetKey);
  if (sourceEntry == observations.end() || targetEntry == observations.end()) return false;
  std::vector<CdnVect2<double>> first{q}, second{s};
  bool shared = false;
  for (const auto& [locator, position] : sourceEntry->second) {
    const auto target = targetEntry->second.find(locator);
    if (target == targetEntry->second.end()) continue;
    shared = true;
    const CdnVect2<double> d = position - s;
    // One shared locator anywhere is enough to go on, but the homography takes just those within
    // 800 pixels of s, since 800 * 800 = 640000.
    if (d.Dot(d) < 640000.0) {
      first.push_back(target->second);
      second.push_back(position);
    }
  }
  if (!shared) return false;
  CdnMatrix33 H;
  // The prediction pair is not counted here, so two nearby shared locators are needed before a fit
  // is tried.
  if (first.size() - 1 >= 2) H = EstimateHomography(first, second);

  TrackGreyRaster patch(17, 17, 1);
  SampleTemplate(sourceImage, H, q, patch);

  // Search ellipse from the covariance.
  double lambda1 = 0.0, lambda2 = 0.0, e1[2] = {1.0, 0.0}, e2[2] = {0.0, 1.0};
  SymmetricEigen2x2(covariance, lambda1, lambda2, e1, e2);
  // Three standard deviations plus a margin of 3 pixels, so a vanishing covariance still leaves
  // something to search. An eigenvalue of 4 gives 3 * 2 + 3 = 9.
  double A = 3.0 * std::sqrt(std::max(0.0, lambda1)) + 3.0;
  double B = 3.0 * std::sqrt(std::max(0.0, lambda2)) + 3.0;
  if (A > 100.0) {
    // The whole ellipse shrinks: clamping only the long axis would leave
    // foci further apart than the axis, an empty region.
    B *= 100.0 / A;
    A = 100.0;
    std::cout << "clamp dMaxiDist to " << A << std::endl;
  }
  const double c = std::sqrt(std::max(0.0, A * A - B * B));
  // An isotropic covariance has no defined axis; its foci coincide anyway.
  if (c == 0.0 || !std::isfinite(e1[0]) || !std::isfinite(e1[1])) e1[0] = 1.0, e1[1] = 0.0;
  const CdnVect2<double> f1(c * e1[0], c * e1[1]), f2(-c * e1[0], -c * e1[1]);
  const int W = targetImage->GetWidth(), Ht = targetImage->GetHeight();
  // Half-pixel steps round to the same window several times; the set keeps one of each, in row
  // order.
  std::set<std::pair<int, int>> windows;  // (row, column)
  for (double dy = -A; dy < A; dy += 0.5)
    for (double dx = -A; dx < A; dx += 0.5) {
      const CdnVect2<double> d(dx, dy);
      // Inside the ellipse the distances to both foci add up to at most 2A. The negated test also
      // skips NaN.
      if (!((d - f1).Length() + (d - f2).Length() <= 2.0 * A)) continue;
      const double fx = std::floor(dx + 0.5) + q.x - 8.0, fy = std::floor(dy + 0.5) + q.y - 8.0;
      // Must precede the casts, because converting NaN or an out-of-range double to int is
      // undefined.
      if (!(std::fabs(fx) < 1e9 && std::fabs(fy) < 1e9)) continue;
      const int x = static_cast<int>(fx), y = static_cast<int>(fy);
      if (x >= 0 && y >= 0 && x + 17 < W && y + 17 < Ht) windows.insert({y, x});
    }
  CdnPatchCandidates candidates;
  candidates.reserve(windows.size());
  for (const auto& [y, x] : windows)
    candidates.push_back({x, y});
  MatchCandidateList list;
  MatchPatch(candidates, &patch, 0, 0, targetImage, 17, 17, list, 10);
  if (list.empty()) return false;
  const MatchCandidate best = list.front();

  // Scores of the nine windows around the best one.
  std::vector<double> templateValues(289), windowValues(289, 0.0), normalTemplate, normalWindow;
  for (int j = 0; j < 17; ++j)
    for (int i = 0; i < 17; ++i)
      templateValues[j * 17 + i] = patch.At(i, j).value;
  NormalisePatchVector(templateValues, normalTemplate);
  double scores[9];
  int k = 0;
  for (int wy = best.y - 1; wy <= best.y + 1; ++wy)
    for (int wx = best.x - 1; wx <= best.x + 1; ++wx, ++k) {
      for (int j = 0; j < 17; ++j)
        for (int i = 0; i < 17; ++i) {
          std::uint8_t g = 0;
          if (SampleGreyLevel(targetImage, wx + i, wy + j, g)) windowValues[j * 17 + i] = g;
        }
      NormalisePatchVector(windowValues, normalWindow);
      scores[k] = 0.5 * PatchDissimilarity(normalTemplate, normalWindow);
    }
  bool flat = false;
  for (int i = 1; i < 9; ++i)
    flat = flat || std::fabs(scores[i] - scores[0]) <= 1e-10;
  if (flat) {
    out = {best.x + 8.0, best.y + 8.0};
  } else {
    float dx = 0.0f, dy = 0.0f;
    FindParabolicPeak3x3(scores, dx, dy);
    // Window centres are whole pixels (x0 + 8, as above); the refined peak is
    // relative to that centre.
    out = {best.x + dx + 8.0, best.y + dy + 8.0};
  }
  return best.score < 0.1;
}

}  // namespace matcher
}  // namespace zp
