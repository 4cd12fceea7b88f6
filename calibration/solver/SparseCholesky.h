// Sparse direct solver stand-in for the vendor's symmetric positive-definite
// solver: factorises and solves S x = b for S given by its upper triangle
// (one-based CSR, diagonal first in every row) over CHOLMOD. The ordering
// and symbolic analysis are done once and reused while the pattern stays
// the same; every solve is followed by at most two steps of iterative
// refinement.
#pragma once

#include "calibration/solver/CdnCsrMatrix.h"

#include <memory>

namespace zp {
inline namespace calibration {

class SparseCholesky {
public:
  SparseCholesky();
  ~SparseCholesky();
  SparseCholesky(const SparseCholesky&) = delete;
  SparseCholesky& operator=(const SparseCholesky&) = delete;

  // Solves upper * x = b (x and b of the matrix order). Returns 0, or 1 when
  // the matrix is not positive definite or a step of the solver fails; x is
  // then all zero.
  int Solve(const CdnCsrMatrix& upper, const double* b, double* x);
  // Only the numerical factorisation (the benchmark's floor); 0 or 1.
  int FactorOnly(const CdnCsrMatrix& upper);
  // Drops the analysis (the next solve analyses again).
  void Reset();

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace calibration
}  // namespace zp
