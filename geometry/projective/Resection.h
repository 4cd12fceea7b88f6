// Placing a camera from known world points and the camera-frame rays (or
// normalised image points extended with 1) under which it sees them.
// Poses are 3x4 row-major [R | t] with camera point = R world point + t;
// projection matrices are 3x4 row-major with left block M and last column p4.
#pragma once

#include "geometry/CdnVect.h"

#include <vector>

namespace zp {
inline namespace geometry {

// Linear resection from six or more pairs; the result is scaled so that the
// first point lies in front. False with fewer than six pairs, when the
// solver fails or when |det M| < 1e-20.
bool ResectDLT(const std::vector<CdnVect3<double>>& rays, const std::vector<CdnVect3<double>>& world,
               double* projection);
// Three-point resection: normalises rays (three rows of three) in place and
// writes one pose per real root of its quartic (at most four); returns their
// number. Degenerate input is not tested.
int ResectThreePoints(double* rays, const double* world, double (*poses)[12]);
// Iterative pose from four or more pairs (first two coordinates of each image
// point; all three of the first one for the translation). False with fewer
// than four pairs, collinear points or a zero scale.
bool ResectPOSIT(const std::vector<CdnVect3<double>>& image, const std::vector<CdnVect3<double>>& world, double* pose);
// 4x4 row-major pose [R | R c; 0 0 0 1] of a projection matrix.
void PoseFromProjection(const double* projection, double* pose);
// Upper-triangular intrinsics (K[2][2] = 1) and the pose of a projection.
void DecomposeProjection(const double* projection, double* intrinsic, double* pose);
CdnVect3<double> CameraCentreFromProjection(const double* projection);

// The pose solver of the robust camera model: rays need not be unit length.
int SolvePoseThreePoints(const CdnVect3<double>* rays, const CdnVect3<double>* world, double (*poses)[12]);

}  // namespace geometry
}  // namespace zp
