// Similarity estimates between corresponding point sets, used to align a
// reconstruction with camera priors.
#pragma once

#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"

#include <vector>

namespace zp {
inline namespace calibration {

// Mean of the points and their number; false for an empty range.
bool Centroid(const std::vector<CdnVect3<double>>& points, CdnVect3<double>& mean, int& count);

// Rotation taking the unit vectors from[i] best onto to[i] (quaternion
// eigenvector method). False for fewer than 2 pairs, directions all
// parallel to the first, or an eigen-solver failure.
bool RotationFromDirectionPairs(const std::vector<CdnVect3<double>>& from, const std::vector<CdnVect3<double>>& to,
                                CdnMatrix33& rotation);

// The similarity x' = s R x + t taking source[i] best onto target[i], as a
// row-major homogeneous 4x4 matrix. False when the rotation cannot be
// estimated (see RotationFromDirectionPairs) or the source is empty.
bool SimilarityFromPointSets(const std::vector<CdnVect3<double>>& source, const std::vector<CdnVect3<double>>& target,
                             double* matrix44);

// [s R | t; 0 0 0 1], row-major.
void SimilarityMatrix(const CdnMatrix33& r, double s, const CdnVect3<double>& t, double* matrix44);

// Columns: h = (-dz, 0, dx) / c with c = |(dx, dz)|, d, h x d; the identity
// when c <= 1e-6.
CdnMatrix33 BasisFromDirection(const CdnVect3<double>& d);

}  // namespace calibration
}  // namespace zp
