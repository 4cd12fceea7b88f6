// The scene's rotation arithmetic: the XYZ conversions and their no-scale
// reading, the Euler-code and rotation-order round trips, the spheric
// order's special pose, and the quaternion power and slerp.

#include "interchange/base/math/KFbxRotation.h"
#include "interchange/scene/nodes/KFbxPivotSet.h"
#include "interchange/scene/geometry/KFbxRotationFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

double QuatLength(const double q[4]) { return std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]); }

TEST(KitRotationFunctionsTest, XyzConversionsOfQuarterTurns) {
  double m[4][4];
  KFbxMatrixFromEuler(m, KFbxVector4(90, 0, 0));
  const double row1[3] = {0, 0, 1}, row2[3] = {0, -1, 0};
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(m[1][c], row1[c], 1e-15);
    EXPECT_NEAR(m[2][c], row2[c], 1e-15);
  }
  EXPECT_EQ(m[3][3], 1.0);
  KFbxMatrixFromEuler(m, KFbxVector4(0, 90, 0));
  EXPECT_NEAR(m[0][0], 0.0, 1e-15);
  EXPECT_NEAR(m[0][2], -1.0, 1e-15);
  double angles[3];
  KFbxMatrixToEuler(angles, m);  // the m(0, 2) <= -0.999999 branch
  EXPECT_NEAR(angles[0], 0.0, 1e-12);
  EXPECT_NEAR(angles[1], 90.0, 1e-12);
  EXPECT_EQ(angles[2], 0.0);
}

TEST(KitRotationFunctionsTest, NoScaleReadingUnderScaleAndMirror) {
  const double scales[][3] = {{2, 2, 2}, {-1, 1, 1}, {1, 3, -2}};
  for (const auto& s : scales) {
    SCOPED_TRACE(s[0] * 100 + s[1] * 10 + s[2]);
    double m[4][4], plain[3], scaled[3];
    KFbxMatrixFromEuler(m, KFbxVector4(20, -35, 50));
    KFbxMatrixToEuler(plain, m);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        m[r][c] *= s[r];
    KFbxMatrixToEulerNoScale(scaled, m);
    const bool mirrored = s[0] * s[1] * s[2] < 0;
    if (!mirrored) {
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(scaled[c], plain[c], 1e-12);
    } else {
      // Negative lengths: the rows come back as the rotation times -1 per row
      // sign, i.e. the rotation of the negated-length frame.
      double expected[4][4], angles[3];
      KFbxMatrixFromEuler(expected, KFbxVector4(20, -35, 50));
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
          expected[r][c] *= (s[r] < 0 ? 1.0 : -1.0);
      KFbxMatrixToEuler(angles, expected);
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(scaled[c], angles[c], 1e-12);
    }
  }
}

