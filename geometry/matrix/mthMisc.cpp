/*
 * Builds identity matrices and sums diagonals directly on the stored array. Transposition leaves
 * the main diagonal in place, so neither needs to look at the flag, and rectangular matrices use
 * the shorter side.
 */
#include "geometry/matrix/mthMatrix.h"

#include <algorithm>
#include <cstring>

namespace zp {
inline namespace geometry {

int mthMatIdentityRef(mthMat* m) {
  if (!m || !m->values) {
    mthReportNilMat("mthMatIdentityRef");
    return 0;
  }
  std::memset(m->values, 0, static_cast<size_t>(m->rows) * m->cols * sizeof(double));
  const int k = std::min(m->rows, m->cols);
  // Diagonal entries lie cols + 1 apart: a 2 x 3 array gets its ones at offsets 0 and 4.
  for (int i = 0; i < k; ++i)
    m->values[static_cast<size_t>(i) * (m->cols + 1)] = 1.0;
  return 1;
}

mthMat mthMatIdentity(int rows, int cols) {
  mthMat m;
  mthMatAlloc(&m, rows, cols, 0);
  // After a failed allocation the values are null, so the refusal here also covers that case.
  if (!mthMatIdentityRef(&m)) mthMatFree(&m);
  return m;
}

double mthMatTrace(mthMat m) {
  if (!m.values) {
    mthReportNilMat("mthMatTrace");
    return 0.0;
  }
  const int k = std::min(m.rows, m.cols);
  double sum = 0.0;
  for (int i = 0; i < k; ++i)
    sum += m.values[static_cast<size_t>(i) * (m.cols + 1)];
  return sum;
}

}  // namespace geometry
}  // namespace zp
