// Edge cases of the quaternion, frame, chain, axis-rotation and ray-sphere functions.

#include "interchange/base/math/KFbxQuat.h"
#include "interchange/base/math/KFbxVectorRotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double kRotMathsPi = 3.14159265358979323846;

// One row of the table: a label for the failure trace and a check that does its own expectations.
struct RotationMathsCase {
  const char* name;
  std::function<void()> check;
};

// Compares the first three components only; a check that cares about the fourth tests it
// separately.
void expectVector(const KFbxVector4& v, double x, double y, double z, double tolerance = 1e-12) {
  EXPECT_NEAR(v[0], x, tolerance);
  EXPECT_NEAR(v[1], y, tolerance);
  EXPECT_NEAR(v[2], z, tolerance);
}

// Rotation angle of a quaternion in degrees.
double quatAngleDegrees(const KFbxQuat& q) {
  // Taking the absolute value makes q and -q, which are the same rotation, give the same angle
  // between 0 and 180. Dividing by the length admits non-unit input, but a zero quaternion would
  // give 0/0. For a quarter turn the ratio is about 0.7071, its arc cosine 45 degrees, and the
  // result 90.
  return 2.0 * std::acos(std::fabs(q[3]) / q.Length()) * 180.0 / kRotMathsPi;
}

