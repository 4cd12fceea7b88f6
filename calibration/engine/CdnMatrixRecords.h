// Small conversions between fixed-size matrix records (rows of doubles) and
// mth matrices, for the point-uncertainty and geometry code.
#pragma once

#include "geometry/CdnMatrix.h"
#include "geometry/CdnVect.h"
#include "geometry/matrix/mthMatrix.h"

namespace zp {
inline namespace calibration {

// r_i = sum_j m[i][j] v[j] for a 3x4 matrix and a homogeneous 4-vector.
CdnVect3<double> MultiplyMatrix34(const double (&m)[3][4], const double (&v)[4]);
// Copies into an allocated 3x4 mth matrix, honouring its storage flag;
// false (nothing written) for another shape.
bool Matrix34ToMth(const double (&record)[3][4], mthMat& out);
// False (record untouched) unless `m` is 3x3.
bool MthToMatrix33(const mthMat& m, CdnMatrix33& record);
// False (out untouched) with fewer than three elements.
bool MthToVect3(const mthVect& v, CdnVect3<double>& out);

}  // namespace calibration
}  // namespace zp
