/*
 * Creates, wraps, reads and prints vectors of doubles held as a small pair of dimension and
 * pointer. The pair travels by value, so copies share one buffer and just one of them may be
 * released through mthVectorFree. Failures are reported with CdnReport and come back as
 * MTH_VECT_NIL or a null pointer, so callers test values before use.
 */
#include "framework/CdnReport.h"
#include "geometry/matrix/mthMatrix.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace geometry {

void mthReportNilVect(const char* routine) { CdnReport("%s : vector is MTH_VECT_NIL\n", routine); }

// With zero == 0 the elements are uninitialised, so the caller has to fill them before reading.
mthVect mthVectorAlloc(int n, int zero) {
  if (n <= 0) {
    CdnReport("mthVectorAlloc: bad dimension (%d)\n", n);
    return MTH_VECT_NIL;
  }
  mthVect local;
  local.values = static_cast<double*>(zero ? std::calloc(static_cast<size_t>(n), sizeof(double))
                                           : std::malloc(static_cast<size_t>(n) * sizeof(double)));
  if (!local.values) {
    CdnReport("mthVectorAlloc: local.values is NULL (maybe memory allocation failed)\n");
    return MTH_VECT_NIL;
  }
  local.dimension = n;
  return local;
}

mthVect mthVectorAllocZero(int n) { return mthVectorAlloc(n, 1); }

// Clearing the caller's pair makes a second call harmless, but other copies of it still point at
// the released buffer.
void mthVectorFree(mthVect* v) {
  if (!v) return;
  std::free(v->values);
  v->values = nullptr;
  v->dimension = 0;
}

mthVect mthVectFromArray(const double* array, int n) {
  mthVect v = mthVectorAlloc(n, 0);
  if (!v.values) {
    mthReportNilVect("mthVectFromArray");
    return MTH_VECT_NIL;
  }
  std::memcpy(v.values, array, static_cast<size_t>(n) * sizeof(double));
  return v;
}

// Borrows array without copying or checking it. mthVectorFree would hand that pointer to
// std::free, so call it only if array came from malloc or calloc.
mthVect mthVectFromArrayNoCopy(double* array, int n) { return mthVect{n, array}; }

mthVect mthVectFromList(int n, ...) {
  mthVect v = mthVectorAlloc(n, 1);
  if (!v.values) {
    mthReportNilVect("mthVectFromList");
    return MTH_VECT_NIL;
  }
  va_list args;
  va_start(args, n);
  // Every extra argument must be a double: pass 1.0, not 1, since va_arg does not convert an int.
  for (int i = 0; i < n; ++i)
    v.values[i] = va_arg(args, double);
  va_end(args);
  return v;
}

double* mthVectCoeff(mthVect v, int i) {
  if (!v.values) {
    mthReportNilVect("mthVectCoeff");
    return nullptr;
  }
  if (i < 0 || i >= v.dimension) {
    CdnReport("mthVectCoeff: element (%d) out of bound (dimension = %d)\n", i, v.dimension);
    return nullptr;
  }
  return v.values + i;
}

double* mthVectCoeff77(mthVect v, int i) {
  if (!v.values) {
    mthReportNilVect("mthVectCoeff77");
    return nullptr;
  }
  // Indices run from 1 to dimension: with dimension 3, i = 3 yields values + 2.
  if (i < 1 || i > v.dimension) {
    CdnReport("mthVectCoeff77: element (%d) out of bound (dimension = %d)\n", i, v.dimension);
    return nullptr;
  }
  return v.values + (i - 1);
}

void mthVectFprintf(FILE* out, mthVect v) {
  if (v.dimension <= 0) {
    CdnReport("mthVectFprintf: bad dimensions (%d)\n", v.dimension);
    return;
  }
  if (!v.values) {
    mthReportNilVect("mthVectFprintf");
    return;
  }
  std::fprintf(out, "Dimension: %d\n", v.dimension);
  for (int i = 0; i < v.dimension; ++i)
    std::fprintf(out, "%g ", v.values[i]);
  std::fprintf(out, "\n");
}

void mthVectDisplay(mthVect v) { mthVectFprintf(stdout, v); }

}  // namespace geometry
}  // namespace zp
