// Relative orientation of two calibrated views from matched viewing rays.
// The second view is P2 = [R | t]: X_second = R X_first + t.
#pragma once

#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"

#include <vector>

namespace zp {
inline namespace calibration {

// Rotation and translation direction of view 2 from rays paired by
// position (as far as the shorter list goes). With `estimate` the essential
// matrix is estimated from the rays (seven or more pairs) and refined;
// otherwise `given` (nine doubles, row by row) is used. Of the four
// decompositions, the first pair on which all four cheirality tests can be
// made decides; `ambiguous` is set when not exactly one puts that pair in
// front of both views. False with fewer than seven pairs or a failed
// estimation (outputs untouched), or when no pair could decide (R, t are
// then the first candidate).
bool RelativeOrientation(const std::vector<CdnVect3<double>>& rays1, const std::vector<CdnVect3<double>>& rays2,
                         CdnMatrix33& R, CdnVect3<double>& t, bool& ambiguous, bool estimate, const double* given);

// Whether the pair triangulates in front of both views: sign +1 or -1. False
// when a ray is (nearly) parallel to its image plane or the point cannot be
// triangulated (including a point at infinity).
bool CheiralityTest(const CdnMatrix33& R, const CdnVect3<double>& t, const CdnVect3<double>& ray1,
                    const CdnVect3<double>& ray2, double& sign);

// Linear two-view triangulation of normalised image points; P1, P2 are 3x4
// row-major. X receives the homogeneous unit 4-vector.
bool TriangulateTwoViews(const double* P1, const double* P2, double x1, double y1, double x2, double y2, double* X);

}  // namespace calibration
}  // namespace zp
