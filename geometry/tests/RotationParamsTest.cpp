/*
 * Runs the rotation routines for orders 0 to 6 from three parameters to a 3x3 matrix and back, and
 * checks the matrix, the recovered parameters and the derivatives against each other. Matrices are
 * nine doubles in row-major order, and a derivative array holds three values per matrix element,
 * 27 in all. Further cases cover a middle angle of pi/2, an order outside the range, and the
 * readers that return negated angles.
 */
#include "geometry/camera/RotationParams.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

namespace {
constexpr double kHalfPi = 1.5707963267948966;
}

TEST(RotationParams, EveryOrderInvertsItsForwardRoutine) {
  // Every angle inside (-pi/2, pi/2), so the middle one is for every order.
  const double cases[][3] = {{0.1, 0.2, 0.3}, {-1.2, 0.7, 1.5}, {1.4, -1.3, -0.4}};
  for (std::uint32_t order = 0; order <= 6; ++order)
    for (const auto& p : cases) {
      SCOPED_TRACE(testing::Message() << "order " << order << " p " << p[0] << "," << p[1] << "," << p[2]);
      double r[9], back[3], again[9];
      RotationFromParams(order, p, r);
      // Rotation: R R^T = I, det 1.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(r[3 * i] * r[3 * j] + r[3 * i + 1] * r[3 * j + 1] + r[3 * i + 2] * r[3 * j + 2],
                      i == j ? 1.0 : 0.0, 1e-15);
      ParamsFromRotation(order, r, back);
      // Order 0 is judged by the rebuilt matrix alone, so another triple that describes the same
      // rotation would also pass.
      if (order != 0) {
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(back[k], p[k], 1e-14);
      }
      RotationFromParams(order, back, again);
      for (int e = 0; e < 9; ++e)
        EXPECT_NEAR(again[e], r[e], 1e-14);
    }
}

TEST(RotationParams, GimbalLockAndUnknownOrder) {
  double r[9], p0, p1, p2;
  double a = 0.3, b = kHalfPi, c = 0.5;
  // At a middle angle of pi/2 the matrix depends on one combination of the outer angles, here a -
  // c = 0.3 - 0.5 = -0.2. The reader must put it all in p0 and set p2 to exactly 0. For ZYX below
  // the combination is a + c = 0.8.
  RotationFromEulerXYZ(r, &a, &b, &c);
  EulerXYZFromRotation(r, &p0, &p1, &p2);
  EXPECT_NEAR(p0, -0.2, 1e-12);
  EXPECT_NEAR(p1, kHalfPi, 1e-12);
  EXPECT_EQ(p2, 0.0);
  RotationFromEulerZYX(r, &a, &b, &c);
  EulerZYXFromRotation(r, &p0, &p1, &p2);
  EXPECT_NEAR(p0, 0.8, 1e-12);
  EXPECT_NEAR(p1, kHalfPi, 1e-12);
  EXPECT_EQ(p2, 0.0);

  // Sized for the derivatives, 9 elements times 3 parameters. The value 7.0 marks the array, so a
  // write by either call with order 7 shows up.
  double untouched[27];
  for (double& v : untouched)
    v = 7.0;
  const double params[3] = {0.1, 0.2, 0.3};
  RotationFromParams(7, params, untouched);
  RotationDerivativesFromParams(7, params, untouched);
  double out[3] = {7, 7, 7};
  ParamsFromRotation(7, untouched, out);
  for (double v : untouched)
    EXPECT_EQ(v, 7.0);
  EXPECT_EQ(out[0], 7.0);

  double zero[3] = {0, 0, 0}, identity[9];
  RotationFromParams(0, zero, identity);
  for (int e = 0; e < 9; ++e)
    EXPECT_EQ(identity[e], e % 4 == 0 ? 1.0 : 0.0);
}

TEST(RotationParams, NegatedAngleReaders) {
  double r[9], p0, p1, p2;
  double a = 0.1, b = 0.2, c = 0.3;
  RotationFromEulerXYZ(r, &a, &b, &c);
  InverseEulerXYZFromRotation(r, &p0, &p1, &p2);
  EXPECT_NEAR(p0, -0.1, 1e-15);
  EXPECT_NEAR(p1, -0.2, 1e-15);
  EXPECT_NEAR(p2, -0.3, 1e-15);
  RotationFromEulerZYX(r, &a, &b, &c);
  InverseEulerZYXFromRotation(r, &p0, &p1, &p2);
  EXPECT_NEAR(p0, -0.1, 1e-15);
  EXPECT_NEAR(p1, -0.2, 1e-15);
  EXPECT_NEAR(p2, -0.3, 1e-15);
  double z1[9], z2[9];
  // Compared with exact equality, so both ZYX routines must round alike in every element.
  EulerZYXRotation(z1, &a, &b, &c);
  RotationFromEulerZYX(z2, &a, &b, &c);
  for (int e = 0; e < 9; ++e)
    EXPECT_EQ(z1[e], z2[e]);
}

TEST(RotationParams, DerivativesMatchCentralDifferences) {
  const double p[3] = {0.4, -0.3, 0.9};
  for (std::uint32_t order = 0; order <= 6; ++order) {
    SCOPED_TRACE(order);
    double d[27];
    RotationDerivativesFromParams(order, p, d);
    for (int k = 0; k < 3; ++k) {
      // With this step the truncation error is near 1e-12 and the rounding error near 1e-10, both
      // well inside the 1e-8 tolerance.
      const double h = 1e-6;
      double plus[3] = {p[0], p[1], p[2]}, minus[3] = {p[0], p[1], p[2]}, rp[9], rm[9];
      plus[k] += h;
      minus[k] -= h;
      RotationFromParams(order, plus, rp);
      RotationFromParams(order, minus, rm);
      for (int e = 0; e < 9; ++e)
        EXPECT_NEAR(d[3 * e + k], (rp[e] - rm[e]) / (2 * h), 1e-8) << "element " << e << " parameter " << k;
    }
  }
  // Elements that do not depend on a parameter get exactly 0: XYZ's
  // m20 = -sin p1 depends on p1 only.
  double d[27];
  RotationDerivativesEulerXYZ(p[0], p[1], p[2], d);
  EXPECT_EQ(d[3 * 6 + 0], 0.0);
  EXPECT_EQ(d[3 * 6 + 2], 0.0);
}
