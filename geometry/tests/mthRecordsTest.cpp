/*
 * Checks how matrix and vector records map indices to stored values, and that slicing and
 * re-layout keep the logical matrix. A matrix carries a transposed flag, 0 for row order and 1 for
 * column order. Transposing can flip that flag or move the values, while mthMatCify and
 * mthMatFortranify change the layout in place and leave the logical matrix alone. Functions ending
 * in 77 count from 1, their counterparts from 0, and bad sizes or indices come back as null
 * pointers.
 */
#include "geometry/matrix/mthArithmetic.h"
#include "geometry/matrix/mthMatrix.h"
#include "geometry/tests/GeometryTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace zp;

using namespace geomtest;

namespace {

std::string printed(const mthMat& m) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  mthMatFprintf(out, m);
  // The stream must be closed before buffer and size are read, because open_memstream brings them
  // up to date only on a flush or close.
  std::fclose(out);
  std::string text(buffer, size);
  // Closing the stream leaves the buffer allocated, and it belongs to the caller.
  std::free(buffer);
  return text;
}

}  // namespace

TEST(MthRecords, TransposeFlagChangesLogicalView) {
  const double values[6] = {1, 2, 3, 4, 5, 6};
  OwnedMat m(mthMatFromCArray(values, 2, 3));
  // In row order the entry (1, 0) sits at offset 1 * 3 + 0 = 3, which holds 4. After the flip the
  // same value answers to (0, 1).
  EXPECT_EQ(*mthMatCoeff(m.m, 1, 0), 4.0);
  mthMatTransposeRef(&m.m);
  EXPECT_EQ(mthMatNRows(m.m), 3);
  EXPECT_EQ(mthMatNCols(m.m), 2);
  EXPECT_EQ(*mthMatCoeff(m.m, 0, 1), 4.0);
  // The header takes 31 characters with its newline and the first logical row "1 4 " takes 4,
  // hence 35.
  EXPECT_EQ(printed(m.m).substr(0, 35), "Dimensions: 3x2 (transposed=1)\n1 4 ");
}

TEST(MthRecords, TransposeAndForceTransposeAgree) {
  const double values[6] = {1, 2, 3, 4, 5, 6};
  OwnedMat m(mthMatFromCArray(values, 2, 3));
  OwnedMat t(mthMatTranspose(m.m)), f(mthMatForceTranspose(m.m));
  // One result flips the flag and the other moves the values, so the flags differ although the
  // logical matrices agree.
  EXPECT_NE(t.m.transposed, f.m.transposed);
  EXPECT_EQ(toEigen(t.m), toEigen(f.m));
  EXPECT_EQ(toEigen(t.m), toEigen(m.m).transpose());
  // Once both are in row order, the raw fields can be compared too: each must hold 1 4 2 5 3 6.
  ASSERT_EQ(mthMatCify(&t.m), 1);
  ASSERT_EQ(mthMatCify(&f.m), 1);
  EXPECT_EQ(t.m.rows, f.m.rows);
  EXPECT_EQ(t.m.cols, f.m.cols);
  EXPECT_EQ(t.m.transposed, 0);
  EXPECT_EQ(f.m.transposed, 0);
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(t.m.values[i], f.m.values[i]);
}

TEST(MthRecords, FortranArrayGivesLogicalMatrix) {
  // Column order of [[1, 2, 3], [4, 5, 6]].
  const double columnOrder[6] = {1, 4, 2, 5, 3, 6};
  // The sizes describe memory, three runs of two values, so the logical matrix is 2 x 3.
  OwnedMat m(mthMatFromFArray(columnOrder, 3, 2));
  MatX expected(2, 3);
  expected << 1, 2, 3, 4, 5, 6;
  EXPECT_EQ(toEigen(m.m), expected);
}

TEST(MthRecords, BadSizesAndBoundsAreRefused) {
  mthMat m;
  // A refused allocation still sets the record to an empty state, which mthMatTrace can then take
  // and answer with 0.
  mthMatAlloc(&m, 0, 3, 1);
  EXPECT_EQ(m.values, nullptr);
  EXPECT_EQ(m.rows, 0);
  EXPECT_EQ(mthMatTrace(m), 0.0);
  EXPECT_EQ(mthVectorAlloc(-1, 0).values, nullptr);

  const double values[6] = {1, 2, 3, 4, 5, 6};
  OwnedMat a(mthMatFromCArray(values, 2, 3));
  EXPECT_NE(mthMatCoeff77(a.m, 1, 1), nullptr);
  // Counting from 1, (2, 3) is the last entry. Counting from 0, row 2 and column 3 are each one
  // past the end.
  EXPECT_NE(mthMatCoeff77(a.m, 2, 3), nullptr);
  EXPECT_EQ(mthMatCoeff(a.m, 2, 0), nullptr);
  EXPECT_EQ(mthMatCoeff(a.m, 0, 3), nullptr);
  // The row range 1 to 0 runs backwards and selects nothing.
  EXPECT_EQ(mthMatExtract(a.m, 1, 0, 0, 1).values, nullptr);
  EXPECT_EQ(mthMatCol(a.m, 3).values, nullptr);

  OwnedVect v3(mthVectorAllocZero(3)), v4(mthVectorAllocZero(4));
  const mthVect both[2] = {v3.v, v4.v};
  // Columns of length 3 and 4 cannot form one matrix.
  EXPECT_EQ(mthVectToMatCol(both, 2).values, nullptr);
}

