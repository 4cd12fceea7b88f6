/*
 * Pins the conventions of the small value types: rotation conversions between matrix, quaternion,
 * axis-angle and rotation vector, then matrix and affine inversion, rectangles and vectors. The
 * rotation tests build a value one way, convert it and compare it with an independent route or a
 * hand-worked answer. Degenerate inputs are compared with tolerance 0, because they must give
 * fixed values rather than merely close ones.
 */
#include "geometry/CdnMatrix.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/CdnRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace zp;

namespace {

void expectMatrixNear(const CdnMatrix33& a, const CdnMatrix33& b, double tol) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

// Compares component by component, so q and -q count as different although they are the same
// rotation. Callers must align the signs first.
void expectQuatNear(const CdnQuaternion& a, const CdnQuaternion& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
  EXPECT_NEAR(a.w, b.w, tol);
}

}  // namespace

TEST(CdnQuaternion, IdentityAndHalfTurns) {
  expectMatrixNear(CdnQuaternion().GetMatrix(), CdnMatrix33(), 0.0);
  expectQuatNear(CdnQuaternion::FromMatrix(CdnMatrix33()), CdnQuaternion(), 0.0);
  // diag(1, -1, -1) is a half turn about x. Its trace is -1, so w is 0 and the conversion cannot
  // divide by w.
  expectQuatNear(CdnQuaternion::FromMatrix(CdnMatrix33(1, 0, 0, 0, -1, 0, 0, 0, -1)), CdnQuaternion(1, 0, 0, 0), 0.0);
  CdnVect3<double> axis;
  double angle = -1.0;
  // -1 in w is the identity as well, with a zero vector part that gives no axis. The fallback is
  // the x axis with angle 0, not a full turn of 2 pi.
  CdnQuaternion(0, 0, 0, -1).GetAxisAngle(axis, angle);
  EXPECT_EQ(axis, CdnVect3<double>(1, 0, 0));
  EXPECT_EQ(angle, 0.0);
  expectQuatNear(RotationVectorToQuaternion({0, 0, 0}), CdnQuaternion(), 0.0);
  // Opposite vectors have a zero cross product, so the half turn needs some perpendicular axis;
  // for x onto -x it is -y.
  expectQuatNear(QuaternionFromTwoVectors({1, 0, 0}, {-1, 0, 0}), CdnQuaternion(0, -1, 0, 0), 0.0);
}

// Matrix and quaternion conversions agree for rotations in every branch of
// Shepperd's method, and the rotation vector survives the round trip.
TEST(CdnQuaternion, RoundTripsOverAllBranches) {
  // The first vector is a small turn, so w is the largest component. The next three have lengths
  // just over 3, making x, y and z the largest in turn. All lengths stay below pi, since a longer
  // vector would come back as the shorter equivalent turn.
  const CdnVect3<double> vectors[] = {
      {0.1, 0.2, 0.3}, {3.0, 0.1, 0.0}, {0.1, 3.0, 0.2}, {0.0, 0.2, 3.0}, {-2.0, 1.0, 0.5}};
  for (const auto& v : vectors) {
    const CdnQuaternion q = RotationVectorToQuaternion(v);
    const CdnMatrix33 m = q.GetMatrix();
    EXPECT_NEAR(m.Determinant(), 1.0, 1e-12);
    CdnQuaternion back = CdnQuaternion::FromMatrix(m);
    // A matrix cannot tell q from -q, so a result in the opposite hemisphere is negated before the
    // component-wise comparison.
    if (back.Dot(q) < 0) back = {-back.x, -back.y, -back.z, -back.w};
    expectQuatNear(back, q, 1e-12);
    const CdnVect3<double> r = q.GetRotationVector();
    EXPECT_NEAR((r - v).Length(), 0.0, 1e-12);
    // Hamilton product composes rotations like matrix products.
    const CdnQuaternion p = QuaternionFromAxisAngle({1, 1, 0}, 0.7);
    expectMatrixNear((p * q).GetMatrix(), p.GetMatrix() * q.GetMatrix(), 1e-12);
  }
}

// A turn about an axis of any length, counter-clockwise seen from its tip.
TEST(CdnQuaternion, RotationFromAxisAngleTurnsAboutTheAxis) {
  // acos(0) is pi / 2, a quarter turn.
  const double kQuarter = std::acos(0.0);
  const struct {
    const char* what;
    CdnVect3<double> axis;
    double angle;
    CdnVect3<double> from, to;
  } cases[] = {
      {"quarter turn about Z takes X to Y", {0, 0, 1}, kQuarter, {1, 0, 0}, {0, 1, 0}},
      {"the axis length does not matter", {0, 0, 5}, kQuarter, {1, 0, 0}, {0, 1, 0}},
      {"a negative angle turns back", {0, 0, 1}, -kQuarter, {1, 0, 0}, {0, -1, 0}},
      {"half turn about X takes Y to -Y", {1, 0, 0}, 2 * kQuarter, {0, 1, 0}, {0, -1, 0}},
      {"the axis itself stays", {1, 1, 1}, 0.9, {2, 2, 2}, {2, 2, 2}},
      {"a third of a turn about the diagonal cycles the axes", {1, 1, 1}, 4 * kQuarter / 3, {1, 0, 0}, {0, 1, 0}},
      {"no angle, no turn", {0, 1, 0}, 0.0, {1, 2, 3}, {1, 2, 3}},
  };
  for (const auto& c : cases) {
    const CdnMatrix33 r = RotationFromAxisAngle(c.axis, c.angle);
    EXPECT_NEAR((r * c.from - c.to).Length(), 0.0, 1e-12) << c.what;
    EXPECT_NEAR(r.Determinant(), 1.0, 1e-12) << c.what;
  }
}

