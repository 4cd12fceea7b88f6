// The kit's affine matrix operations on KFbxAffineMat44: element [r][c] is at
// row r, column c; points are row vectors multiplied on the left.

#include "interchange/base/math/KFbxMat44.h"

#include <cmath>
#include <cstring>

int KFbxAffineMat44::Compare(const KFbxAffineMat44& a, const KFbxAffineMat44& b, double tolerance) {
  if (tolerance == 0.0) {
    const int order = std::memcmp(&a.mData[0][0], &b.mData[0][0], 15 * sizeof(double));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      if (std::fabs(a.mData[r][c] - b.mData[r][c]) > tolerance) return 1;
  return 0;
}

void KFbxAffineMat44::InverseOrthogonal(KFbxAffineMat44& result, const KFbxAffineMat44& source) {
  double m[4][3];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      m[r][c] = source.mData[r][c];
  double inverse[3][3];
  for (int i = 0; i < 3; ++i) {
    const double scale = 1.0 / (m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
    for (int j = 0; j < 3; ++j)
      inverse[j][i] = m[i][j] * scale;
  }
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      result.mData[r][c] = inverse[r][c];
  for (int c = 0; c < 3; ++c)
    result.mData[3][c] = -(m[3][0] * inverse[0][c] + m[3][1] * inverse[1][c] + m[3][2] * inverse[2][c]);
}

void KFbxAffineMat44::Multiply(KFbxAffineMat44& result, const KFbxAffineMat44& a, const KFbxAffineMat44& b) {
  // Both operands are read whole before anything is written, so result may
  // be either of them.
  double product[4][3];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      product[r][c] = b.mData[r][0] * a.mData[0][c] + b.mData[r][1] * a.mData[1][c] + b.mData[r][2] * a.mData[2][c] +
                      (r == 3 ? a.mData[3][c] : 0.0);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c)
      result.mData[r][c] = product[r][c];
}

void KFbxAffineMat44::CopyAffine(KFbxAffineMat44& result, const KFbxAffineMat44& source) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      result.mData[r][c] = source.mData[r][c];
  for (int c = 0; c < 4; ++c)
    result.mData[3][c] = source.mData[3][c];
}
