/*
 * Transposes matrices either by flipping the flag or by moving the stored values, and converts
 * between the two storage orders. The conversions rest on the forced transpose: rearranging the
 * array and changing the flag cancel out, so the logical matrix stays the same.
 */
#include "geometry/matrix/mthMatrix.h"

#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace geometry {

mthMat mthMatTranspose(mthMat m) {
  mthMat out;
  mthMatAlloc(&out, m.rows, m.cols, 0);
  if (!out.values || !m.values) {
    mthMatFree(&out);
    mthReportNilMat("mthMatTranspose");
    return MTH_MAT_NIL;
  }
  std::memcpy(out.values, m.values, static_cast<size_t>(m.rows) * m.cols * sizeof(double));
  out.transposed = m.transposed ? 0 : 1;
  return out;
}

// Constant-time and in place: the values stay put, so other records sharing them keep their own
// view.
mthMat* mthMatTransposeRef(mthMat* m) {
  m->transposed = m->transposed ? 0 : 1;
  return m;
}

// Moves the values and keeps the flag: a stored 2 x 3 array 1 2 3 4 5 6 becomes the 3 x 2 array 1
// 4 2 5 3 6.
mthMat mthMatForceTranspose(mthMat m) {
  mthMat out;
  mthMatAlloc(&out, m.cols, m.rows, 0);
  if (!out.values || !m.values) {
    mthMatFree(&out);
    mthReportNilMat("mthMatForceTranspose");
    return MTH_MAT_NIL;
  }
  out.transposed = m.transposed;
  // Stored (r, c) of the result is stored (c, r) of the operand.
  if (!m.transposed) {
    for (int r = 0; r < out.rows; ++r)
      for (int c = 0; c < out.cols; ++c)
        out.values[static_cast<size_t>(r) * out.cols + c] = m.values[static_cast<size_t>(c) * m.cols + r];
  } else {
    for (int c = 0; c < out.cols; ++c)
      for (int r = 0; r < out.rows; ++r)
        out.values[static_cast<size_t>(r) * out.cols + c] = m.values[static_cast<size_t>(c) * m.cols + r];
  }
  return out;
}

static int reorder(const char* routine, mthMat* m, int wanted) {
  if (m->transposed == wanted) return 1;
  mthMat tmp = mthMatForceTranspose(*m);
  if (!tmp.values) {
    mthReportNilMat(routine);
    return 0;
  }
  // The element count is unchanged, so the rearranged values fit the existing buffer and m->values
  // keeps its address. Until this point a failure leaves m untouched.
  std::memcpy(m->values, tmp.values, static_cast<size_t>(m->rows) * m->cols * sizeof(double));
  const int rows = m->rows;
  m->rows = m->cols;
  m->cols = rows;
  m->transposed = wanted;
  mthMatFree(&tmp);
  return 1;
}

int mthMatCify(mthMat* m) { return reorder("mthMatCify", m, 0); }

int mthMatFortranify(mthMat* m) { return reorder("mthMatFortranify", m, 1); }

}  // namespace geometry
}  // namespace zp
