// The matrix product (B acts first, output may alias either input), the
// affine point transform and the quaternion of a rotation matrix.

#include "interchange/base/math/KFbxRotation.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Adding 3 on the diagonal breaks the even steps between entries: with start 1, m[0][0] is 4,
// m[0][1] is 2 and m[1][1] is 9. The starts used here give whole or half numbers, which doubles
// hold exactly, so EXPECT_EQ is enough.
void Fill(KFbxDouble44 m, double start) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      m[r][c] = start + 4 * r + c + (r == c ? 3.0 : 0.0);
}

TEST(KitMatrixFunctions, ProductAliasingEitherInputGivesTheSameResult) {
  double a[4][4], b[4][4], expected[4][4];
  Fill(a, 1.0);
  Fill(b, -5.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      expected[i][j] = 0.0;
      // Row i of b meets column j of a, so b comes first for row vectors: expected[0][0] is -2*4 -
      // 4*5 - 3*9 - 2*13 = -81.
      for (int k = 0; k < 4; ++k)
        expected[i][j] += b[i][k] * a[k][j];
    }
  double separate[4][4];
  KFbxMatrixProduct(separate, a, b);
  double outIsA[4][4], outIsB[4][4];
  // The output overwrites its input, so each aliased call works on a copy and leaves a and b
  // intact.
  std::memcpy(outIsA, a, sizeof(a));
  KFbxMatrixProduct(outIsA, outIsA, b);
  std::memcpy(outIsB, b, sizeof(b));
  KFbxMatrixProduct(outIsB, a, outIsB);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_EQ(separate[i][j], expected[i][j]);
      EXPECT_EQ(outIsA[i][j], expected[i][j]);
      EXPECT_EQ(outIsB[i][j], expected[i][j]);
    }
}

TEST(KitMatrixFunctions, AffinePointTransformIgnoresTheFourthColumn) {
  double m[4][4];
  // The fourth column holds 3.5, 7.5, 11.5 and 18.5, so a division by w would change the results.
  Fill(m, 0.5);
  const double origin[3] = {0, 0, 0};
  double out[3];
  KFbxMatrixTransformPoint(out, m, origin);
  EXPECT_EQ(out[0], m[3][0]);
  EXPECT_EQ(out[1], m[3][1]);
  EXPECT_EQ(out[2], m[3][2]);
  const double p[3] = {1, 2, 3};
  KFbxMatrixTransformPoint(out, m, p);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(out[i], 1 * m[0][i] + 2 * m[1][i] + 3 * m[2][i] + m[3][i]);
}

TEST(KitMatrixFunctions, QuaternionOfRotationMatrices) {
  struct Case {
    const char* what;
    double diagonal[3];
    double q[4];
  };
  // Quaternions are x, y, z, w. The half turns have w = 0, so a formula that divides by w cannot
  // serve them.
  const Case cases[] = {
      {"identity", {1, 1, 1}, {0, 0, 0, 1}},
      {"180 about X", {1, -1, -1}, {1, 0, 0, 0}},
      {"180 about Y", {-1, 1, -1}, {0, 1, 0, 0}},
      {"180 about Z", {-1, -1, 1}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    double m[4][4] = {};
    for (int i = 0; i < 3; ++i)
      m[i][i] = c.diagonal[i];
    m[3][3] = 1;
    double q[4];
    KFbxMatrixToQuaternion(q, m);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(q[i], c.q[i]) << i;
  }
}

}  // namespace
