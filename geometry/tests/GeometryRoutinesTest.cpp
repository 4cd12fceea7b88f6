/*
 * Tests a null-terminated variadic call helper and the point-to-line and point-to-plane distances.
 * The distance cases use axis-aligned geometry with answers that can be worked out by hand.
 * Degenerate lines and planes must return false and leave the distance as it was.
 */
#include "geometry/CdnGeometryRoutines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zp;

namespace {

// Shared by Record and the test that passes it as callback; the test clears it before each run.
std::vector<void*> called;
void Record(void* p) { called.push_back(p); }

TEST(GeometryRoutines, ApplyToEachStopsAtNull) {
  int a, b;
  called.clear();
  EXPECT_EQ(ApplyToEach(Record, &a, &b, nullptr), nullptr);
  EXPECT_EQ(called, (std::vector<void*>{&a, &b}));
  called.clear();
  ApplyToEach(Record, nullptr);
  EXPECT_TRUE(called.empty());
}

TEST(GeometryRoutines, LineDistances) {
  // Two points, not a point and a direction: (0, 0, 0) and (2, 0, 0).
  const double line[6] = {0, 0, 0, 2, 0, 0};
  const struct {
    double p[3];
    bool segment;
    double q[3], d;
  } cases[] = {
      {{5, 3, 0}, false, {5, 0, 0}, 3},
      {{5, 3, 0}, true, {2, 0, 0}, std::sqrt(18.0)},
      {{-4, 1, 0}, true, {0, 0, 0}, std::sqrt(17.0)},
      {{4, 0, 0}, false, {4, 0, 0}, 0},
  };
  // With the segment flag the foot is clamped to an end: (5, 3, 0) goes to (2, 0, 0), at sqrt(9 +
  // 9).
  for (const auto& c : cases) {
    double q[3], d;
    ASSERT_TRUE(ClosestPointOnLine(line, c.p, c.segment, q, &d));
    EXPECT_DOUBLE_EQ(d, c.d);
    for (int k = 0; k < 3; ++k)
      EXPECT_DOUBLE_EQ(q[k], c.q[k]);
  }
  double q[3] = {7, 7, 7}, d = 7;
  const double p[3] = {5, 3, 0};
  EXPECT_TRUE(PointLineDistance(p, line, &d, q));
  EXPECT_DOUBLE_EQ(d, 3);

  const struct {
    double dx;
    bool ok;
  } tolerance[] = {{0, false}, {1e-6, false}, {1e-4, true}};
  for (const auto& t : tolerance) {
    const double l[6] = {0, 0, 0, t.dx, 0, 0};
    double qq[3] = {7, 7, 7}, dd = 7;
    EXPECT_EQ(PointLineDistance(p, l, &dd, qq), t.ok) << t.dx;
    if (!t.ok) {
      EXPECT_EQ(dd, 7);
    }
  }
}

TEST(GeometryRoutines, PlaneDistances) {
  // The normal has length 2, so the value must be divided by it: |2 * 8 - 10| / 2 = 3. The point
  // below gives |2 * 2 - 10| / 2 = 3, so the distance is unsigned.
  const double plane[4] = {0, 0, 2, -10};
  const double above[3] = {0, 0, 8}, below[3] = {0, 0, 2};
  double d = 0;
  ASSERT_TRUE(PointPlaneDistance(above, plane, &d));
  EXPECT_DOUBLE_EQ(d, 3);
  ASSERT_TRUE(PointPlaneDistance(below, plane, &d));
  EXPECT_DOUBLE_EQ(d, 3);
  // The smallest accepted normal length lies between these two.
  const double tiny[4] = {1e-6, 0, 0, 0}, tooTiny[4] = {1e-11, 0, 0, 0};
  EXPECT_TRUE(PointPlaneDistance(above, tiny, &d));
  d = 42;
  EXPECT_FALSE(PointPlaneDistance(above, tooTiny, &d));
  EXPECT_EQ(d, 42);
}

}  // namespace
