// Geometry values, lines, planes, frames, intersection queries and the affine transform.
#include "interchange/geometry/tessellation/KFbxGeoAffine.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KFbxTess;

namespace {
// Runs small inputs with hand-worked answers through the value types, the intersection queries and
// the transform, and compares the results. Exact comparison suits results that are returned
// unchanged or come from arithmetic with an exact answer, while rotations and roots get a
// tolerance. Much of the checking concerns degenerate input, such as too-short vectors, unset
// boxes, parallel lines and singular matrices, because callers see those through a false flag, a
// -1 or an unchanged value. The tests share two helpers and no state, so they can run in any
// order.
constexpr double kPi = 3.141592653589793;
// Checks component by component, so a failure names the axis. The tolerance is absolute: 1e-12
// suits coordinates near unit size and would be too strict for very large ones.
void ExpectNear3(const KFbxGeoVec3& a, const KFbxGeoVec3& b, double t = 1e-12) {
  EXPECT_NEAR(a.x, b.x, t);
  EXPECT_NEAR(a.y, b.y, t);
  EXPECT_NEAR(a.z, b.z, t);
}
}  // namespace

TEST(TessGeoValues, DirectionsNormaliseOrBecomeInvalidZero) {
  // A length of 1e-13 is too short to give a direction, so the constructor stores zeros and clears
  // valid. The vector (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
  const KFbxGeoDir3 tiny(1e-13, 0, 0);
  EXPECT_FALSE(tiny.valid);
  EXPECT_EQ(tiny.x, 0);
  const KFbxGeoDir3 d(3, 0, 4);
  EXPECT_TRUE(d.valid);
  EXPECT_DOUBLE_EQ(d.x, 0.6);
  EXPECT_DOUBLE_EQ(d.z, 0.8);
  // The two vector types fail differently: the 3D Normalize sets the vector to zero, while the 2D
  // one further down leaves it as it was. Code that ignores the return value therefore sees
  // different data.
  KFbxGeoVec3 v(1e-13, 0, 0);
  EXPECT_FALSE(v.Normalize());
  EXPECT_EQ(v, KFbxGeoVec3());
  KFbxGeoVec2 w(1e-13, 0);
  EXPECT_FALSE(w.Normalize());
  EXPECT_EQ(w.x, 1e-13);  // unchanged
}

TEST(TessGeoValues, PerpendicularAnglesAndSums) {
  // The result is perpendicular but not of unit length. For (1, 1, 1) the dot product is 0 + 2 - 2
  // = 0, and the length is the square root of 8.
  EXPECT_EQ(Perpendicular({0, 0, 1}), KFbxGeoVec3(0, -1, 0));
  EXPECT_EQ(Perpendicular({1, 1, 1}), KFbxGeoVec3(0, 2, -2));
  // The angle of a direction with itself must be exactly 0. An arc cosine alone could not promise
  // that, because the dot product of a rounded unit vector with itself may miss 1 slightly.
  const KFbxGeoDir3 a(1, 1e-9, 0);
  EXPECT_EQ(Angle(a, a), 0.0);
  double angle = 0;
  // An invalid direction has no angle, so the call returns false, yet it still writes a right
  // angle and the output is never left stale.
  EXPECT_FALSE(AngleChecked(a, KFbxGeoDir3(), &angle));
  EXPECT_EQ(angle, kGeoHalfPi);
  const KFbxGeoVec3 p(1, 2, 3);
  EXPECT_EQ(Centroid(1, &p), p);
  // The sum is not divided by the total weight: one point with weight 2.5 gives (2.5, 5, 7.5), not
  // the point itself.
  const double w = 2.5;
  EXPECT_EQ(WeightedSum(1, &w, &p), p * 2.5);
}