const std::vector<RotationMathsCase>& rotationMathsCases() {
  // Built once, on the first call. In the first row two segments of length 1 reach at most 2, so
  // the distance 3 is clamped and the angle is that of a straight line, pi.
  static const std::vector<RotationMathsCase> cases = {
      {"two segment angle clamps the distance",
       [] { EXPECT_DOUBLE_EQ(KFbxTwoSegmentAngle(3.0, 1.0, 1.0), kRotMathsPi); }},
      {"clamp shortens 90 degrees to 30",
       [] {
         KFbxQuat q = KFbxQuatFromAxisAngle(KFbxVector4(0, 0, 1), kRotMathsPi / 2.0);
         KFbxQuatClampAngle(q, 30.0);
         EXPECT_NEAR(quatAngleDegrees(q), 30.0, 1e-9);
         EXPECT_NEAR(q[0], 0.0, 1e-15);
         EXPECT_NEAR(q[1], 0.0, 1e-15);
         // The angle helper ignores the sense of rotation, so the sign of the Z part is checked
         // here to show that the turn was shortened and not reversed.
         EXPECT_GT(q[2], 0.0);
       }},
      {"clamp keeps 10 degrees under a 30 limit",
       [] {
         const KFbxQuat original = KFbxQuatFromAxisAngle(KFbxVector4(1, 0, 0), 10.0 * kRotMathsPi / 180.0);
         KFbxQuat q = original;
         KFbxQuatClampAngle(q, 30.0);
         // A tolerance of 0 demands the very same components, so rebuilding the quaternion with
         // rounding errors would fail.
         EXPECT_EQ(q.Compare(original, 0.0), 0);
       }},
      {"inverse of zero is zero",
       [] {
         KFbxQuat q;
         q.Inverse();
         for (int i = 0; i < 4; ++i)
           EXPECT_EQ(q[i], 0.0);
       }},
      {"inverse of a non-unit quaternion",
       [] {
         // The squared length is 2, so the inverse is (0, 0, -0.5, 0.5). Conjugating without
         // dividing by 2 would give a product of (0, 0, 0, 2).
         KFbxQuat q(0.0, 0.0, 1.0, 1.0);
         const KFbxQuat original = q;
         q.Inverse();
         const KFbxQuat product = original * q;
         EXPECT_EQ(product.Compare(KFbxQuat(0, 0, 0, 1), 1e-12), 0);
       }},
      {"signed decomposition of a mirrored matrix",
       [] {
         // The diagonal -2, 3, 4 has determinant -24, hence mirrored. The mirroring goes into the
         // scale by negating all three factors. Dividing the rows by -2, -3 and -4 then leaves the
         // diagonal 1, -1, -1, a proper half turn about X.
         KFbxAffineMat44 m;
         m.SetElement(0, 0, -2.0);
         m.SetElement(1, 1, 3.0);
         m.SetElement(2, 2, 4.0);
         // Row 3 holds the translation, so this value comes back as the X part of t.
         m.SetElement(3, 0, 5.0);
         EXPECT_TRUE(KFbxIsMirrored(m));
         KFbxVector4 t, s;
         KFbxAffineMat44 r;
         KFbxDecomposeTRSSigned(t, r, s, m);
         expectVector(s, -2.0, -3.0, -4.0);
         expectVector(t, 5.0, 0.0, 0.0);
         EXPECT_DOUBLE_EQ(r.Get(0, 0), 1.0);
         EXPECT_DOUBLE_EQ(r.Get(1, 1), -1.0);
         // Signs can be split between rotation and scale in more than one way; recomposing shows
         // that this split still gives the input matrix.
         KFbxAffineMat44 back;
         KFbxComposeTRS(back, t, r, s);
         EXPECT_EQ(KFbxAffineMat44::Compare(back, m, 1e-12), 0);
       }},
      {"swing-twist of 90 degrees about X",
       [] {
         KFbxQuat q = KFbxQuatFromAxisAngle(KFbxVector4(1, 0, 0), kRotMathsPi / 2.0);
         const KFbxVector4 st = q.GetSwingTwist();
         // A turn about X is all twist, reported in radians in the first component, with no swing
         // in the other two.
         expectVector(st, kRotMathsPi / 2.0, 0.0, 0.0);
         EXPECT_EQ(st[3], 0.0);
       }},
      {"swing-twist of the identity", [] { expectVector(KFbxQuat(0, 0, 0, 1).GetSwingTwist(), 0.0, 0.0, 0.0); }},
      {"chain solve on target leaves the joints",
       [] {
         // Two segments of length 1 make up the total of 2, and the last joint already sits on the
         // target.
         KFbxVector4 joints[3] = {KFbxVector4(0, 0, 0), KFbxVector4(1, 0, 0), KFbxVector4(1, 1, 0)};
         const double target[3] = {1.0, 1.0, 0.0};
         KFbxChainSolve(joints, 3, 2.0, target, 4);
         expectVector(joints[0], 0, 0, 0);
         expectVector(joints[1], 1, 0, 0);
         expectVector(joints[2], 1, 1, 0);
       }},
      {"chain solve turns a two-joint chain onto the target",
       [] {
         // The target lies exactly one segment length from the root, so a single quarter turn from
         // X to Y reaches it and the root need not move.
         KFbxVector4 joints[2] = {KFbxVector4(0, 0, 0), KFbxVector4(1, 0, 0)};
         const double target[3] = {0.0, 1.0, 0.0};
         KFbxChainSolve(joints, 2, 1.0, target, 1);
         expectVector(joints[1], 0, 1, 0);
       }},
      {"axis-angle about (0, 0, 2) by 90 degrees",
       [] {
         KFbxMat44 m;
         // The angle is in degrees here, whereas KFbxQuatFromAxisAngle takes radians. The axis has
         // length 2 and must be normalised, or the matrix would no longer be a pure rotation.
         KFbxMatrixFromAxisAngle(m, 90.0, KFbxVector4(0, 0, 2));
         expectVector(m.GetRow(0), 0.0, 1.0, 0.0);
         EXPECT_EQ(m.Get(3, 3), 1.0);
       }},
      {"axis-angle about a zero axis is the identity",
       [] {
         KFbxMat44 m;
         // Scaling first makes the matrix differ from the identity, so the check fails if the
         // function merely returns without writing.
         KFbxMatrixScale(m, m, 3.0);
         EXPECT_TRUE(KFbxMat44::Equal(KFbxMatrixFromAxisAngle(m, 45.0, KFbxVector4()), KFbxMat44()));
       }},
      {"rotation between vectors",
       [] {
         // The first point is the common origin, which leaves the directions (1, 0, 0) and (0, 0,
         // 2). X turns onto Z, and the longer second direction does not scale the result.
         KFbxMat44 m;
         KFbxMatrixFromVectors(m, KFbxVector4(1, 1, 1), KFbxVector4(2, 1, 1), KFbxVector4(1, 1, 3));
         expectVector(m.GetRow(0), 0.0, 0.0, 1.0);
       }},
      {"ray through a unit sphere",
       [] {
         KFbxVector4 nearPoint, farPoint;
         // The ray starts at x = -2 and crosses the sphere at x = -1 and x = 1. The last argument
         // picks the nearer crossing when true, the farther when false.
         EXPECT_TRUE(
             KFbxRaySphereIntersect(nearPoint, KFbxVector4(), 1.0, KFbxVector4(-2, 0, 0), KFbxVector4(1, 0, 0), true));
         EXPECT_TRUE(
             KFbxRaySphereIntersect(farPoint, KFbxVector4(), 1.0, KFbxVector4(-2, 0, 0), KFbxVector4(1, 0, 0), false));
         expectVector(nearPoint, -1, 0, 0);
         expectVector(farPoint, 1, 0, 0);
       }},
      {"ray missing the sphere leaves the output",
       [] {
         // The line runs at y = 2, outside radius 1. The odd starting values reveal any write to
         // the output on a miss.
         KFbxVector4 out(7, 8, 9);
         EXPECT_FALSE(
             KFbxRaySphereIntersect(out, KFbxVector4(), 1.0, KFbxVector4(-2, 2, 0), KFbxVector4(1, 0, 0), true));
         expectVector(out, 7, 8, 9);
       }},
      {"a line missing the sphere folds back into it",
       [] {
         KFbxVector4 out;
         // At y = 1.5 the line passes outside the sphere, yet the call succeeds. Only the distance
         // from the centre is checked, not where on the surface the point lies.
         EXPECT_TRUE(KFbxFoldLineIntoSphere(out, KFbxVector4(), 1.0, KFbxVector4(-5, 1.5, 0), KFbxVector4(1, 0, 0)));
         EXPECT_NEAR(out.Length(), 1.0, 1e-12);
       }},
      {"vector helpers",
       [] {
         const double a[3] = {3, 4, 12}, b[3] = {1, 1, 1};
         double d[3];
         KFbxVectorSubtract(d, a, b, 3);
         // 12 - 1 = 11. The squared length is 9 + 16 + 144 = 169, and a count of 0 sums nothing.
         EXPECT_EQ(d[2], 11.0);
         EXPECT_EQ(KFbxVectorSquaredLength(a, 3), 169.0);
         EXPECT_EQ(KFbxVectorSquaredLength(a, 0), 0.0);
       }},
  };
  return cases;
}

}  // namespace