// Matrix to angles undoes angles to matrix over a grid, for the rotation
// orders 0-5 (codes 2r), for the repeated-axis codes and the spheric code 12.
TEST(KitRotationFunctionsTest, ConversionsAreInverseOverAGrid) {
  const std::vector<double> outer = {-150, -60, 0, 45, 170};
  const std::vector<double> middle = {-80, -30, 0, 20, 85};
  const std::vector<double> repeated = {10, 60, 120, 170};
  // The middle axis of each order (its bounded angle): Y, Z, Z, X, X, Y.
  const int middleAxis[6] = {1, 2, 2, 0, 0, 1};
  for (int order = 0; order < 6; ++order)
    for (double a : outer)
      for (double b : middle)
        for (double c : outer) {
          double angles[3] = {a, c, c};
          angles[middleAxis[order]] = b;
          angles[(middleAxis[order] + 1) % 3] = a;
          double m[4][4], back[3];
          KFbxMatrixSetIdentity(m);
          KFbxOrderCodeToMatrix(m, angles, 2 * order);
          KFbxMatrixToOrderCode(back, m, 2 * order);
          for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(back[k], angles[k], 1e-9) << "order " << order << " " << a << " " << b << " " << c;
        }
  for (int code = 1; code < 12; code += 2)
    for (double a : outer)
      for (double b : repeated)
        for (double c : outer) {
          const double sign = (code & 2) ? -1.0 : 1.0;
          double m[4][4], back[3];
          KFbxMatrixSetIdentity(m);
          KFbxEulerCodeToMatrix(m, a, sign * b, c, code);
          KFbxMatrixToEulerCode(back, m, code);
          ASSERT_NEAR(back[0], a, 1e-9) << "code " << code;
          ASSERT_NEAR(back[1], sign * b, 1e-9) << "code " << code;
          ASSERT_NEAR(back[2], c, 1e-9) << "code " << code;
        }
  const std::vector<double> spheric = {-120, -45, 0, 30, 100};
  for (double a : spheric)
    for (double b : spheric)
      for (double c : spheric) {
        const double angles[3] = {a, b, c};
        double m[4][4], again[4][4], back[3];
        KFbxMatrixSetIdentity(m);
        KFbxOrderCodeToMatrix(m, angles, 12);
        KFbxMatrixToOrderCode(back, m, 12);
        // The spheric angles are one of two triples of the rotation: compare matrices.
        KFbxMatrixSetIdentity(again);
        KFbxOrderCodeToMatrix(again, back, 12);
        for (int r = 0; r < 3; ++r)
          for (int k = 0; k < 3; ++k)
            ASSERT_NEAR(again[r][k], m[r][k], 1e-9) << a << " " << b << " " << c;
      }
}

TEST(KitRotationFunctionsTest, EvenCodesAgreeWithTheKitRotationOrders) {
  const double angles[3] = {25, -40, 65};
  for (int code = 0; code <= 10; code += 2) {
    double ours[4][4], kit[4][4];
    KFbxMatrixSetIdentity(ours);
    KFbxMatrixSetIdentity(kit);
    KFbxOrderCodeToMatrix(ours, angles, code);
    KFbxRotationOrder(code).EulerToMatrix(kit, angles);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(ours[r][c], kit[r][c], 1e-12) << code;
  }
}

// The kit's rotation order is the node conversion: odd codes are the
// repeated-axis form (not the even code below them) and 12 is "Spheric XYZ"
// (not a rotation vector).
TEST(KitRotationFunctionsTest, RotationOrderOddAndSphericCodes) {
  struct Row {
    int code;
    double angles[3];
    double q[4];  // expected rotation
  } const rows[] = {
      {1, {10, 0, 20}, {0.25881904510252074, 0, 0, 0.9659258262890683}},  // X 10 then X 20
      {12, {90, 90, 0}, {0.5, 0.5, -0.5, 0.5}},
      {12, {0, 0, 0}, {0, 0, 0, 1}},
  };
  for (const Row& row : rows) {
    double kit[4][4], expected[4][4], back[3], again[4][4];
    KFbxMatrixSetIdentity(kit);
    KFbxMatrixSetIdentity(expected);
    KFbxRotationOrder(row.code).EulerToMatrix(kit, row.angles);
    KFbxQuaternionToMatrix(expected, row.q);
    KFbxRotationOrder(row.code).MatrixToEuler(back, kit);
    KFbxMatrixSetIdentity(again);
    KFbxRotationOrder(row.code).EulerToMatrix(again, back);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(kit[r][c], expected[r][c], 1e-12) << row.code;
        EXPECT_NEAR(again[r][c], kit[r][c], 1e-9) << row.code;
      }
  }
}

TEST(KitRotationFunctionsTest, SpecialPoses) {
  double m[4][4], angles[3];
  KFbxMatrixSetIdentity(m);
  m[0][0] = -1.0;
  m[1][1] = -1.0;
  KFbxMatrixToOrderCode(angles, m, 12);
  EXPECT_EQ(angles[0], 180.0);
  EXPECT_EQ(angles[1], 180.0);
  EXPECT_EQ(angles[2], 180.0);
  // The gimbal pose of every plain code gives a third angle of 0.
  for (int code = 0; code < 12; code += 2) {
    KFbxMatrixSetIdentity(m);
    KFbxEulerCodeToMatrix(m, 30, (code & 2) ? -90 : 90, 40, code);
    KFbxMatrixToEulerCode(angles, m, code);
    EXPECT_EQ(angles[2], 0.0) << code;
  }
}