TEST(TessGeoValues, HomogeneousPointsCombineAllFourComponents) {
  // The w component is averaged and weighted like the other three, without projecting first.
  // Projected, a is (1, 2, 3) and b is (0, 0.5, 0.5), whose midpoint would be (0.5, 1.25, 1.75).
  const KFbxGeoVec4 a(2, 4, 6, 2), b(0, 2, 2, 4);
  EXPECT_EQ(Midpoint(a, b), KFbxGeoVec4(1, 3, 4, 3));
  EXPECT_EQ(WeightedPair(0.5, a, 2, b), KFbxGeoVec4(1, 6, 7, 9));
  const KFbxGeoVec4 points[] = {a, b, {1, 0, 1, 0}};
  const double weights[] = {1, 0.5, 2};
  // For x this is 1*2 + 0.5*0 + 2*1 = 4, and for w it is 1*2 + 0.5*4 + 2*0 = 4.
  EXPECT_EQ(WeightedSum(3, weights, points), KFbxGeoVec4(4, 5, 9, 4));
  // One point or none: w0 * p0.
  EXPECT_EQ(WeightedSum(1, weights + 1, points), KFbxGeoVec4(1, 2, 3, 1));
  // A count of 0 still reads the first weight and point, giving 2 * a, so both arrays need at
  // least one element even then.
  EXPECT_EQ(WeightedSum(0, weights + 2, points), KFbxGeoVec4(4, 8, 12, 4));
  EXPECT_EQ(Centroid(2, points), KFbxGeoVec4(1, 3, 4, 3));
  EXPECT_EQ(Centroid(1, points + 1), b);
  // The midpoint of two homogeneous points is not that of their projections.
  EXPECT_EQ(Midpoint(a, b).ToVec3(), KFbxGeoVec3(1.0 / 3, 1, 4.0 / 3));
  EXPECT_EQ(KFbxGeoVec2(1.5, -2).ToVec3(), KFbxGeoVec3(1.5, -2, 0));
}

TEST(TessGeoValues, UnsetBoxAndIntervalRules) {
  // A default box is unset and acts as a box without limits: it contains any point and overlaps
  // any box. It is not an empty box.
  KFbxGeoBox2 unset;
  const KFbxGeoBox2 box(0, 0, 1, 1);
  EXPECT_TRUE(unset.Contains(KFbxGeoVec2(1e9, -1e9)));
  EXPECT_TRUE(unset.Overlaps(box));
  EXPECT_TRUE(box.Overlaps(unset));
  // A finite box cannot hold the unlimited one, so Contains is not symmetric with the Overlaps
  // results above.
  EXPECT_FALSE(box.Contains(unset));
  // The value -1 marks a measure of something unset and differs from the 0 of a flat box.
  EXPECT_EQ(unset.Area(), -1);
  // Extending an unset box leaves it unset. Bounds gathered from points must therefore start from
  // a set box, not from a default one.
  unset.Extend({0.5, 0.5});
  EXPECT_TRUE(unset.IsUnset());
  // Unset is the neutral value for Intersect but swallows everything in Union, as an unlimited
  // region would.
  EXPECT_EQ(unset.Intersect(box), box);
  EXPECT_TRUE(box.Union(unset).IsUnset());
  EXPECT_EQ(unset.DistanceFrom({5, 5}), 0);
  EXPECT_EQ(KFbxGeoInterval().Length(), -1);
  EXPECT_EQ(KFbxGeoBox3().Volume(), -1);
}

TEST(TessGeoValues, IntersectWithTolerance) {
  // The gap between the intervals is 1e-7. With tolerance 0.001 they count as touching and the gap
  // itself comes back in rising order; with 1e-9 they are apart and the result is (0, 0).
  const KFbxGeoInterval a(0, 1), b(1.0000001, 2);
  EXPECT_EQ(IntersectWithTolerance(a, b, 0.001), KFbxGeoInterval(1, 1.0000001));
  EXPECT_EQ(IntersectWithTolerance(a, b, 1e-9), KFbxGeoInterval(0, 0));
  EXPECT_EQ(IntersectWithTolerance(KFbxGeoInterval(), b, 1e-9), b);
  EXPECT_EQ(IntersectWithTolerance(a, KFbxGeoInterval(0.5, 3), 0), KFbxGeoInterval(0.5, 1));
}

