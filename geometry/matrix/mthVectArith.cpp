// Vector sums, scalings, norms, dot and cross products (mthVectAdd,
// mthVectNorm, mthVectMult, mthVectDot, mthCrossProd).
#include "framework/CdnReport.h"
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthLapack.h"

#include <cstring>

namespace zp {
inline namespace geometry {

// BLAS takes its arguments by address; this is the stride for contiguous vectors.
static const int kOne = 1;

// Computes a + alpha * b into storage the caller has allocated. The result must not share values
// with b, since copying a would overwrite b before daxpy reads it.
static int addOrSub(const char* routine, mthVect a, mthVect b, mthVect* result, double alpha) {
  if (a.dimension != b.dimension || result->dimension != a.dimension) {
    CdnReport("%s: vectors have different lengths\n", routine);
    return 0;
  }
  std::memcpy(result->values, a.values, static_cast<size_t>(a.dimension) * sizeof(double));
  daxpy_(&result->dimension, &alpha, b.values, &kOne, result->values, &kOne);
  return 1;
}

int mthVectAddRef(mthVect a, mthVect b, mthVect* result) { return addOrSub("mthVectAddRef", a, b, result, 1.0); }

int mthVectSubRef(mthVect a, mthVect b, mthVect* result) { return addOrSub("mthVectSubRef", a, b, result, -1.0); }

mthVect mthVectAdd(mthVect a, mthVect b) {
  mthVect r = mthVectorAlloc(a.dimension, 0);
  if (!r.values) {
    mthReportNilVect("mthVectAdd");
    return MTH_VECT_NIL;
  }
  // A length mismatch is detected only here, by mthVectAddRef; freeing r then turns the return
  // value into nil.
  if (!mthVectAddRef(a, b, &r)) mthVectorFree(&r);
  return r;
}

mthVect mthVectSub(mthVect a, mthVect b) {
  if (a.dimension != b.dimension) {
    CdnReport("%s: vectors have different lengths\n", "mthVectSub");
    return MTH_VECT_NIL;
  }
  // The copy of a serves as the accumulator: daxpy adds -1 times b to it in place, leaving both
  // operands unchanged.
  mthVect r = mthVectFromArray(a.values, a.dimension);
  if (!r.values) {
    mthReportNilVect("mthVectSub");
    return MTH_VECT_NIL;
  }
  const double minusOne = -1.0;
  daxpy_(&r.dimension, &minusOne, b.values, &kOne, r.values, &kOne);
  return r;
}

int mthVectScalMultRef(mthVect* v, double x) {
  if (!v || !v->values) {
    mthReportNilVect("mthVectScalMultRef");
    return 0;
  }
  dscal_(&v->dimension, &x, v->values, &kOne);
  return 1;
}

mthVect mthVectScalMult(mthVect v, double x) {
  mthVect r = mthVectFromArray(v.values, v.dimension);
  if (!r.values) {
    mthReportNilVect("mthVectScalMult");
    return MTH_VECT_NIL;
  }
  if (!mthVectScalMultRef(&r, x)) mthVectorFree(&r);
  return r;
}

// Multiplies by the reciprocal, so rounding can differ slightly from a true division. A zero x is
// not refused and yields an infinite factor.
mthVect mthVectScalDiv(mthVect v, double x) { return mthVectScalMult(v, 1.0 / x); }

// dnrm2 scales internally, so large entries do not overflow through their squares.
double mthVectNorm(mthVect v) { return dnrm2_(&v.dimension, v.values, &kOne); }

int mthVectNormalizeRef(mthVect* v) {
  const double norm = mthVectNorm(*v);
  // A vector this short has no usable direction; it is left unchanged and 0 is returned without a
  // message.
  if (norm < 1e-20) return 0;
  return mthVectScalMultRef(v, 1.0 / norm);
}

mthVect mthVectNormalize(mthVect v) {
  mthVect r = mthVectFromArray(v.values, v.dimension);
  if (!r.values) {
    mthReportNilVect("mthVectNormalize");
    return MTH_VECT_NIL;
  }
  if (!mthVectNormalizeRef(&r)) mthVectorFree(&r);
  return r;
}

// Returns 0.0 on failure too, the same value as for equal vectors, so lengths should be known to
// match beforehand.
double mthVectDist(mthVect a, mthVect b) {
  mthVect d = mthVectSub(a, b);
  if (!d.values) {
    mthReportNilVect("mthVectDist");
    return 0.0;
  }
  const double dist = dnrm2_(&d.dimension, d.values, &kOne);
  mthVectorFree(&d);
  return dist;
}

double mthDotProd(mthVect a, mthVect b) {
  if (a.dimension != b.dimension) {
    CdnReport("mthDotProd: vectors have different lengths\n");
    return 0.0;
  }
  return ddot_(&a.dimension, a.values, &kOne, b.values, &kOne);
}

// Writes one signed 2 x 2 minor per index pair, so result must hold n * (n - 1) / 2 values and b
// at least n. It must not share storage with a or b, which are still read after the first write.
int mthCrossProdRef(mthVect a, mthVect b, mthVect* result) {
  const int n = a.dimension;
  if (n < 2) {
    CdnReport("mthCrossProd: bad lengths \n");
    return 0;
  }
  int k = 0;
  for (int i = n - 1; i >= 1; --i)
    for (int j = i - 1; j >= 0; --j) {
      // The sign and the descending pair order reproduce the usual product for n = 3: pair (2,1)
      // has odd distance and gives a1*b2 - a2*b1, pair (2,0) gives a2*b0 - a0*b2, and pair (1,0)
      // gives a0*b1 - a1*b0.
      const double s = ((i - j) % 2 == 0) ? 1.0 : -1.0;
      result->values[k++] = (b.values[j] * a.values[i] - a.values[j] * b.values[i]) * s;
    }
  return 1;
}

mthVect mthCrossProd(mthVect a, mthVect b) {
  if (a.dimension != b.dimension) {
    CdnReport("%s: vectors have different lengths\n", "mthCrossProd");
    return MTH_VECT_NIL;
  }
  if (a.dimension < 2) {
    CdnReport("mthCrossProd: bad lengths \n");
    return MTH_VECT_NIL;
  }
  // One value per pair of coordinates: 1 for length 2, 3 for length 3, 6 for length 4.
  mthVect r = mthVectorAlloc(a.dimension * (a.dimension - 1) / 2, 0);
  if (!r.values) {
    mthReportNilVect("mthCrossProd");
    return MTH_VECT_NIL;
  }
  if (!mthCrossProdRef(a, b, &r)) mthVectorFree(&r);
  return r;
}

// Fills the matrix whose product with x is the cross product of v and x; v = (1,2,3) gives rows 0
// -3 2, 3 0 -1 and -2 1 0. The diagonal is not written, so it must be zero on entry.
int mthCrossProdMatRef(mthVect v, mthMat* a) {
  if (v.dimension != 3) {
    CdnReport("mthCrossProdMatRef: v is of dimensions %d instead of 3\n", v.dimension);
    return 0;
  }
  if (mthMatNRows(*a) != 3 || mthMatNCols(*a) != 3) {
    CdnReport("mthCrossProdMatRef: A is of dimensions %dx%d instead of 3x3\n", mthMatNRows(*a), mthMatNCols(*a));
    return 0;
  }
  const double* w = v.values;
  mthMatAt(*a, 0, 1) = -w[2];
  mthMatAt(*a, 0, 2) = w[1];
  mthMatAt(*a, 1, 0) = w[2];
  mthMatAt(*a, 1, 2) = -w[0];
  mthMatAt(*a, 2, 0) = -w[1];
  mthMatAt(*a, 2, 1) = w[0];
  return 1;
}

mthMat mthCrossProdMat(mthVect v) {
  // Zeroed allocation supplies the diagonal that mthCrossProdMatRef leaves alone.
  mthMat a = mthMatAllocZero(3, 3);
  if (!a.values) {
    mthReportNilMat("mthCrossProdMat");
    return MTH_MAT_NIL;
  }
  if (!mthCrossProdMatRef(v, &a)) mthMatFree(&a);
  return a;
}

}  // namespace geometry
}  // namespace zp
