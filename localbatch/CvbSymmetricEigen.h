// Eigen decomposition of a symmetric 3x3 matrix, for the plane fits of the
// levelling and the point normals.
#pragma once

#include "geometry/CdnVect.h"

namespace zp {
inline namespace localbatch {

// Eigenvalues (ascending) and unit eigenvectors of the symmetric matrix a by
// cyclic Jacobi rotations; a is overwritten (its diagonal ends as the values).
void CvbSymmetricEigen3(double a[3][3], double values[3], CdnVect3<double> vectors[3]);

}  // namespace localbatch
}  // namespace zp
