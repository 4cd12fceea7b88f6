// Dense matrix and vector records of the mth library, and the routines that
// create, free, print, index, slice and re-lay-out them.
//
// Conventions shared by every mth routine:
//  - operands are passed by value (the record; values are shared), results
//    that a routine fills or changes in place by pointer;
//  - a name ending in Ref writes into a caller-allocated result (or changes its
//    argument) and returns 1 on success, 0 on failure;
//  - other routines return a new record owned by the caller, or the nil record
//    after freeing whatever they had allocated;
//  - a name ending in 77 takes 1-based indices, all others 0-based;
//  - problems are reported as one line on stderr; nothing ends the process.
#pragma once

#include <cstdio>

namespace zp {
inline namespace geometry {

// A vector of `dimension` doubles.
struct mthVect {
  int dimension;
  double* values;
};

// A matrix record. `values` always holds a rows x cols array in row order.
// With `transposed` clear the logical matrix is that array; with it set the
// logical matrix is its transpose (cols x rows), i.e. the logical matrix is
// held in column order with a leading dimension equal to its row count.
struct mthMat {
  int rows;
  int cols;
  int transposed;
  double* values;
};

inline constexpr mthMat MTH_MAT_NIL = {0, 0, 0, nullptr};
inline constexpr mthVect MTH_VECT_NIL = {0, nullptr};

// Logical row and column counts.
inline int mthMatNRows(const mthMat& m) { return m.transposed ? m.cols : m.rows; }
inline int mthMatNCols(const mthMat& m) { return m.transposed ? m.rows : m.cols; }
// Logical element (i, j); no bound test.
inline double& mthMatAt(const mthMat& m, int i, int j) {
  return m.transposed ? m.values[i + j * m.cols] : m.values[i * m.cols + j];
}

// Shared messages "%s : matrix is MTH_MAT_NIL\n" and "%s : vector is MTH_VECT_NIL\n".
void mthReportNilMat(const char* routine);
void mthReportNilVect(const char* routine);

mthVect mthVectorAlloc(int n, int zero);
mthVect mthVectorAllocZero(int n);
void mthVectorFree(mthVect* v);
mthVect mthVectFromArray(const double* array, int n);
mthVect mthVectFromArrayNoCopy(double* array, int n);
mthVect mthVectFromList(int n, ...);
double* mthVectCoeff(mthVect v, int i);
double* mthVectCoeff77(mthVect v, int i);
void mthVectFprintf(FILE* out, mthVect v);
void mthVectDisplay(mthVect v);

mthMat* mthMatAlloc(mthMat* m, int rows, int cols, int zero);
mthMat mthMatAllocZero(int rows, int cols);
void mthMatFree(mthMat* m);
mthMat mthMatFromCArray(const double* array, int rows, int cols);
mthMat mthMatFromFArray(const double* array, int rows, int cols);
void mthMatFromCArrayNoCopy(mthMat* m, double* array, int rows, int cols);
void mthMatFromFArrayNoCopy(mthMat* m, double* array, int rows, int cols);
double* mthMatCoeff(mthMat m, int i, int j);
double* mthMatCoeff77(mthMat m, int i, int j);
void mthMatFormatFprintf(FILE* out, const char* format, mthMat m);
void mthMatFprintf(FILE* out, mthMat m);
void mthMatDisplay(mthMat m);
mthVect mthMatCol(mthMat m, int c);
mthVect mthMatRow(mthMat m, int r);
mthMat mthMatExtract(mthMat m, int firstRow, int lastRow, int firstCol, int lastCol);
mthMat mthMatExtract77(mthMat m, int firstRow, int lastRow, int firstCol, int lastCol);
mthMat mthVectToMatCol(const mthVect* vectors, int count);

// Transposition and storage order (mthMatTrp).
mthMat mthMatTranspose(mthMat m);
mthMat* mthMatTransposeRef(mthMat* m);
mthMat mthMatForceTranspose(mthMat m);
int mthMatCify(mthMat* m);
int mthMatFortranify(mthMat* m);

// Identity and trace (mthMisc).
int mthMatIdentityRef(mthMat* m);
mthMat mthMatIdentity(int rows, int cols);
double mthMatTrace(mthMat m);

}  // namespace geometry
}  // namespace zp
