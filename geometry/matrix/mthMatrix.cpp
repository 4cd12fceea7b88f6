/*
 * Creates, wraps, frees, prints and slices matrix records. Allocation goes through one routine
 * that leaves a nil record on failure, so callers test the values pointer to learn the outcome.
 * Element access and block extraction work on logical indices through mthMatAt, while row and
 * column extraction index the storage directly and copy a contiguous run when the storage order
 * allows it.
 */
#include "geometry/matrix/mthMatrix.h"

#include "framework/CdnReport.h"

#include <cstdlib>
#include <cstring>

namespace zp {
inline namespace geometry {

void mthReportNilMat(const char* routine) { CdnReport("%s : matrix is MTH_MAT_NIL\n", routine); }

// Overwrites *m without freeing what it held, so a record that owns values must be freed first.
// The early reset to nil is what makes every failure path return an empty record.
mthMat* mthMatAlloc(mthMat* m, int rows, int cols, int zero) {
  *m = MTH_MAT_NIL;
  if (rows <= 0 || cols <= 0) {
    CdnReport("mthMatAlloc: bad dimensions %dx%d\n", rows, cols);
    return m;
  }
  // The factors are widened before multiplying, so the product is not computed in int.
  const size_t count = static_cast<size_t>(rows) * static_cast<size_t>(cols);
  double* values =
      static_cast<double*>(zero ? std::calloc(count, sizeof(double)) : std::malloc(count * sizeof(double)));
  if (!values) {
    CdnReport("mthMatAlloc: local.values is NULL (maybe memory allocation failed)\n");
    return m;
  }
  m->rows = rows;
  m->cols = cols;
  m->transposed = 0;
  m->values = values;
  return m;
}

mthMat mthMatAllocZero(int rows, int cols) {
  mthMat m;
  mthMatAlloc(&m, rows, cols, 1);
  return m;
}

// Resetting the record to nil makes a second call on it harmless, but other copies of the record
// keep the dangling pointer. The values go to std::free, so a record wrapped around an array that
// malloc did not supply must not come here.
void mthMatFree(mthMat* m) {
  if (!m) return;
  std::free(m->values);
  *m = MTH_MAT_NIL;
}

// The array must hold rows * cols doubles. Both counts describe the stored layout: with flag 1,
// rows = 2 and cols = 3 give a logical 3 x 2 matrix.
static mthMat copyArray(const char* routine, const double* array, int rows, int cols, int flag) {
  mthMat m;
  mthMatAlloc(&m, rows, cols, 0);
  if (!m.values) {
    mthReportNilMat(routine);
    return MTH_MAT_NIL;
  }
  std::memcpy(m.values, array, static_cast<size_t>(rows) * static_cast<size_t>(cols) * sizeof(double));
  m.transposed = flag;
  return m;
}

mthMat mthMatFromCArray(const double* array, int rows, int cols) {
  return copyArray("mthMatFromCArray", array, rows, cols, 0);
}

mthMat mthMatFromFArray(const double* array, int rows, int cols) {
  return copyArray("mthMatFromFArray", array, rows, cols, 1);
}

// The record borrows the array, which must outlive it, and writes through the matrix change the
// array. Values previously held by *m are not freed.
void mthMatFromCArrayNoCopy(mthMat* m, double* array, int rows, int cols) { *m = mthMat{rows, cols, 0, array}; }

void mthMatFromFArrayNoCopy(mthMat* m, double* array, int rows, int cols) { *m = mthMat{rows, cols, 1, array}; }

// The result points into the shared values, so writing through it changes the matrix, and it is
// valid only until those values are freed.
double* mthMatCoeff(mthMat m, int i, int j) {
  if (!m.values) {
    mthReportNilMat("mthMatCoeff");
    return nullptr;
  }
  const int nr = mthMatNRows(m), nc = mthMatNCols(m);
  if (i < 0 || i >= nr || j < 0 || j >= nc) {
    CdnReport("mthMatCoeff: element (%d,%d) out of bounds (dimensions = %dx%d)\n", i, j, nr, nc);
    return nullptr;
  }
  return &mthMatAt(m, i, j);
}

// Indices run from 1 to the logical counts inclusive; (1,1) addresses the same element as (0,0) in
// mthMatCoeff.
double* mthMatCoeff77(mthMat m, int i, int j) {
  if (!m.values) {
    mthReportNilMat("mthMatCoeff77");
    return nullptr;
  }
  const int nr = mthMatNRows(m), nc = mthMatNCols(m);
  if (i < 1 || i > nr || j < 1 || j > nc) {
    CdnReport("mthMatCoeff77: element (%d,%d) out of bounds (dimensions = %dx%d)\n", i, j, nr, nc);
    return nullptr;
  }
  return &mthMatAt(m, i - 1, j - 1);
}

// The format is applied to one double at a time and must consume exactly that. A nil record has
// zero counts, so it is refused by the dimension test before the values test.
void mthMatFormatFprintf(FILE* out, const char* format, mthMat m) {
  const int nr = mthMatNRows(m), nc = mthMatNCols(m);
  if (nr <= 0 || nc <= 0) {
    CdnReport("mthMatDisplay: bad dimensions (%dx%d)\n", nr, nc);
    return;
  }
  if (!m.values) {
    mthReportNilMat("mthMatFormatFprintf");
    return;
  }
  std::fprintf(out, "Dimensions: %dx%d (transposed=%d)\n", nr, nc, m.transposed);
  for (int i = 0; i < nr; ++i) {
    for (int j = 0; j < nc; ++j)
      std::fprintf(out, format, mthMatAt(m, i, j));
    std::fprintf(out, "\n");
  }
}

void mthMatFprintf(FILE* out, mthMat m) { mthMatFormatFprintf(out, "%g ", m); }

void mthMatDisplay(mthMat m) { mthMatFormatFprintf(stdout, "%g ", m); }

mthVect mthMatCol(mthMat m, int c) {
  const int nr = mthMatNRows(m), nc = mthMatNCols(m);
  if (c < 0 || c >= nc) {
    CdnReport("mthMatCol: column %d out of bounds (dimensions = %dx%d)\n", c, nr, nc);
    return MTH_VECT_NIL;
  }
  // With the flag set a logical column is contiguous: in a stored 3 x 2 array, logically 2 x 3,
  // column 1 starts at offset 1 * 2 and has 2 values.
  if (m.transposed) {
    mthVect v = mthVectFromArray(m.values + static_cast<size_t>(c) * m.cols, nr);
    if (!v.values) mthReportNilVect("mthMatCol");
    return v;
  }
  mthVect v = mthVectorAlloc(nr, 1);
  if (!v.values) {
    mthReportNilVect("mthMatCol");
    return MTH_VECT_NIL;
  }
  // With the flag clear, neighbours in a column lie m.cols apart, so they are gathered one by one.
  for (int i = 0; i < nr; ++i)
    v.values[i] = m.values[static_cast<size_t>(i) * m.cols + c];
  return v;
}

mthVect mthMatRow(mthMat m, int r) {
  const int nr = mthMatNRows(m), nc = mthMatNCols(m);
  if (r < 0 || r >= nr) {
    CdnReport("mthMatRow: row %d out of bounds (dimensions = %dx%d)\n", r, nr, nc);
    return MTH_VECT_NIL;
  }
  // Mirror case of mthMatCol: here the clear flag makes the run contiguous, and the set flag
  // requires a stride of m.cols.
  if (!m.transposed) {
    mthVect v = mthVectFromArray(m.values + static_cast<size_t>(r) * m.cols, nc);
    if (!v.values) mthReportNilVect("mthMatRow");
    return v;
  }
  mthVect v = mthVectorAlloc(nc, 1);
  if (!v.values) {
    mthReportNilVect("mthMatRow");
    return MTH_VECT_NIL;
  }
  for (int j = 0; j < nc; ++j)
    v.values[j] = m.values[static_cast<size_t>(j) * m.cols + r];
  return v;
}

// Both ends of each range are inclusive, and base is subtracted to get 0-based bounds. With base
// 1, rows 2-3 and columns 1-2 become 1-2 and 0-1, giving a 2 x 2 result.
static mthMat extractBlock(const char* routine, mthMat m, int r0, int r1, int c0, int c1, int base) {
  if (!m.values) {
    mthReportNilMat(routine);
    return MTH_MAT_NIL;
  }
  const int nr = mthMatNRows(m), nc = mthMatNCols(m);
  const int fr = r0 - base, lr = r1 - base, fc = c0 - base, lc = c1 - base;
  if (fr < 0 || fr > lr || lr >= nr || fc < 0 || fc > lc || lc >= nc) {
    CdnReport("%s: submatrix (%d-%d,%d-%d) out of bounds (dimensions = %dx%d)\n", routine, r0, r1, c0, c1, nr, nc);
    return MTH_MAT_NIL;
  }
  mthMat out;
  mthMatAlloc(&out, lr - fr + 1, lc - fc + 1, 0);
  if (!out.values) {
    mthReportNilMat(routine);
    return MTH_MAT_NIL;
  }
  // mthMatAt resolves the operand's flag, so the result is in row order with its flag clear for
  // either storage order.
  for (int i = 0; i < out.rows; ++i)
    for (int j = 0; j < out.cols; ++j)
      out.values[i * out.cols + j] = mthMatAt(m, fr + i, fc + j);
  return out;
}

mthMat mthMatExtract(mthMat m, int firstRow, int lastRow, int firstCol, int lastCol) {
  return extractBlock("mthMatExtract", m, firstRow, lastRow, firstCol, lastCol, 0);
}

mthMat mthMatExtract77(mthMat m, int firstRow, int lastRow, int firstCol, int lastCol) {
  return extractBlock("mthMatExtract77", m, firstRow, lastRow, firstCol, lastCol, 1);
}

// Vector i becomes column i: {1,2,3} and {4,5,6} are stored as 1 4 2 5 3 6 in a 3 x 2 matrix. The
// count must be at least 1, because vectors[0] sets the length; a differing length returns nil
// without a message.
mthMat mthVectToMatCol(const mthVect* vectors, int count) {
  const int dim = vectors[0].dimension;
  for (int i = 1; i < count; ++i)
    if (vectors[i].dimension != dim) return MTH_MAT_NIL;
  mthMat out;
  mthMatAlloc(&out, dim, count, 1);
  if (!out.values) {
    mthReportNilMat("mthVectToMatCol");
    return MTH_MAT_NIL;
  }
  for (int i = 0; i < count; ++i)
    for (int k = 0; k < dim; ++k)
      out.values[k * count + i] = vectors[i].values[k];
  return out;
}

}  // namespace geometry
}  // namespace zp