TEST(CdnQuaternion, TwoVectorsTurnsFirstOntoSecond) {
  const CdnVect3<double> a(1, 2, 3), b(-2, 0.5, 1);
  const CdnQuaternion q = QuaternionFromTwoVectors(a, b);
  const CdnVect3<double> turned = q.GetMatrix() * (a / a.Length());
  EXPECT_NEAR((turned - b / b.Length()).Length(), 0.0, 1e-12);
  // Parallel vectors of different length need no turn, and a zero vector has no direction; both
  // give the exact identity.
  expectQuatNear(QuaternionFromTwoVectors(a, a * 2.0), CdnQuaternion(), 0.0);
  expectQuatNear(QuaternionFromTwoVectors({0, 0, 0}, b), CdnQuaternion(), 0.0);
}

TEST(CdnMatrix33, InvertRefusesSingularAndLeavesOutput) {
  // Row 1 is twice row 0, so the determinant is exactly 0. The nines in out show that a refused
  // inversion writes nothing.
  const CdnMatrix33 singular(1, 2, 3, 2, 4, 6, 0, 1, 1);
  CdnMatrix33 out(9, 9, 9, 9, 9, 9, 9, 9, 9);
  EXPECT_FALSE(singular.Invert(out, 1e-12));
  EXPECT_EQ(out.m00, 9.0);
  const CdnMatrix33 m(2, 1, 0, 0, 3, 1, 1, 0, 4);
  ASSERT_TRUE(m.Invert(out, 1e-12));
  expectMatrixNear(m * out, CdnMatrix33(), 1e-15);
  const double affine[6] = {2, 1, 5, -1, 3, 7};
  double inv[6];
  InvertAffine2x3(affine, inv);
  // inv applied after affine is the identity map.
  const double x = 0.3, y = -1.2;
  // The six numbers are two rows of (linear, linear, offset), so u = 2x + y + 5 and v = -x + 3y +
  // 7.
  const double u = affine[0] * x + affine[1] * y + affine[2], v = affine[3] * x + affine[4] * y + affine[5];
  EXPECT_NEAR(inv[0] * u + inv[1] * v + inv[2], x, 1e-15);
  EXPECT_NEAR(inv[3] * u + inv[4] * v + inv[5], y, 1e-15);
}

TEST(CdnRect, EdgesEmptinessAndUnion) {
  // Arguments run left, top, right, bottom. Both pairs are reversed here, and Normalize swaps
  // each: 10 and 0 become 0 and 10, 20 and 5 become 5 and 20.
  CdnRect r(10, 20, 0, 5);
  r.Normalize();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 10);
  EXPECT_EQ(r.top, 5);
  EXPECT_EQ(r.bottom, 20);
  // All four corners belong to the rectangle, so right and bottom are inclusive.
  for (const auto& [x, y] : {std::pair{0, 5}, {10, 20}, {0, 20}, {10, 5}})
    EXPECT_TRUE(r.Contains(x, y));
  EXPECT_FALSE(r.Contains(11, 5));
  // Zero width alone does not make a rectangle empty: this one is still 3 high. The second has no
  // extent in either direction.
  EXPECT_FALSE(CdnRect(0, 0, 0, 3).IsEmpty());
  EXPECT_TRUE(CdnRect(4, 4, 4, 4).IsEmpty());

  CdnRectD d(0, 0, 10, 10);
  // A rectangle lying inside leaves the union unchanged.
  d.Union(CdnRectD(2, 2, 3, 3));
  EXPECT_EQ(d.left, 0.0);
  EXPECT_EQ(d.right, 10.0);
  d.Union(CdnRectD(-1, 5, 12, 11));
  EXPECT_EQ(d.left, -1.0);
  EXPECT_EQ(d.bottom, 11.0);
  // The width is right minus left, 12 - (-1) = 13, with no extra 1 for the inclusive edge.
  EXPECT_EQ(d.Width(), 13.0);
}

TEST(CdnVect, TextFormAndLargestComponent) {
  std::ostringstream out;
  out << CdnVect2<double>(1.5, -2) << '|' << CdnVect3<double>(1, 2, 3);
  EXPECT_EQ(out.str(), "1.5 -2|1 2 3");
  // On equal magnitudes the later index wins: |-3| and |3| tie, and the answer is 1.
  EXPECT_EQ(LargestAbsComponent({-3, 3, 1}), 1);
  EXPECT_EQ(LargestAbsComponent({1, -2, 2}), 2);
  EXPECT_EQ(LargestAbsComponent({5, 1, 1}), 0);
}
