#include "interchange/base/animation/KFbxBSpline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kClampedCubicKnots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
const KFbxVector4 kCubicPoints[4] = {{0, 0, 0, 1}, {1, 2, 0, 1}, {3, 2, 0, 1}, {4, 0, 0, 1}};

}  // namespace

TEST(KitBSplineTest, ClampedCubicEndsAtItsFirstAndLastControlPoints) {
  EXPECT_EQ(KFbxFindKnotSpan(3, 3, 0.0, kClampedCubicKnots, 8), 3);
  EXPECT_EQ(KFbxFindKnotSpan(3, 3, 1.0, kClampedCubicKnots, 8), 3);
  const KFbxVector4 start = KFbxNurbsCurvePoint(3, 4, 0, 3, 0.0, kClampedCubicKnots, 8, kCubicPoints);
  const KFbxVector4 end = KFbxNurbsCurvePoint(3, 4, 0, 3, 1.0, kClampedCubicKnots, 8, kCubicPoints);
  for (int c = 0; c < 3; ++c) {
    EXPECT_DOUBLE_EQ(start[c], kCubicPoints[0][c]);
    EXPECT_DOUBLE_EQ(end[c], kCubicPoints[3][c]);
  }
  EXPECT_EQ(start[3], 1.0);
  EXPECT_EQ(end[3], 1.0);
  // The Bezier midpoint: (P0 + 3 P1 + 3 P2 + P3) / 8.
  const KFbxVector4 mid = KFbxNurbsCurvePoint(3, 4, 0, 3, 0.5, kClampedCubicKnots, 8, kCubicPoints);
  EXPECT_NEAR(mid[0], 2.0, 1e-12);
  EXPECT_NEAR(mid[1], 1.5, 1e-12);
}

TEST(KitBSplineTest, BasisFunctionsSumToOne) {
  const double knots[7] = {0, 0, 0, 0.5, 1, 1, 1};
  for (double u : {0.0, 0.2, 0.5, 0.7, 0.99}) {
    const int span = KFbxFindKnotSpan(3, 2, u, knots, 7);
    ASSERT_GE(span, 2);
    double n[3];
    KFbxBasisFunctions(3, 0, 2, span, u, knots, n);
    EXPECT_NEAR(n[0] + n[1] + n[2], 1.0, 1e-12) << u;
  }
}

// The stored x, y, z are summed unweighted and divided by the weight sum, so a
// rational curve stores its points multiplied by their weights.
TEST(KitBSplineTest, RationalQuarterCircleStoredPremultiplied) {
  const double knots[6] = {0, 0, 0, 1, 1, 1};
  const double w = std::sqrt(0.5);
  const KFbxVector4 points[3] = {{1, 0, 0, 1}, {1 * w, 1 * w, 0, w}, {0, 1, 0, 1}};
  for (int i = 0; i <= 8; ++i) {
    const double u = i / 8.0;
    const KFbxVector4 p = KFbxNurbsCurvePoint(2, 3, 0, 2, u, knots, 6, points);
    EXPECT_EQ(p[3], 1.0);
    EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0, 1e-12) << u;
  }
  const KFbxVector4 middle = KFbxNurbsCurvePoint(2, 3, 0, 2, 0.5, knots, 6, points);
  EXPECT_NEAR(middle[0], middle[1], 1e-12);
}

TEST(KitBSplineTest, UnusableInputGivesNoPoint) {
  // Weights summing to zero: the sums stay undivided, w = -1.
  const double line[4] = {0, 0, 1, 1};
  const KFbxVector4 cancelling[2] = {{2, 0, 0, 1}, {0, 4, 0, -1}};
  const KFbxVector4 p = KFbxNurbsCurvePoint(1, 2, 0, 1, 0.5, line, 4, cancelling);
  EXPECT_DOUBLE_EQ(p[0], 1.0);
  EXPECT_DOUBLE_EQ(p[1], 2.0);
  EXPECT_EQ(p[3], -1.0);

  struct Case {
    const char* what;
    int n, count, p, knotCount;
  } cases[] = {
      {"negative degree", 3, 4, -1, 8},
      {"short knot vector", 3, 4, 3, 6},
      {"no control point", 3, 0, 3, 8},
      {"fewer functions than the degree", 1, 4, 3, 8},
  };
  for (const Case& c : cases) {
    const KFbxVector4 none =
        KFbxNurbsCurvePoint(c.n, c.count, 0, c.p, 0.5, kClampedCubicKnots, c.knotCount, kCubicPoints);
    EXPECT_EQ(none[3], -1.0) << c.what;
    EXPECT_EQ(none[0], 0.0) << c.what;
  }
  EXPECT_EQ(KFbxFindKnotSpan(3, 3, 0.5, kClampedCubicKnots, 4), -1);
}

// Basis functions past the last control point: open and unknown forms repeat
// the last one, closed takes the first, periodic wraps.
TEST(KitBSplineTest, FormsChooseTheControlPointPastTheEnd) {
  const double knots[6] = {0, 1, 2, 3, 4, 5};
  const KFbxVector4 points[2] = {{10, 0, 0, 1}, {20, 0, 0, 1}};
  // Degree 1, n = 2: the third basis function refers past the two points.
  struct Case {
    int form;
    double x;
  } cases[] = {{0, 20.0}, {1, 10.0}, {2, 10.0}, {7, 20.0}};
  for (const Case& c : cases) {
    const KFbxVector4 p = KFbxNurbsCurvePoint(2, 2, c.form, 1, 3.0, knots, 6, points);
    EXPECT_DOUBLE_EQ(p[0], c.x) << c.form;
  }
}

// An unclamped quadratic (uniform knots 0..6, n = 3, three control points):
// at the end of its last span an open curve reaches its last control point and
// a closed one its first, while a periodic one keeps the blend (P2 + P0) / 2.
// Inside that span every form takes the recursion's values.
TEST(KitBSplineTest, OpenAndClosedCurvesEndOnTheirLastBasisFunction) {
  const double knots[7] = {0, 1, 2, 3, 4, 5, 6};
  const KFbxVector4 points[3] = {{0, 0, 0, 1}, {10, 0, 0, 1}, {10, 10, 0, 1}};
  struct Case {
    const char* what;
    int form;
    double u, x, y;
  } cases[] = {
      {"open, end", 0, 4.0, 10.0, 10.0},
      {"closed, end", 1, 4.0, 0.0, 0.0},
      {"periodic, end", 2, 4.0, 5.0, 5.0},
      {"open, inside the last span", 0, 3.5, 10.0, 8.75},
      {"closed, inside the last span", 1, 3.5, 8.75, 7.5},
  };
  for (const Case& c : cases) {
    const KFbxVector4 p = KFbxNurbsCurvePoint(3, 3, c.form, 2, c.u, knots, 7, points);
    EXPECT_EQ(p[3], 1.0) << c.what;
    EXPECT_NEAR(p[0], c.x, 1e-12) << c.what;
    EXPECT_NEAR(p[1], c.y, 1e-12) << c.what;
  }
  double n[3];
  KFbxBasisFunctions(3, 1, 2, 3, 4.0, knots, n);
  EXPECT_EQ(n[0], 0.0);
  EXPECT_EQ(n[1], 0.0);
  EXPECT_EQ(n[2], 1.0);
}