TEST(MthRecords, IdentityAndTrace) {
  OwnedMat id(mthMatIdentity(2, 3));
  MatX expected = MatX::Zero(2, 3);
  expected(0, 0) = expected(1, 1) = 1.0;
  EXPECT_EQ(toEigen(id.m), expected);
  // The trace of a rectangular matrix runs over the shorter side, two diagonal entries here.
  EXPECT_EQ(mthMatTrace(id.m), 2.0);
}

// Records, slicing and re-layout over random shapes in both storage orders.
TEST(MthRecords, StorageOrderPropertiesOverRandomShapes) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 40; ++trial) {
    const int rows = randomSize(rng, 1, 7), cols = randomSize(rng, 1, 7);
    const MatX a = randomMatrix(rng, rows, cols);
    for (int flag = 0; flag < 2; ++flag) {
      SCOPED_TRACE(testing::Message() << rows << "x" << cols << " transposed=" << flag);
      OwnedMat m(toMth(a, flag));
      EXPECT_EQ(toEigen(m.m), a);
      const int r = randomSize(rng, 0, rows - 1), c = randomSize(rng, 0, cols - 1);
      OwnedVect row(mthMatRow(m.m, r)), col(mthMatCol(m.m, c));
      EXPECT_EQ(toEigen(row.v), a.row(r).transpose());
      EXPECT_EQ(toEigen(col.v), a.col(c));
      // The end indices are drawn from the start indices upwards, so the block has at least one
      // row and column.
      const int r1 = randomSize(rng, r, rows - 1), c1 = randomSize(rng, c, cols - 1);
      OwnedMat block(mthMatExtract(m.m, r, r1, c, c1));
      OwnedMat block77(mthMatExtract77(m.m, r + 1, r1 + 1, c + 1, c1 + 1));
      // Both ends are inclusive, hence the + 1: rows 2 to 4 make a block of 3.
      EXPECT_EQ(toEigen(block.m), a.block(r, c, r1 - r + 1, c1 - c + 1));
      EXPECT_EQ(toEigen(block77.m), toEigen(block.m));
      OwnedMat t(mthMatTranspose(m.m)), ft(mthMatForceTranspose(m.m));
      EXPECT_EQ(toEigen(t.m), a.transpose());
      EXPECT_EQ(toEigen(ft.m), a.transpose());
      // With flag 1 the matrix is already in column order, so this call meets its target layout.
      // The mthMatCify below has to change the order in both passes.
      ASSERT_EQ(mthMatFortranify(&m.m), 1);
      EXPECT_EQ(m.m.transposed, 1);
      EXPECT_EQ(toEigen(m.m), a);
      ASSERT_EQ(mthMatCify(&m.m), 1);
      EXPECT_EQ(m.m.transposed, 0);
      EXPECT_EQ(toEigen(m.m), a);
      OwnedMat id(toMth(MatX::Zero(rows, cols), flag));
      ASSERT_EQ(mthMatIdentityRef(&id.m), 1);
      EXPECT_EQ(toEigen(id.m), MatX::Identity(rows, cols));
    }
  }
}

TEST(MthRecords, VectorsFromListAndColumns) {
  OwnedVect a(mthVectFromList(3, 1.0, 2.0, 3.0)), b(mthVectFromList(3, 4.0, 5.0, 6.0));
  const mthVect both[2] = {a.v, b.v};
  OwnedMat m(mthVectToMatCol(both, 2));
  MatX expected(3, 2);
  // Eigen's comma list fills row by row, so the two vectors appear as columns.
  expected << 1, 4, 2, 5, 3, 6;
  EXPECT_EQ(toEigen(m.m), expected);
  EXPECT_EQ(*mthVectCoeff77(a.v, 3), 3.0);
  EXPECT_EQ(mthVectCoeff(a.v, 3), nullptr);
}