TEST(KitRotationFunctionsTest, QuaternionPowerAndSlerp) {
  for (double t : {-2.0, 0.0, 0.3, 5.0}) {
    double q[4] = {0, 0, 0, 1};
    KFbxQuaternionPower(q, t);
    EXPECT_EQ(q[3], 1.0);
    EXPECT_EQ(q[0], 0.0);
  }
  // A unit w just above 1 from rounding: clamped, no NaN.
  double rounded[4] = {0, 0, 0, 1.0 + 1e-12};
  KFbxQuaternionPower(rounded, 0.5);
  EXPECT_FALSE(std::isnan(rounded[3]));
  // Half of a 60 degree turn about Z.
  double turn[4] = {0, 0, std::sin(M_PI / 6), std::cos(M_PI / 6)};
  KFbxQuaternionPower(turn, 0.5);
  EXPECT_NEAR(turn[2], std::sin(M_PI / 12), 1e-15);

  const double a[4] = {0.1, 0.2, 0.3, 0.9};
  double na[4], nb[4], out[4];
  KFbxQuaternionNormalize(na, a);
  const double b[4] = {-0.5, 0.1, 0.4, 0.6};
  KFbxQuaternionNormalize(nb, b);
  KFbxQuaternionSlerp(out, na, nb, 0.0);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(out[c], na[c], 1e-15);
  KFbxQuaternionSlerp(out, na, nb, 1.0);
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(out[c], nb[c], 1e-12);
  const double negated[4] = {-nb[0], -nb[1], -nb[2], -nb[3]};
  if (na[0] * negated[0] + na[1] * negated[1] + na[2] * negated[2] + na[3] * negated[3] < 0) {
    KFbxQuaternionSlerp(out, na, negated, 1.0);
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(out[c], -negated[c], 1e-12);
  }
  // Opposite unit quaternions stay of unit length all the way.
  const double opposite[4] = {-na[0], -na[1], -na[2], -na[3]};
  for (double t : {0.25, 0.5, 0.75}) {
    KFbxQuaternionSlerp(out, na, opposite, t);
    EXPECT_NEAR(QuatLength(out), 1.0, 1e-12) << t;
  }
  // The identity against its opposite answers b.
  const double identity[4] = {0, 0, 0, 1}, minus[4] = {0, 0, 0, -1};
  KFbxQuaternionSlerp(out, identity, minus, 0.5);
  EXPECT_EQ(out[3], -1.0);
}

TEST(KitRotationFunctionsTest, PairComposeAndExtractAreInverse) {
  KFbxRotationMatrixPair pair;
  pair.Set(false, KFbxVector4(10, 20, 30));
  pair.Set(true, KFbxVector4(-5, 15, 0));
  for (int code = 0; code <= 10; code += 2) {
    pair.rotationOrder = KFbxRotationOrder(code);
    const double angles[3] = {35, -25, 55};
    double m[4][4], back[3];
    KFbxMatrixSetIdentity(m);
    pair.ComposeRotation(m, angles);
    pair.ExtractRotation(back, m);
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(back[c], angles[c], 1e-9) << code;
  }
  double m[4][4], y[3];
  const double quarter[4] = {0, 0, std::sqrt(0.5), std::sqrt(0.5)};
  KFbxQuaternionRotateYAxis(y, quarter);
  EXPECT_NEAR(y[0], -1.0, 1e-15);
  KFbxMatrixSetIdentity(m);
  KFbxMatrixFromRotationAndTranslation(m, m, KFbxVector4(1, 2, 3));
  EXPECT_EQ(m[3][2], 3.0);
}

}  // namespace
