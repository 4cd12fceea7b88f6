// dgesvd sees the values of A (leading dimension stored cols) as A itself when
// the flag is set and as A^T when it is clear. Its left vectors are therefore
// A's U in the first case and A's V in the second; the records are paired
// with the two sides of dgesvd accordingly.
#include "framework/CdnReport.h"
#include "geometry/matrix/mthLapack.h"
#include "geometry/matrix/mthSolvers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace geometry {

namespace {

struct Side {
  const char* name;     // "U" or "V"
  const char* jobName;  // "jobU" or "jobV"
  int job;
  mthMat* record;
  int rows;  // logical row count of the record (m for U, n for V)
};

// Checks the job and the record of one side, allocating the record when it
// has no values; returns false after printing the refusal.
bool prepare(Side& side, int k, char* option) {
  int cols = 0;
  switch (side.job) {
    case MTH_SVD_NONE: *option = 'N'; return true;
    case MTH_SVD_SINGULAR:
      *option = 'S';
      cols = k;
      break;
    case MTH_SVD_ALL:
      *option = 'A';
      cols = side.rows;
      break;
    default:
      CdnReport("mthSVD: %s must be one of MTH_SVD_NONE MTH_SVD_SINGULAR MTH_SVD_ALL\n", side.jobName);
      return false;
  }
  if (!side.record) {
    CdnReport("mthSVD: %s is NULL\n", side.name);
    return false;
  }
  if (!side.record->values) {
    mthMatAlloc(side.record, side.rows, cols, 0);
    if (!side.record->values) {
      mthReportNilMat("mthSVD");
      return false;
    }
  } else if (mthMatNRows(*side.record) != side.rows || mthMatNCols(*side.record) != cols) {
    CdnReport("mthSVD: *%s is of dimensions %dx%d instead of %dx%d\n", side.name, mthMatNRows(*side.record),
              mthMatNCols(*side.record), side.rows, cols);
    return false;
  }
  return true;
}

// Sets the storage order of a record without changing its logical counts.
void setOrder(mthMat* m, int transposed) {
  if (m->transposed == transposed) return;
  std::swap(m->rows, m->cols);
  m->transposed = transposed;
}

}  // namespace

int mthSVD(int jobU, int jobV, mthMat a, mthVect* s, mthMat* u, mthMat* v) {
  const int m = mthMatNRows(a), n = mthMatNCols(a), k = std::min(m, n);
  if (!a.values) {
    mthReportNilMat("mthSVD");
    return -1;
  }
  if (!s) {
    CdnReport("mthSVD: S is NULL (maybe memory allocation failed)\n");
    return -1;
  }
  if (s->values && s->dimension != k) {
    CdnReport("mthSVD: *S is of length %d instead of %d\n", s->dimension, k);
    return -1;
  }
  if (!mthAllFinite(a.values, static_cast<size_t>(a.rows) * a.cols)) {
    CdnReport("mthSVD: matrix has non-finite entries\n");
    return -1;
  }
  Side sideU{"U", "jobU", jobU, u, m};
  Side sideV{"V", "jobV", jobV, v, n};
  Side& left = a.transposed ? sideU : sideV;
  Side& right = a.transposed ? sideV : sideU;
  char leftOption[2] = {0, 0}, rightOption[2] = {0, 0};
  if (!prepare(left, k, leftOption) || !prepare(right, k, rightOption)) return -1;

  const size_t count = static_cast<size_t>(a.rows) * a.cols;
  double* copy = static_cast<double*>(std::malloc(count * sizeof(double)));
  if (!copy) {
    CdnReport("mthSVD: a is NULL (maybe memory allocation failed)\n");
    return -1;
  }
  std::memcpy(copy, a.values, count * sizeof(double));
  const bool newS = !s->values;
  if (newS) {
    *s = mthVectorAlloc(k, 0);
    if (!s->values) {
      std::free(copy);
      CdnReport("mthSVD: S is NULL (maybe memory allocation failed)\n");
      return -1;
    }
  }

  const int rowsM = a.cols, colsN = a.rows;
  double dummy = 0.0;
  double *leftArray = &dummy, *rightArray = &dummy;
  int ldLeft = 1, ldRight = 1;
  if (leftOption[0] != 'N') {
    setOrder(left.record, 1);
    leftArray = left.record->values;
    ldLeft = rowsM;
  }
  if (rightOption[0] != 'N') {
    setOrder(right.record, 0);
    rightArray = right.record->values;
    ldRight = rightOption[0] == 'S' ? k : colsN;
  }

  int info = 0, lwork = -1;
  double query = 0.0;
  dgesvd_(leftOption, rightOption, &rowsM, &colsN, copy, &rowsM, s->values, leftArray, &ldLeft, rightArray, &ldRight,
          &query, &lwork, &info, 1, 1);
  lwork = mthLapackWorkSize(query, std::max(3 * k + std::max(rowsM, colsN), 5 * k));
  double* work = static_cast<double*>(std::malloc(static_cast<size_t>(lwork) * sizeof(double)));
  if (!work) {
    std::free(copy);
    if (newS) mthVectorFree(s);
    CdnReport("mthSVD: work is NULL (maybe memory allocation failed)\n");
    return -1;
  }
  dgesvd_(leftOption, rightOption, &rowsM, &colsN, copy, &rowsM, s->values, leftArray, &ldLeft, rightArray, &ldRight,
          work, &lwork, &info, 1, 1);
  std::free(copy);
  std::free(work);
  if (info != 0) {
    CdnReport("mthSVD: LAPACK routine DGESVD returned error IERR=%d\n", info);
    return -1;
  }
  return 0;
}

}  // namespace geometry
}  // namespace zp
