/*
 * Runs tables of hand-worked lines through the nearest-point and foot-of-perpendicular functions,
 * then intersects lines with a plane. Both tables check the returned flag and the output point,
 * including what is written when there is no answer. The last test covers a line almost parallel
 * to its plane.
 */
#include "geometry/LinePlane.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

// A line is six numbers, a point on it and then its direction, which need not have unit length.
// The expected point lies on lineA, not on lineB.
struct LinePlaneSkewCase {
  const char* name;
  double lineA[6], lineB[6];
  bool met;
  double expected[3];
};

// Lines of known nearest points: skew, crossing, parallel (no answer).
TEST(LinePlane, ClosestPointOnLineToLine) {
  const LinePlaneSkewCase cases[] = {
      {"skew lines one unit apart along z", {0, 0, 0, 1, 0, 0}, {3, 5, 1, 0, 2, 0}, true, {3, 0, 0}},
      {"crossing lines give the crossing", {1, 1, 1, 1, 1, 0}, {4, 0, 1, 0, 1, 0}, true, {4, 4, 1}},
      {"unnormalised direction, far origin", {-10, 2, 0, 5, 0, 0}, {0, 0, 7, 0, 0, 3}, true, {0, 2, 0}},
      {"parallel lines", {0, 0, 0, 1, 0, 0}, {0, 1, 0, 2, 0, 0}, false, {0, 0, 0}},
  };
  for (const LinePlaneSkewCase& c : cases) {
    // The nines show that the output is written even on failure: parallel lines must leave zeros.
    double p[3] = {9, 9, 9};
    EXPECT_EQ(ClosestPointOnLine(c.lineA, c.lineB, p), c.met) << c.name;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(p[i], c.expected[i], 1e-12) << c.name << " component " << i;
  }
}

TEST(LinePlane, ProjectPointOnLineGivesTheFootOfThePerpendicular) {
  const struct {
    const char* name;
    double line[6], point[3];
    bool ok;
    double foot[3];
  } cases[] = {
      {"unit direction", {0, 0, 0, 1, 0, 0}, {3, 4, 5}, true, {3, 0, 0}},
      {"long direction, point behind the origin", {1, 1, 0, 0, 4, 0}, {7, -2, 2}, true, {1, -2, 0}},
      {"point on the line", {0, 0, 0, 1, 1, 1}, {2, 2, 2}, true, {2, 2, 2}},
      {"no direction", {1, 2, 3, 0, 0, 0}, {5, 5, 5}, false, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    // A line without direction must fail and still return its own point, here (1, 2, 3).
    double foot[3] = {9, 9, 9};
    EXPECT_EQ(ProjectPointOnLine(c.line, c.point, foot), c.ok) << c.name;
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(foot[i], c.foot[i], 1e-12) << c.name << " component " << i;
  }
}

TEST(LinePlane, IntersectLinePlaneRefusesGrazingLines) {
  const double plane[4] = {0, 0, 2, -4};  // z = 2
  // Height along the line is 0.5 t, so it meets z = 2 at t = 4.
  const double line[6] = {1, 1, 0, 0, 0, 0.5};
  double p[3];
  ASSERT_TRUE(IntersectLinePlane(plane, line, p));
  EXPECT_DOUBLE_EQ(p[2], 2);
  // The slope towards the plane is 1e-12, not zero, and still counts as parallel.
  const double flat[6] = {0, 0, 0, 1, 0, 1e-12};
  EXPECT_FALSE(IntersectLinePlane(plane, flat, p));
}

}  // namespace
