// Plane transforms between the observations two images share, and the sums
// of what an affine (or other) fit leaves unexplained: the seed-pair search
// measures parallax with them. Transforms are row-major 3x3 matrices applied
// to (x, y, 1); every fit here gives H[8] = 1.
#pragma once

#include "geometry/CdnVect.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zp {
inline namespace calibration {

// Transform kinds of FitImageTransform.
enum CdnImageTransformKind : int {
  kImageTranslation = 0,
  kImageSimilarity = 1,
  kImageAffine = 2,
  kImageProjective = 3,
};

using CdnImagePointMap = std::map<std::int32_t, CdnVect2<double>>;

// Least-squares fits between matched lists of equal length (source[i] goes
// to target[i]). False with too few points (fewer rows than parameters) or
// when the solve fails; H is then left alone.
bool FitTranslation2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                      double H[9]);
// [a -b tx; b a ty; 0 0 1].
bool FitSimilarity2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                     double H[9]);
bool FitAffine2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target, double H[9]);
bool FitProjective2D(const std::vector<CdnVect2<double>>& source, const std::vector<CdnVect2<double>>& target,
                     double H[9]);

// Fits H from the points of `a` onto the points of `b` with the same id and
// fills `residuals` (id -> H(a) - b) for every matched point whose
// homogeneous weight is not near zero. An unknown kind, too few common
// points or a failed solve leave `residuals` as it was.
void FitImageTransform(const CdnImagePointMap& a, const CdnImagePointMap& b,
                       std::map<std::int32_t, CdnVect2<double>>& residuals, int kind);
// (sum of rx^2, sum of ry^2) over a fresh fit; (0, 0) when nothing fits.
std::pair<double, double> TransformResidualSums(const CdnImagePointMap& a, const CdnImagePointMap& b, int kind);

}  // namespace calibration
}  // namespace zp
