/*
 * Solves the symmetric eigenproblem A v = lambda v with LAPACK's dsyev and the generalised one A v
 * = lambda B v with dgegv. Both routines check sizes, allocate the output arrays that are still
 * null, call LAPACK once for the workspace size and again for the result, and then set the
 * dimensions of the records they filled in. They return 0 on success and -1 on failure. A failure
 * gives back the arrays allocated by that call, while after success they stay with the caller.
 */
#include "framework/CdnReport.h"
#include "geometry/matrix/mthLapack.h"
#include "geometry/matrix/mthSolvers.h"

#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <vector>

namespace zp {
inline namespace geometry {

namespace {

// Allocates `count` doubles into *values when it is null; remembers what it
// allocated so that a failure can give it back.
struct OwnedOutputs {
  // Holds the addresses of the pointer fields rather than the arrays, so that release() can also
  // null the field in the caller's record.
  std::vector<double**> owned;
  bool ensure(double** values, size_t count) {
    // An array supplied by the caller is not recorded, so release() leaves it alone.
    if (*values) return true;
    *values = static_cast<double*>(std::malloc(count * sizeof(double)));
    if (!*values) return false;
    owned.push_back(values);
    return true;
  }
  // There is no destructor: failure paths must call this themselves, and simply leaving scope
  // keeps the arrays for the caller.
  void release() {
    for (double** p : owned) {
      std::free(*p);
      *p = nullptr;
    }
    owned.clear();
  }
};

}  // namespace

// With v null only the eigenvalues are computed. They come out in ascending order, and eigenvector
// k fills the n values of v that start at index k n. The flag of v is left as it was, so with it
// clear the eigenvectors are the logical rows.
int mthEigenSymmetric(mthMat a, mthVect* w, mthMat* v) {
  const int n = mthMatNRows(a);
  if (n != mthMatNCols(a) || !a.values) {
    CdnReport("mthEigenSymmetric: Input matrix should be symmetric!\n");
    return -1;
  }
  const size_t nn = static_cast<size_t>(n) * n;
  if ((w->values && w->dimension < n) || (v && v->values && static_cast<size_t>(v->rows) * v->cols < nn)) {
    CdnReport("mthEigenSymmetric: output is smaller than %dx%d\n", n, n);
    return -1;
  }
  // Noted before ensure() runs, because afterwards a new array can no longer be told from a
  // supplied one.
  const bool newW = !w->values;
  const bool newV = v && !v->values;
  OwnedOutputs outputs;
  std::vector<double> privateCopy;
  double* matrix = nullptr;
  bool ok = outputs.ensure(&w->values, static_cast<size_t>(n));
  if (ok && v) {
    ok = outputs.ensure(&v->values, nn);
    // dsyev overwrites its input matrix with the eigenvectors, so the output array doubles as the
    // working copy. Without v the input is destroyed all the same, hence the private copy.
    matrix = v->values;
  } else if (ok) {
    try {
      privateCopy.resize(nn);
      matrix = privateCopy.data();
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) {
    outputs.release();
    CdnReport("mthEigenSymmetric: Memory allocation error\n");
    return -1;
  }
  // The flag of A is not consulted, since a symmetric matrix reads the same in both orders. dsyev
  // looks at one triangle only, so an asymmetric A goes unnoticed.
  std::memcpy(matrix, a.values, nn * sizeof(double));
  const char* job = v ? "V" : "N";
  int info = 0, lwork = -1;
  double query = 0.0;
  // With lwork = -1 dsyev only stores its preferred workspace size in query. The floor of 3n
  // covers its minimum of 3n - 1, for example 12 against 11 for n = 4.
  dsyev_(job, "U", &n, matrix, &n, w->values, &query, &lwork, &info, 1, 1);
  lwork = mthLapackWorkSize(query, 3 * n);
  double* work = static_cast<double*>(std::malloc(static_cast<size_t>(lwork) * sizeof(double)));
  if (!work) {
    outputs.release();
    CdnReport("mthEigenSymmetric: Memory allocation error\n");
    return -1;
  }
  dsyev_(job, "U", &n, matrix, &n, w->values, work, &lwork, &info, 1, 1);
  std::free(work);
  if (info < 0) {
    CdnReport("mthEigenSymmetric: argument %d incorrect in dsyev_n", -info);
  } else if (info > 0) {
    CdnReport(
        "mthEigenSymmetric: the algorithm failed to converge; %d off-diagonal elements of an intermediate "
        "tridiagonal form did not converge to zero.\n",
        info);
  }
  if (info != 0) {
    outputs.release();
    return -1;
  }
  if (newW) w->dimension = n;
  if (newV) {
    v->rows = n;
    v->cols = n;
  }
  return 0;
}

// Outputs that are not wanted may be null. Eigenvalue j has real part alphaR[j] / beta[j] and
// imaginary part alphaI[j] / beta[j]; the division is left to the caller because beta[j] can be
// zero.
int mthEigenGeneralized(mthMat a, mthMat b, mthVect* alphaR, mthVect* alphaI, mthVect* beta, mthMat* vl, mthMat* vr) {
  const int n = mthMatNRows(a);
  if (n != mthMatNCols(a) || !a.values) {
    CdnReport("mthEigenGeneralized: Input matrix A should be square!\n");
    return -1;
  }
  if (mthMatNRows(b) != mthMatNCols(b) || !b.values) {
    CdnReport("mthEigenGeneralized: Input matrix B should be square!\n");
    return -1;
  }
  // A larger B is accepted, and only its leading n x n block takes part.
  if (mthMatNRows(b) < n) {
    CdnReport("mthEigenGeneralized: Input matrix B is smaller than A!\n");
    return -1;
  }
  const size_t nn = static_cast<size_t>(n) * n;
  for (const mthVect* out : {alphaR, alphaI, beta})
    if (out && out->values && out->dimension < n) {
      CdnReport("mthEigenGeneralized: output vector of length %d instead of %d\n", out->dimension, n);
      return -1;
    }
  for (const mthMat* out : {vl, vr})
    if (out && out->values && static_cast<size_t>(out->rows) * out->cols < nn) {
      CdnReport("mthEigenGeneralized: output matrix smaller than %dx%d\n", n, n);
      return -1;
    }

  const bool newVect[3] = {alphaR && !alphaR->values, alphaI && !alphaI->values, beta && !beta->values};
  const bool newMat[2] = {vl && !vl->values, vr && !vr->values};
  OwnedOutputs outputs;
  // dgegv writes the three eigenvalue arrays whether or not the caller wants them, so each has a
  // private fallback.
  std::vector<double> ca, cb, privateAR, privateAI, privateBeta, privateVL, privateVR;
  try {
    ca.resize(nn);
    cb.resize(nn);
    privateAR.resize(static_cast<size_t>(n));
    privateAI.resize(static_cast<size_t>(n));
    privateBeta.resize(static_cast<size_t>(n));
    if (!vl) privateVL.resize(nn);
    if (!vr) privateVR.resize(nn);
  } catch (const std::bad_alloc&) {
    CdnReport("mthEigenGeneralized: Memory allocation error\n");
    return -1;
  }
  bool ok = true;
  double *outAR = privateAR.data(), *outAI = privateAI.data(), *outBeta = privateBeta.data();
  if (alphaR) {
    ok = ok && outputs.ensure(&alphaR->values, static_cast<size_t>(n));
    outAR = alphaR->values;
  }
  if (alphaI) {
    ok = ok && outputs.ensure(&alphaI->values, static_cast<size_t>(n));
    outAI = alphaI->values;
  }
  if (beta) {
    ok = ok && outputs.ensure(&beta->values, static_cast<size_t>(n));
    outBeta = beta->values;
  }
  if (vl) ok = ok && outputs.ensure(&vl->values, nn);
  if (vr) ok = ok && outputs.ensure(&vr->values, nn);
  if (!ok) {
    outputs.release();
    CdnReport("mthEigenGeneralized: Memory allocation error\n");
    return -1;
  }
  double* outVL = vl ? vl->values : privateVL.data();
  double* outVR = vr ? vr->values : privateVR.data();
  // dgegv destroys both inputs and expects column order. Reading by logical index copes with
  // either flag: element (1, 2) of a 3 x 3 matrix lands at 1 + 2 * 3 = 7.
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      ca[i + static_cast<size_t>(j) * n] = mthMatAt(a, i, j);
      cb[i + static_cast<size_t>(j) * n] = mthMatAt(b, i, j);
    }
  const char* jobL = vl ? "V" : "N";
  const char* jobR = vr ? "V" : "N";
  int info = 0, lwork = -1;
  double query = 0.0;
  dgegv_(jobL, jobR, &n, ca.data(), &n, cb.data(), &n, outAR, outAI, outBeta, outVL, &n, outVR, &n, &query, &lwork,
         &info, 1, 1);
  lwork = mthLapackWorkSize(query, 8 * n);
  double* work = static_cast<double*>(std::malloc(static_cast<size_t>(lwork) * sizeof(double)));
  if (!work) {
    outputs.release();
    CdnReport("mthEigenGeneralized: Memory allocation error\n");
    return -1;
  }
  dgegv_(jobL, jobR, &n, ca.data(), &n, cb.data(), &n, outAR, outAI, outBeta, outVL, &n, outVR, &n, work, &lwork, &info,
         1, 1);
  std::free(work);
  if (info < 0)
    CdnReport("mthEigenGeneralized: argument %d incorrect in dgegv_\n", -info);
  else if (info > 0)
    CdnReport("mthEigenGeneralized: the algorithm failed to converge: %d.\n", info);
  if (info != 0) {
    outputs.release();
    return -1;
  }
  mthVect* vects[3] = {alphaR, alphaI, beta};
  for (int i = 0; i < 3; ++i)
    if (newVect[i]) vects[i]->dimension = n;
  mthMat* mats[2] = {vl, vr};
  for (int i = 0; i < 2; ++i)
    if (mats[i]) {
      if (newMat[i]) {
        mats[i]->rows = n;
        mats[i]->cols = n;
      }
      mats[i]->transposed = mats[i]->transposed ? 0 : 1;
    }
  return 0;
}

}  // namespace geometry
}  // namespace zp
