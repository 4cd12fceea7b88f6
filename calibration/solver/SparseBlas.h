// Sparse BLAS stand-in: the compressed-row routines the solver needs from a
// vendor sparse BLAS (product, sum, matrix-vector products), on one-based
// CSR arrays. Results keep every computed entry (also exact zeros), so a
// result's pattern depends only on its operands' patterns, and list their
// columns in ascending order within each row. Sums are formed in a fixed
// order, so results do not depend on the thread count.
#pragma once

namespace zp {
inline namespace calibration {

// Read-only view of a one-based CSR matrix.
struct CsrView {
  int rows = 0;
  int cols = 0;
  const double* values = nullptr;
  const int* columns = nullptr;      // one-based
  const int* rowPointers = nullptr;  // rows + 1, one-based
};

// Row pointers (rows(A) + 1, one-based) of A * B.
void CsrMultiplyPattern(const CsrView& a, const CsrView& b, int* rowPointers);
// Columns and values of A * B into arrays sized by CsrMultiplyPattern.
void CsrMultiplyValues(const CsrView& a, const CsrView& b, const int* rowPointers, int* columns, double* values);

// Values of A * B into a pattern computed before for operands with the same
// patterns (columns sorted); no searching or sorting.
void CsrMultiplyNumeric(const CsrView& a, const CsrView& b, const int* rowPointers, const int* columns, double* values);

// Row pointers of A + beta B (same shape).
void CsrAddPattern(const CsrView& a, const CsrView& b, int* rowPointers);
void CsrAddValues(const CsrView& a, double beta, const CsrView& b, const int* rowPointers, int* columns,
                  double* values);

// y = A x (y has rows(A) entries) or, transposed, y = A^T x (cols(A)).
void CsrMultiplyVector(const CsrView& a, const double* x, double* y);
void CsrMultiplyTransposedVector(const CsrView& a, const double* x, double* y);

}  // namespace calibration
}  // namespace zp
