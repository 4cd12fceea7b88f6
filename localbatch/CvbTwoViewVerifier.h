// CvbVerifyTwoView: the geometric verification of one pair of photos'
// matches, by the engine's rules for a pair, so that the program writes the
// verified matches into the engine's database itself.
//
// Three models are fitted by RANSAC with local optimisation (each new best
// model refitted to its inliers until that stops improving it): the
// fundamental matrix from 7 matches (refitted by the normalised 8-point
// method), judged by the Sampson error in pixels; the homography from 4
// (refitted by the normalised linear method on all inliers), judged by the
// transfer error into the second photo; and, when both photos' cameras have
// a prior focal length, the essential matrix from 5 (the same solver on all
// inliers), judged by the Sampson error of the cameras' normalised
// coordinates, its threshold the pixel one over the focal length. A match is
// an inlier when its error is at most maxError pixels. A model with more
// inliers wins, and with as many the one of the smaller sum of errors.
//
// The pair's configuration then follows from the inlier counts:
//  - calibrated when the essential matrix keeps minEFInlierRatio of the
//    fundamental matrix's inliers and at least minInliers (the inliers of
//    whichever of the two keeps more);
//  - else uncalibrated, the fundamental matrix's inliers, when they are
//    minInliers or more;
//  - planar or panoramic instead of either when the homography keeps more
//    than maxHInlierRatio of that model's inliers (the homography's inliers
//    when more), or when only the homography has minInliers;
//  - degenerate, without inliers, when no model has minInliers, or the pair
//    has fewer matches than that.
//
// The random samples come from `seed` alone: the same pair gives the same
// result on any thread. The trials stop once a sample of inliers only has
// been drawn with the wanted confidence (three times the trials that take),
// at most maxTrials and the trials that find such a sample where a
// minInlierRatio of the matches are inliers.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace zp {
inline namespace localbatch {

// The engine's codes of a pair's configuration.
enum class CvbTwoViewConfig : int {
  Degenerate = 1,
  Calibrated = 2,
  Uncalibrated = 3,
  PlanarOrPanoramic = 6,
};

// A photo's camera as the engine's database holds it.
struct CvbTwoViewCamera {
  bool priorFocal = false;  // its focal length is known (from the photo)
  int model = -1;           // the engine's camera model code
  std::vector<double> params;
  // The camera's normalised coordinates of a pixel (its lens distortion
  // removed); false for a model it does not know.
  bool Normalise(double x, double y, double& u, double& v) const;
  // The mean focal length in pixels (0 for a model it does not know).
  double Focal() const;
};

struct CvbTwoViewOptions {
  double maxError = 4.0;  // pixels
  double confidence = 0.999;
  int maxTrials = 10000;
  double minInlierRatio = 0.25;
  int minInliers = 15;
  double maxHInlierRatio = 0.8;
  double minEFInlierRatio = 0.95;
};

struct CvbTwoViewGeometry {
  CvbTwoViewConfig config = CvbTwoViewConfig::Degenerate;
  std::vector<std::pair<std::int32_t, std::int32_t>> inliers;  // of the matches, in their order
  // Row-major, x2' F x1 = 0 and x2 ~ H x1 in pixels, E in the cameras'
  // normalised coordinates (zero when not estimated).
  std::array<double, 9> F{}, E{}, H{};
};

// points1, points2: the photos' keypoints (x, y in pixels, one after the
// other); matches: indices into them. A match naming a keypoint a photo
// does not have is no inlier.
CvbTwoViewGeometry CvbVerifyTwoView(const std::vector<float>& points1, const std::vector<float>& points2,
                                    const std::vector<std::pair<std::int32_t, std::int32_t>>& matches,
                                    const CvbTwoViewCamera& camera1, const CvbTwoViewCamera& camera2,
                                    const CvbTwoViewOptions& options, std::uint64_t seed);

}  // namespace localbatch
}  // namespace zp
