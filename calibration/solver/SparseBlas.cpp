/*
 * Multiplies and adds compressed-row matrices and applies them to vectors. Products and sums take
 * two passes: a pattern pass fills the row pointers, the caller sizes its arrays from them, and a
 * values pass fills columns and values. When only the numbers change, the numeric product reuses a
 * finished pattern. Indices are one-based in the arrays and shifted to zero-based inside the
 * loops.
 */
#include "calibration/solver/SparseBlas.h"

#include "calibration/solver/ParallelLoop.h"

#include <algorithm>
#include <vector>

namespace zp {
inline namespace calibration {

void CsrMultiplyPattern(const CsrView& a, const CsrView& b, int* rowPointers) {
  // marker[c] holds the last row that touched column c, so it needs no clearing between rows; -1
  // matches no row.
  std::vector<int> marker(b.cols, -1);
  rowPointers[0] = 1;
  for (int r = 0; r < a.rows; ++r) {
    int count = 0;
    for (int p = a.rowPointers[r] - 1; p < a.rowPointers[r + 1] - 1; ++p) {
      const int k = a.columns[p] - 1;
      for (int q = b.rowPointers[k] - 1; q < b.rowPointers[k + 1] - 1; ++q) {
        const int c = b.columns[q] - 1;
        if (marker[c] != r) {
          marker[c] = r;
          ++count;
        }
      }
    }
    // The last pointer ends up as the entry count plus one: rows with 2 and 3 entries give 1, 3,
    // 6.
    rowPointers[r + 1] = rowPointers[r] + count;
  }
}

void CsrMultiplyValues(const CsrView& a, const CsrView& b, const int* rowPointers, int* columns, double* values) {
  std::vector<int> marker(b.cols, -1);
  std::vector<double> accumulator(b.cols, 0.0);
  for (int r = 0; r < a.rows; ++r) {
    int* rowColumns = columns + rowPointers[r] - 1;
    int count = 0;
    for (int p = a.rowPointers[r] - 1; p < a.rowPointers[r + 1] - 1; ++p) {
      const int k = a.columns[p] - 1;
      const double av = a.values[p];
      for (int q = b.rowPointers[k] - 1; q < b.rowPointers[k + 1] - 1; ++q) {
        const int c = b.columns[q] - 1;
        if (marker[c] != r) {
          marker[c] = r;
          // A column's sum is reset on its first touch in a row, so the cost follows the entries
          // met and not b.cols.
          accumulator[c] = 0.0;
          rowColumns[count++] = c;
        }
        accumulator[c] += av * b.values[q];
      }
    }
    // Columns are gathered zero-based in order of discovery. They must be sorted before the values
    // are copied, and become one-based only after indexing the accumulator.
    std::sort(rowColumns, rowColumns + count);
    double* rowValues = values + rowPointers[r] - 1;
    for (int i = 0; i < count; ++i) {
      rowValues[i] = accumulator[rowColumns[i]];
      rowColumns[i] += 1;
    }
  }
}

void CsrMultiplyNumeric(const CsrView& a, const CsrView& b, const int* rowPointers, const int* columns,
                        double* values) {
  std::vector<double> accumulator(b.cols, 0.0);
  for (int r = 0; r < a.rows; ++r) {
    for (int p = a.rowPointers[r] - 1; p < a.rowPointers[r + 1] - 1; ++p) {
      const int k = a.columns[p] - 1;
      const double av = a.values[p];
      for (int q = b.rowPointers[k] - 1; q < b.rowPointers[k + 1] - 1; ++q)
        accumulator[b.columns[q] - 1] += av * b.values[q];
    }
    for (int i = rowPointers[r] - 1; i < rowPointers[r + 1] - 1; ++i) {
      // Reading a sum also clears it for the next row. The given pattern must therefore cover
      // every column the product touches, or a leftover would leak into a later row.
      double& v = accumulator[columns[i] - 1];
      values[i] = v;
      v = 0.0;
    }
  }
}

namespace {
// Merges two sorted rows; emit(column, valueA, valueB, fromA, fromB).
template <typename Emit> void mergeRow(const CsrView& a, const CsrView& b, int r, Emit emit) {
  int p = a.rowPointers[r] - 1, pe = a.rowPointers[r + 1] - 1;
  int q = b.rowPointers[r] - 1, qe = b.rowPointers[r + 1] - 1;
  while (p < pe || q < qe) {
    // An exhausted row reports the largest int as its column, so the other row's entries keep
    // winning until it ends too.
    const int ca = p < pe ? a.columns[p] : 0x7fffffff;
    const int cb = q < qe ? b.columns[q] : 0x7fffffff;
    if (ca == cb) {
      // Values may be null, as in a pattern-only pass, and then count as 0.0. A column present in
      // both rows is emitted once: {1, 3} and {3, 4} give 1, 3, 4.
      emit(ca, a.values ? a.values[p] : 0.0, b.values ? b.values[q] : 0.0);
      ++p;
      ++q;
    } else if (ca < cb) {
      emit(ca, a.values ? a.values[p] : 0.0, 0.0);
      ++p;
    } else {
      emit(cb, 0.0, b.values ? b.values[q] : 0.0);
      ++q;
    }
  }
}
}  // namespace

void CsrAddPattern(const CsrView& a, const CsrView& b, int* rowPointers) {
  rowPointers[0] = 1;
  for (int r = 0; r < a.rows; ++r) {
    int count = 0;
    mergeRow(a, b, r, [&](int, double, double) { ++count; });
    rowPointers[r + 1] = rowPointers[r] + count;
  }
}

void CsrAddValues(const CsrView& a, double beta, const CsrView& b, const int* rowPointers, int* columns,
                  double* values) {
  for (int r = 0; r < a.rows; ++r) {
    // This follows the same merge as the pattern pass, so i stops exactly where the next row
    // begins.
    int i = rowPointers[r] - 1;
    mergeRow(a, b, r, [&](int c, double va, double vb) {
      columns[i] = c;
      values[i] = va + beta * vb;
      ++i;
    });
  }
}

void CsrMultiplyVector(const CsrView& a, const double* x, double* y) {
  // Rows are independent: one thread per row keeps every sum's order.
  ParallelFor(
      0, a.rows, 2048,
      [&](std::int64_t r) {
        // Each iteration writes only y[r], so no locking is needed; y must not overlap x.
        double sum = 0.0;
        for (int p = a.rowPointers[r] - 1; p < a.rowPointers[r + 1] - 1; ++p)
          sum += a.values[p] * x[a.columns[p] - 1];
        y[r] = sum;
      },
      a.rowPointers[a.rows] > 200000 ? LoopThreads() : 1);
}

void CsrMultiplyTransposedVector(const CsrView& a, const double* x, double* y) {
  // Rows scatter into shared entries of y, so this runs serially and has to start from zero;
  // columns without entries stay 0.
  std::fill(y, y + a.cols, 0.0);
  for (int r = 0; r < a.rows; ++r) {
    const double xr = x[r];
    for (int p = a.rowPointers[r] - 1; p < a.rowPointers[r + 1] - 1; ++p)
      y[a.columns[p] - 1] += a.values[p] * xr;
  }
}

}  // namespace calibration
}  // namespace zp
