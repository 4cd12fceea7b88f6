// Matrix scalings, sums and products (mthMatScalM, mthMatAdd, mthMatMult,
// mthMatVect, mthAlphaMtM). BLAS sees a record's values, with the leading
// dimension set to its stored cols, as the transpose of the stored array: a
// record with the flag clear as the transpose of its logical matrix, one with
// the flag set as its logical matrix. Transpose options follow from that.
#include "framework/CdnReport.h"
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthLapack.h"

#include <cstring>

namespace zp {
inline namespace geometry {

// Number of stored values, the same whichever way the flag is set.
static size_t storedCount(const mthMat& m) { return static_cast<size_t>(m.rows) * static_cast<size_t>(m.cols); }

// Works on the stored values directly, since scaling does not depend on storage order. Returns 1
// on success and 0 for a nil matrix.
int mthMatScalMultRef(mthMat* m, double x) {
  if (!m || !m->values) {
    mthReportNilMat("mthMatScalMultRef");
    return 0;
  }
  const size_t count = storedCount(*m);
  if (x == 0.0) {
    // Assigning keeps infinities and NaNs from surviving a zero scaling.
    for (size_t i = 0; i < count; ++i)
      m->values[i] = 0.0;
  } else {
    for (size_t i = 0; i < count; ++i)
      m->values[i] *= x;
  }
  return 1;
}

// Shared body of the two scaling routines that return a new matrix; the routine name is only for
// the report. A nil input comes back with its dimensions and flag kept, whereas a failed
// allocation gives MTH_MAT_NIL.
static mthMat scaled(const char* routine, mthMat m, double x) {
  if (!m.values) {
    mthReportNilMat(routine);
    m.values = nullptr;
    return m;
  }
  mthMat r;
  // For x = 0 the loop below is skipped, so the zeros have to come from the allocation. As in
  // mthMatScalMultRef, NaNs in m then do not reach the result.
  mthMatAlloc(&r, m.rows, m.cols, x == 0.0);
  if (!r.values) {
    mthReportNilMat(routine);
    return MTH_MAT_NIL;
  }
  if (x != 0.0) {
    const size_t count = storedCount(m);
    for (size_t i = 0; i < count; ++i)
      r.values[i] = x * m.values[i];
  }
  // The values were copied in stored order, so the flag must follow them or the result would read
  // as the transpose.
  r.transposed = m.transposed;
  return r;
}

mthMat mthMatScalMult(mthMat m, double x) { return scaled("mthMatScalMult", m, x); }

// Multiplies by the reciprocal, so the last bit can differ from a true division when 1/x is not
// exact, as for x = 3. An infinite x becomes a factor of 0 and takes the zero branch.
int mthMatScalDivRef(mthMat* m, double x) { return mthMatScalMultRef(m, 1.0 / x); }

mthMat mthMatScalDiv(mthMat m, double x) { return scaled("mthMatScalDiv", m, 1.0 / x); }

// Compares logical dimensions, so a stored 2 x 3 matrix matches a stored 3 x 2 one whose flag is
// set.
static bool sameCounts(const mthMat& a, const mthMat& b) {
  return mthMatNRows(a) == mthMatNRows(b) && mthMatNCols(a) == mthMatNCols(b);
}

// Goes through logical indices, so A, B and S may each use their own storage order. S may be A or
// B itself, because each element is read before the same element is written.
static int combineRef(const char* routine, double alpha, mthMat a, double beta, mthMat b, mthMat* s) {
  if (!sameCounts(a, b) || !sameCounts(a, *s)) {
    CdnReport("%s: matrices have different lengths\n", routine);
    return 0;
  }
  const int nr = mthMatNRows(a), nc = mthMatNCols(a);
  for (int i = 0; i < nr; ++i)
    for (int j = 0; j < nc; ++j)
      mthMatAt(*s, i, j) = alpha * mthMatAt(a, i, j) + beta * mthMatAt(b, i, j);
  return 1;
}

int mthMatAddRef(mthMat a, mthMat b, mthMat* s) { return combineRef("mthMatAddRef", 1.0, a, 1.0, b, s); }

int mthMatSubRef(mthMat a, mthMat b, mthMat* s) { return combineRef("mthMatSubRef", 1.0, a, -1.0, b, s); }

// Allocating counterpart of combineRef. It works on the stored arrays directly, and the result
// takes over the storage order of A.
static mthMat combine(const char* routine, double alpha, mthMat a, double beta, mthMat b) {
  if (!sameCounts(a, b)) {
    CdnReport("%s: matrices have different lengths\n", routine);
    return MTH_MAT_NIL;
  }
  if (!a.values || !b.values) {
    mthReportNilMat(routine);
    return MTH_MAT_NIL;
  }
  mthMat r;
  mthMatAlloc(&r, a.rows, a.cols, 0);
  if (!r.values) {
    mthReportNilMat(routine);
    return MTH_MAT_NIL;
  }
  r.transposed = a.transposed;
  // Equal logical dimensions and equal flags mean equal stored shapes, so partners sit at the same
  // index.
  if (a.transposed == b.transposed) {
    const size_t count = storedCount(a);
    for (size_t i = 0; i < count; ++i)
      r.values[i] = alpha * a.values[i] + beta * b.values[i];
  } else {
    // With different flags the partner of stored (i, j) in A is stored (j, i) in B. For A stored 2
    // x 3 and B stored 3 x 2, index 0 * 3 + 1 = 1 in A pairs with 1 * 2 + 0 = 2 in B.
    for (int i = 0; i < a.rows; ++i)
      for (int j = 0; j < a.cols; ++j)
        r.values[static_cast<size_t>(i) * a.cols + j] = alpha * a.values[static_cast<size_t>(i) * a.cols + j] +
                                                        beta * b.values[static_cast<size_t>(j) * b.cols + i];
  }
  return r;
}

mthMat mthMatAdd(mthMat a, mthMat b) { return combine("mthMatAdd", 1.0, a, 1.0, b); }

mthMat mthMatSub(mthMat a, mthMat b) { return combine("mthMatSub", 1.0, a, -1.0, b); }

mthMat mthMatComb(double alpha, mthMat a, double beta, mthMat b) { return combine("mthMatComb", alpha, a, beta, b); }

// P must already have the right logical size and must not share storage with A or B, since dgemm
// writes it while still reading them. Returns 1 on success and 0 after a report.
int mthMatMultRef(mthMat a, mthMat b, mthMat* p) {
  if (mthMatNCols(a) != mthMatNRows(b)) {
    CdnReport("%s: matrices have incompatible dimensions for multiplication\n", "mthMatMultRef");
    return 0;
  }
  if (!a.values || !b.values) {
    mthReportNilMat("mthMatMultRef");
    return 0;
  }
  if (mthMatNRows(*p) != mthMatNRows(a) || mthMatNCols(*p) != mthMatNCols(b)) {
    CdnReport("mthMatMultRef: result is of dimensions %dx%d instead of %dx%d\n", mthMatNRows(*p), mthMatNCols(*p),
              mthMatNRows(a), mthMatNCols(b));
    return 0;
  }
  if (!p->values) {
    mthReportNilMat("mthMatMultRef");
    return 0;
  }
  // With a zero beta dgemm ignores what P held before, so its old contents do not matter.
  const double one = 1.0, zero = 0.0;
  const int k = mthMatNCols(a);
  if (!p->transposed) {
    // Row-order P: compute P^T = B^T A^T in column order.
    const char* tb = b.transposed ? "T" : "N";
    const char* ta = a.transposed ? "T" : "N";
    const int m = mthMatNCols(b), n = mthMatNRows(a);
    // For A of 2 x 3 and B of 3 x 4 this computes a 4 x 2 product with leading dimension 4, which
    // in memory is the 2 x 4 matrix P row by row.
    dgemm_(tb, ta, &m, &n, &k, &one, b.values, &b.cols, a.values, &a.cols, &zero, p->values, &p->cols, 1, 1);
  } else {
    // Column-order P: compute P = A B directly.
    const char* ta = a.transposed ? "N" : "T";
    const char* tb = b.transposed ? "N" : "T";
    const int m = mthMatNRows(a), n = mthMatNCols(b);
    dgemm_(ta, tb, &m, &n, &k, &one, a.values, &a.cols, b.values, &b.cols, &zero, p->values, &p->cols, 1, 1);
  }
  return 1;
}

// The size of P comes from the outer dimensions alone; a mismatch of the inner ones is found by
// mthMatMultRef, after which P is freed again.
mthMat mthMatMult(mthMat a, mthMat b) {
  mthMat p = mthMatAllocZero(mthMatNRows(a), mthMatNCols(b));
  if (!p.values) {
    mthReportNilMat("mthMatMult");
    return MTH_MAT_NIL;
  }
  if (!mthMatMultRef(a, b, &p)) mthMatFree(&p);
  return p;
}

// Computes y = M x, or y = M^T x when transposeLogical is set. The callers have checked the
// dimensions, and y must not overlap x.
static void gemv(const mthMat& m, bool transposeLogical, const double* x, double* y) {
  // The column-major view is M when the flag is set and M^T otherwise.
  const bool viewIsM = m.transposed != 0;
  // The view is used as it stands when it already is the wanted matrix. A 2 x 3 matrix with the
  // flag clear is seen as 3 x 2, so M x takes "T" and turns three values into two, while M^T x
  // takes "N".
  const char* option = (viewIsM != transposeLogical) ? "N" : "T";
  const double one = 1.0, zero = 0.0;
  const int inc = 1;
  dgemv_(option, &m.cols, &m.rows, &one, m.values, &m.cols, x, &inc, &zero, y, &inc, 1);
}

int mthMatVectMultRef(mthMat m, mthVect v, mthVect* r) {
  if (mthMatNCols(m) != v.dimension) {
    CdnReport("mthMatVectMultRef: incompatible dimensions, ncols(M)=%d != dim(v)=%d\n", mthMatNCols(m), v.dimension);
    return 0;
  }
  if (mthMatNRows(m) != r->dimension) {
    CdnReport("mthMatVectMultRef: incompatible dimensions, nrows(M)=%d != dim(result)=%d\n", mthMatNRows(m),
              r->dimension);
    return 0;
  }
  gemv(m, false, v.values, r->values);
  return 1;
}

mthVect mthMatVectMult(mthMat m, mthVect v) {
  // The array may start uncleared, because gemv passes a zero beta and y is then written without
  // being read.
  mthVect r = mthVectorAlloc(mthMatNRows(m), 0);
  if (!r.values) {
    mthReportNilVect("mthMatVectMult");
    return MTH_VECT_NIL;
  }
  if (!mthMatVectMultRef(m, v, &r)) mthVectorFree(&r);
  return r;
}

// The row vector v M has the same elements as M^T v, which is what gemv computes here.
int mthVectMatMultRef(mthVect v, mthMat m, mthVect* r) {
  if (mthMatNRows(m) != v.dimension || mthMatNCols(m) != r->dimension) {
    CdnReport("mthVectMatMultRef: incompatible dimensions, nrows(M)=%d, dim(v)=%d, ncols(M)=%d, dim(result)=%d\n",
              mthMatNRows(m), v.dimension, mthMatNCols(m), r->dimension);
    return 0;
  }
  gemv(m, true, v.values, r->values);
  return 1;
}

mthVect mthVectMatMult(mthVect v, mthMat m) {
  mthVect r = mthVectorAlloc(mthMatNCols(m), 0);
  if (!r.values) {
    mthReportNilVect("mthVectMatMult");
    return MTH_VECT_NIL;
  }
  if (!mthVectMatMultRef(v, m, &r)) mthVectorFree(&r);
  return r;
}

// S is symmetric, so its flag does not matter and is not checked. A negative alpha is allowed;
// mthSolveAxEqualsZeroNormalized passes -1.
int mthAlphaMtMRef(mthMat m, double alpha, mthMat* s) {
  if (!m.values) {
    mthReportNilMat("mthAlphaMtMRef");
    return 0;
  }
  const int n = mthMatNCols(m), k = mthMatNRows(m);
  if (mthMatNRows(*s) != n || mthMatNCols(*s) != n || !s->values) {
    CdnReport("mthAlphaMtMRef: result is of dimensions %dx%d instead of %dx%d\n", mthMatNRows(*s), mthMatNCols(*s), n,
              n);
    return 0;
  }
  // S is cleared before M is read, so the two must not share storage.
  std::memset(s->values, 0, static_cast<size_t>(n) * n * sizeof(double));
  const double zero = 0.0;
  dsyrk_("U", m.transposed ? "T" : "N", &n, &k, &alpha, m.values, &m.cols, &zero, s->values, &n, 1, 1);
  // The upper triangle in column order is (i <= j) at i + j n; mirror it.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i)
      s->values[j + static_cast<size_t>(i) * n] = s->values[i + static_cast<size_t>(j) * n];
  return 1;
}

mthMat mthAlphaMtM(mthMat m, double alpha) {
  const int n = mthMatNCols(m);
  mthMat s = mthMatAllocZero(n, n);
  if (!s.values) {
    mthReportNilMat("mthAlphaMtM");
    return MTH_MAT_NIL;
  }
  // A nil M is detected only inside mthAlphaMtMRef, so S has to be freed here when that call
  // fails.
  if (!mthAlphaMtMRef(m, alpha, &s)) mthMatFree(&s);
  return s;
}

}  // namespace geometry
}  // namespace zp
