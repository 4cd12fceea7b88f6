// Propagation of point uncertainties between 3D and image space for
// calibrated cameras, and the eigen-decomposition of a 2x2 symmetric matrix.
// Matrices are row-major; units are the caller's.
#pragma once

#include "geometry/camera/CdnCamParam.h"
#include "geometry/CdnVect.h"

#include <array>
#include <vector>

namespace zp {
inline namespace calibration {

// S2 (2x2) = J S3 J^T with J the 2x3 Jacobian of the projection at X.
bool ProjectPointCovariance(const CdnCamParam& camera, const CdnVect3<double>& X, const double* S3, double* S2);

// Covariance V (3x3) of X triangulated from its observations (pixels), one
// camera per observation. `imageCovariances` may be shorter than the
// observations: the rest count with the identity. False when the counts
// differ or the normal matrix is singular (V untouched).
bool TriangulatedPointCovariance(const std::vector<CdnCamParam>& cameras,
                                 const std::vector<CdnVect2<double>>& observations,
                                 const std::vector<std::array<double, 4>>& imageCovariances, const CdnVect3<double>& X,
                                 double* V);

// Eigenvalues (lambda1 >= lambda2) and unit eigenvectors of a symmetric 2x2
// matrix (undefined for a multiple of the identity).
void SymmetricEigen2x2(const double* M, double& lambda1, double& lambda2, double* e1, double* e2);

// out (2x3) = a (2x3) b (3x3); out (3x3) = a (3x2) b (2x3).
void Multiply2x3By3x3(const double* a, const double* b, double* out);
void Multiply3x2By2x3(const double* a, const double* b, double* out);

}  // namespace calibration
}  // namespace zp