TEST(KFbxRotationMathsTest, EdgeCases) {
  for (const RotationMathsCase& c : rotationMathsCases()) {
    // Adds the row's name to failures raised inside the check. The expectations are non-fatal, so
    // later rows still run.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

#include "interchange/base/math/KFbxEulerContinuity.h"

TEST(KFbxRotationMathsTest, KeepContinuousAroundHalfTurns) {
  struct {
    // The value moves by whole turns only if it is more than 180 from the reference: 10 against
    // 190 stays, 10 against 190.001 becomes 370. Several turns may be needed, as in 725 - 720 = 5.
    double value, reference, expected;
  } const cases[] = {
      {10.0, 190.0, 10.0},    {10.0, 190.001, 370.0}, {10.0, -170.0, 10.0}, {10.0, -170.001, -350.0},
      {-170.0, 170.0, 190.0}, {350.0, 0.0, -10.0},    {725.0, 0.0, 5.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(KFbxEulerKeepContinuous(c.value, c.reference), c.expected) << c.value << " near " << c.reference;
}

TEST(KFbxRotationMathsTest, ClosestSolutionFlipsOnTiesAndBalancesGimbalLock) {
  const int xyz[3] = {0, 1, 2};
  double out[3];
  // Both candidates at the same distance: the flipped one wins.
  const double tieIn[3] = {0.0, 45.0, 0.0}, tiePrevious[3] = {90.0, 90.0, 90.0};
  // The flipped form adds 180 to the outer angles and takes 180 - 45 = 135 for the middle one.
  // Both candidates differ from the previous angles by 90, 45 and 90. The return value tells
  // whether the flip was chosen.
  EXPECT_TRUE(KFbxEulerClosestSolution(out, tieIn, tiePrevious, xyz));
  EXPECT_DOUBLE_EQ(out[0], 180.0);
  EXPECT_DOUBLE_EQ(out[1], 135.0);
  EXPECT_DOUBLE_EQ(out[2], 180.0);

  // Middle angle 90: the outer deviation is shared, the rotation kept.
  const double lockedIn[3] = {10.0, 90.0, 0.0}, lockedPrevious[3] = {0.0, 90.0, 0.0};
  EXPECT_FALSE(KFbxEulerClosestSolution(out, lockedIn, lockedPrevious, xyz));
  // With the middle angle at 90 the outer two turn about the same line, so the deviation of 10 can
  // be split into 5 and 5. The absolute values leave the signs open; the matrix comparison below
  // settles them.
  EXPECT_NEAR(std::fabs(out[0]), 5.0, 1e-9);
  EXPECT_NEAR(std::fabs(out[2]), 5.0, 1e-9);
  KFbxDouble44 expected, actual;
  KFbxMatrixSetIdentity(expected);
  KFbxMatrixSetIdentity(actual);
  KFbxRotationOrder(0).EulerToMatrix(expected, lockedIn);
  KFbxRotationOrder(0).EulerToMatrix(actual, out);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(actual[r][c], expected[r][c], 1e-9);

  // The other names forward; code 12 copies.
  double viaOrder[3], viaAlias[3];
  const double in[3] = {170.0, 20.0, -170.0}, previous[3] = {-170.0, 10.0, 170.0};
  const bool flipped = KFbxEulerClosestForOrder(4, out, in, previous);
  EXPECT_EQ(KFbxRotationOrder(4).ClosestEuler(viaOrder, in, previous), flipped);
  // This function is given 5 where the other two are given 4, and must still agree with them
  // exactly.
  EXPECT_EQ(KFbxEulerMakeClosest(5, viaAlias, in, previous), flipped);
  for (int a = 0; a < 3; ++a) {
    EXPECT_EQ(viaOrder[a], out[a]);
    EXPECT_EQ(viaAlias[a], out[a]);
  }
  EXPECT_FALSE(KFbxEulerClosestForOrder(12, out, in, previous));
  for (int a = 0; a < 3; ++a)
    EXPECT_EQ(out[a], in[a]);
}

TEST(KFbxRotationMathsTest, OffsetsAndQuality) {
  double offsets[3];
  const double a[3] = {0.0, 0.0, 0.0}, b[3] = {360.0, -720.0, 10.0};
  // Offsets are whole turns only: 360 and -720 are kept, while a difference of 10 rounds to 0. The
  // offsets are filled in although the call returns false.
  EXPECT_FALSE(KFbxEulerOffset(0, offsets, a, b));
  EXPECT_DOUBLE_EQ(offsets[0], 360.0);
  EXPECT_DOUBLE_EQ(offsets[1], -720.0);
  EXPECT_DOUBLE_EQ(offsets[2], 0.0);
  EXPECT_EQ(KFbxUnrollQuality(a, a), 100.0);
  const double c[3] = {1.0, 0.0, 0.0}, d[3] = {1.0, 1.0, 0.0};
  EXPECT_GT(KFbxUnrollQuality(c, d), 0.0);
}
