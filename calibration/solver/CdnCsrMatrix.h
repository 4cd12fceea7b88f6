// Sparse matrix in one-based compressed-row form whose arrays are shared
// between copies (assignment shares; the counter is a plain integer, so
// copies must stay on one thread). Matrices built by the operations below
// list their columns in ascending order within each row.
#pragma once

#include "calibration/solver/CdnDVector.h"
#include "calibration/solver/SparseBlas.h"
#include "geometry/matrix/mthMatrix.h"

#include <algorithm>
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
  // a^T (y - f), y empty reading as zero, each entry's difference rounded
  // once: the bits of MultiplyTransposedVector over a stored y - f,
  // without that vector.
  static CdnDVector MultiplyTransposedDifference(const CdnCsrMatrix& a, const CdnDVector& y, const CdnDVector& f,
                                                 double* squaredNorm = nullptr);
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

  // Keeps each row's column list in two segments, the entries before the
  // first column >= `splitColumn` (one-based, as the columns) and the rest,
  // every distinct segment stored once and read by all rows that hold it
  // (an observation's two rows, the rows of one camera): the columns array
  // shrinks to a fraction, the values and row pointers stay. Rows must be
  // sorted and the arrays have a single owner. Afterwards only
  // MultiplyTransposedVector, NormalUpperSpectralRadius, SquaredNorm,
  // ColumnAt, SameRowColumns and the block solver's Jacobian path read the
  // matrix; the other operations need plain rows. Answers whether the
  // matrix is segmented (false: it stays plain).
  bool SegmentColumns(int splitColumn);
  bool Segmented() const { return m_split != nullptr; }
  int SplitColumn() const { return m_splitColumn; }
  // Per row of a segmented matrix (null when plain): the zero-based
  // position of its first entry at or past the split column, and the
  // offsets that give entry q's column as Columns()[q + shift], the head
  // shift for q before the split, the tail shift from it on.
  const std::int32_t* Splits() const { return m_split; }
  const std::int32_t* HeadShifts() const { return m_headShift; }
  const std::int32_t* TailShifts() const { return m_tailShift; }
  // The column of entry q (zero-based position) of row r, plain or not.
  std::int32_t ColumnAt(int r, std::int64_t q) const {
    if (!m_split) return m_columns[q];
    return m_columns[q + (q < m_split[r] ? m_headShift[r] : m_tailShift[r])];
  }
  // Whether rows r and r2 hold the same columns.
  bool SameRowColumns(int r, int r2) const {
    const int base = m_rowPointers[0];
    const int b1 = m_rowPointers[r] - base, e1 = m_rowPointers[r + 1] - base;
    const int b2 = m_rowPointers[r2] - base, e2 = m_rowPointers[r2 + 1] - base;
    if (e1 - b1 != e2 - b2) return false;
    if (!m_split) return std::equal(m_columns + b1, m_columns + e1, m_columns + b2);
    const int s1 = m_split[r], s2 = m_split[r2];
    if (s1 - b1 != s2 - b2) return false;
    // Equal segments are stored once: the same segment starts at the same place.
    return (s1 == b1 || b1 + m_headShift[r] == b2 + m_headShift[r2]) &&
           (e1 == s1 || s1 + m_tailShift[r] == s2 + m_tailShift[r2]);
  }

  CsrView View() const { return {m_rows, m_columnCount, m_values, m_columns, m_rowPointers}; }
  int Rows() const { return m_rows; }
  int Cols() const { return m_columnCount; }
  int NonZeros() const { return m_nonzeros; }
  // Entries of the columns array: NonZeros(), fewer once segmented.
  int StoredColumns() const { return m_split ? m_storedColumns : m_nonzeros; }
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
  // Segmented rows (SegmentColumns): null for plain ones.
  std::int32_t* m_split = nullptr;
  std::int32_t* m_headShift = nullptr;
  std::int32_t* m_tailShift = nullptr;
  std::int32_t m_splitColumn = 0;
  std::int32_t m_storedColumns = 0;
  std::int32_t m_rows = 0;
  std::int32_t m_columnCount = 0;
  std::int32_t m_nonzeros = 0;
};

}  // namespace calibration
}  // namespace zp
