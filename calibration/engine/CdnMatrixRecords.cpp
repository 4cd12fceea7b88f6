/*
 * Multiplies a 3x4 matrix by a 4-vector and copies small matrices and vectors to or from mth
 * storage, checking shape and storage before anything is written.
 */
#include "calibration/engine/CdnMatrixRecords.h"

namespace zp {
inline namespace calibration {

namespace {

// The flag selects column-major storage. In a 3x4 matrix, element (1,2) is values[1 + 2 * 3] =
// values[7] when transposed is set, else values[1 * 4 + 2] = values[6].
double& element(const mthMat& m, int i, int j) {
  return m.transposed ? m.values[i + j * m.rows] : m.values[i * m.cols + j];
}

}  // namespace

CdnVect3<double> MultiplyMatrix34(const double (&m)[3][4], const double (&v)[4]) {
  double r[3];
  for (int i = 0; i < 3; ++i)
    r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
  return {r[0], r[1], r[2]};
}

bool Matrix34ToMth(const double (&record)[3][4], mthMat& out) {
  if (out.rows != 3 || out.cols != 4 || !out.values) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j)
      element(out, i, j) = record[i][j];
  return true;
}

bool MthToMatrix33(const mthMat& m, CdnMatrix33& record) {
  if (m.rows != 3 || m.cols != 3 || !m.values) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      record(i, j) = element(m, i, j);
  return true;
}

bool MthToVect3(const mthVect& v, CdnVect3<double>& out) {
  if (v.dimension < 3 || !v.values) return false;
  out = {v.values[0], v.values[1], v.values[2]};
  return true;
}

}  // namespace calibration
}  // namespace zp