TEST(TessGeoLines, LinePlaneAndPlanePlane) {
  const KFbxGeoPlane xy({0, 0, 0}, KFbxGeoDir3(0, 0, 1));
  // Starts as true so that the first false shows the function writes the flag on failure.
  bool ok = true;
  // A line lying in the plane meets it everywhere, so there is no single point. The call reports
  // failure and hands back the line's origin.
  const KFbxGeoLine3 inPlane({1, 2, 0}, KFbxGeoDir3(1, 0, 0));
  EXPECT_EQ(IntersectLineWithPlane(inPlane, xy, KFbxGeoTolerance::Epsilon, &ok), inPlane.origin);
  EXPECT_FALSE(ok);
  // From z = 5 heading down, the line reaches the plane after 5 units, which leaves x and y as
  // they were.
  const KFbxGeoLine3 down({1, 2, 5}, KFbxGeoDir3(0, 0, -1));
  ExpectNear3(IntersectLineWithPlane(down, xy, KFbxGeoTolerance::Epsilon, &ok), {1, 2, 0});
  EXPECT_TRUE(ok);
  // Opposite normals count as parallel just as equal ones do, so planes facing each other have no
  // common line.
  IntersectPlanes(xy, KFbxGeoPlane({0, 0, 3}, KFbxGeoDir3(0, 0, -1)), &ok);
  EXPECT_FALSE(ok);
  // The planes z = 0 and x = 2 meet in a line along y. Neither the origin's y nor the sign of the
  // direction is fixed by the geometry, so the test leaves both open.
  const KFbxGeoLine3 l = IntersectPlanes(xy, KFbxGeoPlane({2, 0, 0}, KFbxGeoDir3(1, 0, 0)), &ok);
  EXPECT_TRUE(ok);
  EXPECT_NEAR(l.origin.x, 2, 1e-12);
  EXPECT_NEAR(l.origin.z, 0, 1e-12);
  EXPECT_NEAR(std::fabs(l.direction.y), 1, 1e-12);
}

struct SegmentCase {
  const char* name;
  KFbxGeoVec2 p0, p1, q0, q1;
  double tolerance;
  // Independent of pointFound. A collinear overlap is a hit without a single point, while segments
  // that miss can still have a point where their extended lines cross, as at (1.01, 0).
  bool result;
  // Position along p0-p1, where 0 is p0 and 1 is p1, or -1 for a miss. It may leave that range by
  // up to the tolerance, as 1.0005 does, so callers that need a point on the segment must clamp
  // it.
  double s;
  bool pointFound;
  KFbxGeoVec2 point;
};

TEST(TessGeoLines, IntersectSegments2Cases) {
  // Collinear segments that merely share an end are a miss here. An overlap of 0.0005 under a
  // tolerance of 0.001 is a hit with a point, and a longer overlap is a hit without one.
  const SegmentCase cases[] = {
      {"collinear meeting at an end", {0, 0}, {1, 0}, {1, 0}, {2, 0}, 1e-9, false, -1, false, {}},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, 1e-9, true, 0.5, false, {}},
      {"collinear touching", {0, 0}, {1, 0}, {0.9995, 0}, {2, 0}, 0.001, true, 0.9995, true, {0.9995, 0}},
      {"crossing", {0, 0}, {1, 1}, {0, 1}, {1, 0}, 1e-9, true, 0.5, true, {0.5, 0.5}},
      {"just beyond the end", {0, 0}, {1, 0}, {1.0005, -1}, {1.0005, 1}, 0.001, true, 1.0005, true, {1.0005, 0}},
      {"beyond the tolerance", {0, 0}, {1, 0}, {1.01, -1}, {1.01, 1}, 0.001, false, -1, true, {1.01, 0}},
      {"parallel", {0, 0}, {1, 0}, {0, 1}, {1, 1}, 1e-9, false, -1, false, {}},
  };
  for (const SegmentCase& c : cases) {
    // No case expects 0, so a call that forgot to write s would fail.
    double s = 0;
    KFbxGeoVec2 point;
    bool found = false;
    EXPECT_EQ(IntersectSegments2(c.p0, c.p1, c.q0, c.q1, c.tolerance, &s, &point, &found), c.result) << c.name;
    EXPECT_NEAR(s, c.s, 1e-12) << c.name;
    EXPECT_EQ(found, c.pointFound) << c.name;
    if (c.pointFound) {
      EXPECT_NEAR(point.x, c.point.x, 1e-12) << c.name;
      EXPECT_NEAR(point.y, c.point.y, 1e-12) << c.name;
    }
  }
}

