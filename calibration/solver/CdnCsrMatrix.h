// Sparse matrix in one-based compressed-row form whose arrays are shared
// between copies (assignment shares; the counter is a plain integer, so
// copies must stay on one thread). Matrices built by the operations below
// list their columns in ascending order within each row.
#pragma once

#include "calibration/solver/CdnDVector.h"
#include "calibration/solver/SparseBlas.h"
#include "geometry/matrix/mthMatrix.h"

#include <cstdint>

namespace zp {
inline namespace calibration {

class CdnCsrMatrix {
public:
  CdnCsrMatrix() = default;
  // Copies the arrays when `copy` is set, otherwise adopts them (they must
  // come from new[]); one-based unless converted later with ToOneBased.
  CdnCsrMatrix(double* values, std::int32_t* columns, std::int32_t* rowPointers, int nonzeros, int rows,
               int columnCount, bool copy);
  CdnCsrMatrix(const CdnCsrMatrix& other);
  CdnCsrMatrix& operator=(const CdnCsrMatrix& other);
  ~CdnCsrMatrix();

  // New uninitialised arrays (rows + 1 row pointers); the old ones are let go.
  void Allocate(int rows, int nonzeros);
  void ToOneBased();

  CdnCsrMatrix Transpose() const;
  static CdnCsrMatrix Multiply(const CdnCsrMatrix& a, const CdnCsrMatrix& b);
  // a := a - b (a must have a single owner).
  static void Subtract(CdnCsrMatrix& a, const CdnCsrMatrix& b);
  static CdnDVector MultiplyVector(const CdnCsrMatrix& a, const CdnDVector& x);
  // With `squaredNorm`, the sum of a's squared entries is taken in the same
  // pass (long matrices: row chunk by row chunk, as the product), the same
  // for every thread count; it may differ from SquaredNorm in the last bits.
  static CdnDVector MultiplyTransposedVector(const CdnCsrMatrix& a, const CdnDVector& x, double* squaredNorm = nullptr);
  // Entries on and right of the diagonal, row by row in source order.
  CdnCsrMatrix UpperTriangle() const;
  // The upper triangle of J^T J for a Jacobian with sorted rows, built
  // straight from J's pattern (the same pattern and values as
  // Multiply(J.Transpose(), J).UpperTriangle(), without the full product).
  static CdnCsrMatrix NormalPattern(const CdnCsrMatrix& jacobian);
  // Recomputes the values of `normal`, which holds the upper-triangle
  // pattern of J^T J, from `jacobian` (sorted rows).
  static void UpdateNormalValues(CdnCsrMatrix& normal, const CdnCsrMatrix& jacobian);
  // Dense copy (caller frees with mthMatFree).
  mthMat ToDense() const;
  // Power-iteration estimate of the largest eigenvalue magnitude.
  static double SpectralRadius(const CdnCsrMatrix& a, int steps);
  // The same estimate for the upper triangle of J^T J (as NormalPattern
  // stores it), computed from J (sorted rows) without forming the product.
  static double NormalUpperSpectralRadius(const CdnCsrMatrix& jacobian, int steps);
  // Sum of the squared entries (the trace of J^T J for a Jacobian): an
  // upper bound of both estimates above, which answer |A v| for a unit v
  // and A the upper triangle of J^T J. Summed in fixed chunks of entries.
  static double SquaredNorm(const CdnCsrMatrix& a);

  CsrView View() const { return {m_rows, m_columnCount, m_values, m_columns, m_rowPointers}; }
  int Rows() const { return m_rows; }
  int Cols() const { return m_columnCount; }
  int NonZeros() const { return m_nonzeros; }
  double* Values() const { return m_values; }
  std::int32_t* Columns() const { return m_columns; }
  std::int32_t* RowPointers() const { return m_rowPointers; }
  int ShareCount() const { return m_count ? *m_count : 0; }
  void SetColumnCount(int columns) { m_columnCount = columns; }

private:
  void release();
  std::int32_t* m_count = nullptr;
  double* m_values = nullptr;
  std::int32_t* m_columns = nullptr;
  std::int32_t* m_rowPointers = nullptr;
  std::int32_t m_rows = 0;
  std::int32_t m_columnCount = 0;
  std::int32_t m_nonzeros = 0;
};

}  // namespace calibration
}  // namespace zp