TEST(TessGeoLines, ClassifySegmentCases) {
  const KFbxGeoBox2 box(0, 0, 1, 1);
  struct {
    KFbxGeoVec2 p, q;
    // The code is 0 for a segment off to one side, 1 for both ends inside, 2 for one end inside, 3
    // for a certain crossing and 4 when the regions of the ends cannot decide. The segment under 4
    // does cross the box, at x = 0 and y = 1/6, so a caller must follow 4 with an exact test.
    int expected;
  } cases[] = {
      {{-1, 0.5}, {2, 0.5}, 3},   // spans along x at mid height
      {{0.5, -1}, {0.5, 2}, 3},   // spans along y
      {{-1, -0.5}, {2, 1.5}, 4},  // corner regions: undecided
      {{0.2, 0.2}, {0.8, 0.8}, 1}, {{0.5, 0.5}, {3, 0.5}, 2}, {{-1, -1}, {-2, 3}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClassifySegment(box, c.p, c.q), c.expected);
}

TEST(TessGeoLines, SolveQuadraticCases) {
  struct {
    // With a = 0 the equation is linear: 2x - 4 = 0 has the one root 2. A double root is reported
    // as two equal roots, and roots come in rising order even when a is negative.
    double a, b, c;
    int count;
    double r0, r1;
  } cases[] = {
      {1, 0, -4, 2, -2, 2}, {0, 2, -4, 1, 2, 0},  {1, 2, 1, 2, -1, -1},
      {1, 0, 4, 0, 0, 0},   {-1, 0, 4, 2, -2, 2}, {1, -3, 2, 2, 1, 2},
  };
  for (const auto& c : cases) {
    double r[2] = {0, 0};
    ASSERT_EQ(SolveQuadratic(c.a, c.b, c.c, r), c.count) << c.a << " " << c.b << " " << c.c;
    // Entries at or past the count are not compared, since nothing is promised about them.
    if (c.count >= 1) EXPECT_NEAR(r[0], c.r0, 1e-12);
    if (c.count == 2) EXPECT_NEAR(r[1], c.r1, 1e-12);
  }
}

TEST(TessGeoLines, LineCylinderRotationAndRayBox) {
  // The axis is vertical through (1, 1). At radius 2 the surface lies at x = -1 and x = 3 along y
  // = 1, so a ray starting from x = -4 hits at t = 3 and t = 7.
  const KFbxGeoLine3 axis({1, 1, 0}, KFbxGeoDir3(0, 0, 1));
  double t[2];
  ASSERT_EQ(IntersectLineCylinder(KFbxGeoRay3({-4, 1, 5}, {1, 0, 0}), axis, 2, t), 2);
  EXPECT_NEAR(t[0], 3, 1e-12);
  EXPECT_NEAR(t[1], 7, 1e-12);
  EXPECT_EQ(IntersectLineCylinder(KFbxGeoRay3({-4, 3, 5}, {1, 0, 0}), axis, 2, t), 1);  // tangent
  EXPECT_EQ(IntersectLineCylinder(KFbxGeoRay3({0, 0, 0}, {0, 0, 1}), axis, 2, t), 0);   // parallel
  // A tilted axis goes through the same transform.
  const KFbxGeoLine3 tilted({0, 0, 0}, KFbxGeoDir3(1, 1, 0));
  // The ray crosses the axis at a right angle at the origin, so radius 1 puts the hits at z = -1
  // and z = 1, 4 and 6 units from the start.
  ASSERT_EQ(IntersectLineCylinder(KFbxGeoRay3({0, 0, -5}, {0, 0, 1}), tilted, 1, t), 2);
  EXPECT_NEAR(t[0], 4, 1e-12);
  EXPECT_NEAR(t[1], 6, 1e-12);

  // Fixes the sense of rotation: a positive angle about +z turns +x towards +y.
  ExpectNear3(RotateAboutAxis({1, 0, 0}, KFbxGeoDir3(0, 0, 1), kPi / 2), {0, 1, 0});

  const KFbxGeoBox2 box(0, 0, 1, 1);
  // The ray is inside the box for t from 1 to 2, so the range 0 to 10 finds it, while the range 0
  // to 0.5 below ends too early.
  EXPECT_TRUE(RayOverlapsBox2({-1, 0.5}, {1, 0}, box, 0, 10));
  EXPECT_FALSE(RayOverlapsBox2({-1, 2}, {1, 0}, box, 0, 10));  // parallel to x, outside in y
  EXPECT_FALSE(RayOverlapsBox2({-1, 0.5}, {1, 0}, box, 0, 0.5));
  EXPECT_TRUE(RayOverlapsBox2({5, 5}, {1, 0}, KFbxGeoBox2(), 0, 1));
}

TEST(TessGeoAffine, RotationInverseAndSingular) {
  KFbxGeoAffine r = KFbxGeoAffine::Identity();
  r.RotateZ(kPi / 2);
  ExpectNear3(r.TransformPoint({1, 0, 0}), {0, 1, 0});

  KFbxGeoAffine m = KFbxGeoAffine::Identity();
  m.Translate({1, 2, 3});
  m.RotateX(0.3);
  m.RotateY(-1.1);
  KFbxGeoAffine inv = m;
  // Invert works in place, so the original is kept for the product. The cofactor route below must
  // agree with it.
  ASSERT_TRUE(inv.Invert());
  EXPECT_TRUE(KFbxGeoAffine::NearEqual(KFbxGeoAffine::Multiply(m, inv), KFbxGeoAffine::Identity(), 1e-12));
  KFbxGeoAffine cof = m;
  ASSERT_TRUE(cof.InvertCofactor());
  EXPECT_TRUE(KFbxGeoAffine::NearEqual(cof, inv, 1e-12));

  KFbxGeoAffine singular = m;
  // Scaling one axis by 0 makes the determinant 0. Both in-place inversions return false, and
  // Inverted returns the matrix unchanged, so its result alone does not reveal the failure.
  singular.ScaleAxes(1, 0, 1);
  const KFbxGeoAffine before = singular;
  EXPECT_FALSE(singular.Invert());
  EXPECT_EQ(singular, before);
  EXPECT_FALSE(singular.InvertCofactor());
  EXPECT_EQ(singular.Inverted(), before);
  bool ok = true;
  singular.NormalMatrix(&ok);
  EXPECT_FALSE(ok);
}

TEST(TessGeoAffine, RotateDirectionToAndMirrors) {
  KFbxGeoAffine same = KFbxGeoAffine::Identity();
  same.RotateDirectionTo(KFbxGeoDir3(0, 0, 1), KFbxGeoDir3(0, 0, 1));
  EXPECT_EQ(same, KFbxGeoAffine::Identity());
  // Opposite directions have a zero cross product and so give no rotation axis; one has to be
  // chosen some other way.
  KFbxGeoAffine flip = KFbxGeoAffine::Identity();
  flip.RotateDirectionTo(KFbxGeoDir3(0, 0, 1), KFbxGeoDir3(0, 0, -1));
  ExpectNear3(flip.TransformVector({0, 0, 1}), {0, 0, -1});
  EXPECT_NEAR(flip.Determinant(), 1, 1e-12);  // a half turn, not a mirror
  KFbxGeoAffine turn = KFbxGeoAffine::Identity();
  turn.RotateDirectionTo(KFbxGeoDir3(1, 0, 0), KFbxGeoDir3(0, 1, 1));
  ExpectNear3(turn.TransformVector({1, 0, 0}), KFbxGeoDir3(0, 1, 1).Vec());

  KFbxGeoAffine mirror = KFbxGeoAffine::Identity();
  mirror.ReflectInPlane(KFbxGeoRay3({0, 0, 0}, {1, 0, 0}));
  // The mirror contributes -1 and the scales 2 * 3 * 4, so the determinant is -24.
  mirror.ScaleAxes(2, 3, 4);
  ASSERT_LT(mirror.Determinant(), 0);
  bool ok = false;
  const KFbxGeoAffine n = mirror.NormalMatrixOriented(&ok);
  ASSERT_TRUE(ok);
  // For a mirroring transform the oriented normal matrix is the inverse transpose with its sign
  // reversed, hence the factor -1 below.
  KFbxGeoAffine expected = mirror.Inverted();
  expected.TransposeLinear();
  EXPECT_TRUE(KFbxGeoAffine::NearEqual(n, expected * -1.0, 1e-15));
  EXPECT_TRUE(KFbxGeoAffine::Identity().TransformBox(KFbxGeoBox3()).IsUnset());
  // The half turn sends z from 0..1 to -1..0, so the old lower corner no longer gives the lower
  // bound, and the box must be sorted out again.
  const KFbxGeoBox3 b = flip.TransformBox(KFbxGeoBox3(0, 0, 0, 1, 1, 1));
  EXPECT_NEAR(b.zmin, -1, 1e-12);
}

TEST(TessGeoLines, FrameCoordinatesRoundTrip) {
  KFbxGeoFrame f;
  // The third point fixes the plane and side but not the length of V: its offset (0, 5, 1) is
  // longer than U, yet V comes out as long as U.
  f.InitFromPoints({1, 0, 0}, {3, 0, 0}, {1, 5, 1});
  EXPECT_NEAR(Dot(f.U, f.V), 0, 1e-12);
  EXPECT_NEAR(f.V.Length(), f.U.Length(), 1e-12);
  // Going to a point and back must return the same pair, so the coordinates count in multiples of
  // U and V, not in units of length.
  const KFbxGeoVec2 uv = FrameCoordinates(f.PointAt(0.25, -0.5), f);
  EXPECT_NEAR(uv.x, 0.25, 1e-12);
  EXPECT_NEAR(uv.y, -0.5, 1e-12);
}

TEST(TessGeoValues, ThreeDimensionalBoxes) {
  const KFbxGeoBox3 a(0, 0, 0, 2, 2, 2), b(1, 1, 1, 3, 4, 5), far(5, 0, 0, 6, 1, 1);
  EXPECT_EQ(a.Union(b), KFbxGeoBox3(0, 0, 0, 3, 4, 5));
  EXPECT_EQ(a.Intersect(b), KFbxGeoBox3(1, 1, 1, 2, 2, 2));
  EXPECT_EQ(KFbxGeoBox3().Intersect(b), b);
  // Apart by 1e-7 on x: within the tolerance the gap is the result.
  const KFbxGeoBox3 near(2.0000001, 0, 0, 3, 1, 1);
  EXPECT_EQ(a.Intersect(near, 1e-3), KFbxGeoBox3(2, 0, 0, 2.0000001, 1, 1));
  // Each axis follows the interval rule by itself. Past the tolerance x collapses to (0, 0), while
  // y and z keep their overlap of 0 to 1.
  EXPECT_EQ(a.Intersect(near, 1e-9), KFbxGeoBox3(0, 0, 0, 0, 1, 1));
  ExpectNear3(b.Centre(), {2, 2.5, 3});
  ExpectNear3(b.Size(), {2, 3, 4});
  ExpectNear3(KFbxGeoBox3().Size(), {-1, -1, -1});
  EXPECT_TRUE(b.Contains(KFbxGeoBox3(1, 1, 1, 2, 2, 2)));
  EXPECT_FALSE(a.Contains(b));
  // On z, b reaches 5 and a reaches 2, so a tolerance of 3 is just enough and the limit is
  // inclusive.
  EXPECT_TRUE(a.Contains(b, 3.0));
  EXPECT_TRUE(a.Overlaps(b));
  EXPECT_FALSE(a.Overlaps(far));
  // The offsets outside the box are 3, 4 and 0, giving 5. An axis within the box's range adds
  // nothing.
  EXPECT_EQ(a.DistanceFrom(KFbxGeoVec3(5, 6, 2)), 5.0);
  EXPECT_EQ(a.DistanceFrom(KFbxGeoVec3(1, 1, 1)), 0.0);
  EXPECT_EQ(a.DistanceFrom(far), 3.0);
  EXPECT_EQ(KFbxGeoBox3(0, 0, 0, 1, 1, 1).DistanceFrom(KFbxGeoBox3(4, 5, 0, 5, 6, 1)), 5.0);
  EXPECT_TRUE(a.NearEqual(KFbxGeoBox3(0, 0, 1e-9, 2, 2, 2), 1e-6));
  EXPECT_FALSE(a.NearEqual(b, 1e-6));
  EXPECT_TRUE(a != b);
  EXPECT_EQ(KFbxGeoBox2(0, 0, 1, 1).DistanceFrom(KFbxGeoBox2(4, 5, 6, 6)), 5.0);
  EXPECT_TRUE(KFbxGeoBox2(0, 0, 1, 1).NearEqual(KFbxGeoBox2(0, 1e-9, 1, 1), 1e-6));
}

TEST(TessGeoValues, SinglePrecisionVectors) {
  // The values used here are exact in single precision, which is why plain equality works.
  const KFbxGeoVec3f a(1, 0, 0), b(0, 1, 0);
  const KFbxGeoVec3f c = Cross(a, b);
  EXPECT_EQ(c.z, 1.0f);
  EXPECT_EQ(Midpoint(a, b).y, 0.5f);
  EXPECT_EQ(WeightedPair(2.0f, a, 3.0f, b).y, 3.0f);
  EXPECT_EQ(Distance(KFbxGeoVec2f(0, 0), KFbxGeoVec2f(3, 4)), 5.0f);
  EXPECT_EQ(SquaredDistance(a, b), 2.0f);
  const KFbxGeoVec2f points[2] = {{0, 0}, {2, 4}};
  const float weights[2] = {0.5f, 0.25f};
  EXPECT_EQ(WeightedSum(2, weights, points).y, 1.0f);
  EXPECT_EQ(Centroid(2, points).x, 1.0f);
  EXPECT_EQ((points[1] - points[0]).y, 4.0f);
  ExpectNear3(KFbxGeoVec3f(1, 2, 3).ToVec3(), {1, 2, 3});
}

TEST(TessGeoLines, FramesRaysAndTranslations) {
  KFbxGeoFrame frame;
  frame.InitFromPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  KFbxGeoFrame same = frame;
  EXPECT_TRUE(frame == same);
  // A shift of 1e-14 separates exact equality from NearEqual.
  same.origin.x = 1e-14;
  EXPECT_TRUE(frame != same);
  EXPECT_TRUE(frame.NearEqual(same));
  EXPECT_FALSE(frame.NearEqual(frame.Reversed()));
  const KFbxGeoFrame moved = frame + KFbxGeoVec3(0, 0, 2);
  EXPECT_EQ(moved.origin, KFbxGeoVec3(0, 0, 2));
  EXPECT_EQ(moved.U, frame.U);
  EXPECT_TRUE(moved - KFbxGeoVec3(0, 0, 2) == frame);

  // FromPoints keeps the full difference (2, 0) as the vector, so a parameter of 1 is the second
  // point. The same ray with vector (1, 0) compares unequal.
  const KFbxGeoRay2 r2 = KFbxGeoRay2::FromPoints({0, 0}, {2, 0});
  EXPECT_TRUE(r2 == KFbxGeoRay2({0, 0}, {2, 0}));
  EXPECT_TRUE(r2 != KFbxGeoRay2({0, 0}, {1, 0}));
  double t = 0;
  // Unclamped, the parameter would be 10 / 4 = 2.5. It is limited to 1, and both the point and t
  // report the limited value.
  EXPECT_EQ(ClosestPointOnRay(KFbxGeoVec2(5, 1), r2, 0.0, 1.0, &t), KFbxGeoVec2(2, 0));
  EXPECT_EQ(t, 1.0);
  const KFbxGeoRay3 r3 = KFbxGeoRay3::FromPointCross({1, 1, 1}, {1, 0, 0}, {0, 1, 0});
  EXPECT_EQ(r3.vector, KFbxGeoVec3(0, 0, 1));
  // The nearest parameter would be -5, which the lower limit turns into -1. The parameter output
  // can be left out, as the next query shows.
  EXPECT_EQ(ClosestPointOnRay(KFbxGeoVec3(0, 0, -4), r3, -1.0, 1.0, &t), KFbxGeoVec3(1, 1, 0));
  EXPECT_EQ(t, -1.0);
  EXPECT_EQ(ClosestPointOnRay(KFbxGeoVec3(0, 0, 1.5), r3, -1.0, 1.0), KFbxGeoVec3(1, 1, 1.5));
  EXPECT_EQ((r3 + KFbxGeoVec3(1, 0, 0)).origin, KFbxGeoVec3(2, 1, 1));
  const KFbxGeoLine3 line = KFbxGeoLine3::FromPoints({0, 0, 0}, {0, 0, 3});
  EXPECT_TRUE(line - KFbxGeoVec3(1, 0, 0) != line);
  EXPECT_EQ((line - KFbxGeoVec3(1, 0, 0)).origin, KFbxGeoVec3(-1, 0, 0));
}
