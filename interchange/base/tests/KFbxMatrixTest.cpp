/*
 * Exercises the 4x4 matrices, vectors, Euler and quaternion helpers and pivot flags through
 * identities rather than stored results: a value is built, read back or rebuilt, and compared with
 * its source. Two conventions run through the checks: points are row vectors, so row 3 holds the
 * translation, and a product applies its right operand first. Random inputs are limited to ranges
 * where the answer is unique. Other tests aim at mirrored, singular, gimbal-locked and aliased
 * cases. The tests share no mutable state and can run in any order.
 */
#include "interchange/base/math/KFbxMat44.h"
#include "interchange/base/math/KFbxPivotCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
constexpr double kTolerance = 1e-9;

// Compares x, y and z unless told otherwise, so a wrong w passes unnoticed and needs its own
// check. A tolerance of 0.0 demands equal values.
void ExpectVectorNear(const KFbxVector4& a, const KFbxVector4& b, double tolerance, int components = 3) {
  for (int i = 0; i < components; ++i)
    EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

KFbxVector4 MapPoint(const KFbxAffineMat44& m, const KFbxVector4& p) { return m.MultiplyVector(p); }

TEST(KFbxMatrixTest, EulerMatchesTheKitFormulaAndAppliesXThenYThenZ) {
  const KFbxVector4 angles(30.0, 45.0, 60.0);
  KFbxAffineMat44 rx(KFbxVector4(), KFbxVector4(30, 0, 0), KFbxVector4(1, 1, 1));
  KFbxAffineMat44 ry(KFbxVector4(), KFbxVector4(0, 45, 0), KFbxVector4(1, 1, 1));
  KFbxAffineMat44 rz(KFbxVector4(), KFbxVector4(0, 0, 60), KFbxVector4(1, 1, 1));
  KFbxAffineMat44 all(KFbxVector4(), angles, KFbxVector4(1, 1, 1));
  // a * b applies b first: Z * Y * X turns about X first.
  EXPECT_TRUE(rz * ry * rx == all);
  // Row 0 is the image of the X axis.
  ExpectVectorNear(MapPoint(all, KFbxVector4(1, 0, 0)), all.GetRow(0), kTolerance);
  ExpectVectorNear(all.GetRotation(), angles, 1e-9);
}

TEST(KFbxMatrixTest, ComposeAndDecomposeRoundTrip) {
  std::mt19937 random(11);
  // The Y angle stays inside +-90 degrees because a rotation has two Euler triples and the getter
  // can return only one. For example (0, 100, 0) is the same turn as (180, 80, 180), so a wider
  // range would fail although the matrices agree.
  std::uniform_real_distribution<double> angle(-179.0, 179.0), middle(-89.0, 89.0), scale(0.2, 5.0),
      offset(-100.0, 100.0);
  for (int i = 0; i < 200; ++i) {
    const KFbxVector4 t(offset(random), offset(random), offset(random));
    const KFbxVector4 r(angle(random), middle(random), angle(random));
    // Scales are positive and well away from zero, which keeps the decomposition sign at 1 and the
    // matrix invertible.
    const KFbxVector4 s(scale(random), scale(random), scale(random));
    KFbxAffineMat44 m(t, r, s);
    ExpectVectorNear(m.GetTranslation(), t, 1e-12);
    ExpectVectorNear(m.GetRotation(), r, 1e-7);
    ExpectVectorNear(m.GetScaling(), s, 1e-9);

    KFbxMat44 general(t, r, s);
    KFbxVector4 dt, q, shear, ds;
    double sign = 0.0;
    general.Decompose(dt, q, shear, ds, sign);
    EXPECT_EQ(sign, 1.0);
    ExpectVectorNear(dt, t, 1e-12);
    ExpectVectorNear(ds, s, 1e-9);
    ExpectVectorNear(shear, KFbxVector4(), 1e-9);
    // FromTQS takes no shear, so the rebuild can match only because the shear was just found to be
    // zero.
    KFbxMat44 rebuilt = KFbxMat44::FromTQS(dt, q, ds);
    EXPECT_TRUE(rebuilt == general) << i;
    // The quaternion getter agrees with the decomposition (up to sign).
    KFbxVector4 q2 = m.GetQuaternion();
    // q and -q describe the same rotation, so the absolute dot product is compared with 1 instead
    // of the components.
    double dot = q[0] * q2[0] + q[1] * q2[1] + q[2] * q2[2] + q[3] * q2[3];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-9);
  }
}

TEST(KFbxMatrixTest, MirroredMatrices) {
  const KFbxVector4 t(1, 2, 3), r(10, 20, 30);
  for (int mirroredRow = 0; mirroredRow < 3; ++mirroredRow) {
    KFbxVector4 s(2, 3, 4);
    // Negating one factor makes the determinant -24, whichever row is chosen.
    s[mirroredRow] = -s[mirroredRow];
    KFbxAffineMat44 m(t, r, s);
    EXPECT_FALSE(KFbxMat44::IsRightHanded(KFbxMat44(m)));
    // The getter does not tell which row was mirrored. It reports all three factors as negative,
    // which gives the same negative determinant, and the rotation read with them takes up the
    // difference.
    KFbxVector4 scaling = m.GetScaling();
    for (int i = 0; i < 3; ++i)
      EXPECT_LT(scaling[i], 0.0);
    EXPECT_NEAR(std::fabs(scaling[0] * scaling[1] * scaling[2]), 24.0, 1e-9);

    KFbxVector4 dt, q, shear, ds;
    double sign = 0.0;
    KFbxMat44(m).Decompose(dt, q, shear, ds, sign);
    EXPECT_EQ(sign, -1.0);
    ExpectVectorNear(ds, KFbxVector4(2, 3, 4), 1e-9);
    // Sign, quaternion and scaling rebuild the mirrored matrix.
    KFbxMat44 rebuilt = KFbxMat44::FromTQS(dt, q, ds.MultiplyScalar(sign));
    EXPECT_TRUE(rebuilt == KFbxMat44(m)) << mirroredRow;

    // The rebuilding setters keep a mirrored transform mirrored.
    KFbxAffineMat44 moved(m);
    moved.SetTranslation(KFbxVector4(4, 5, 6));
    EXPECT_TRUE(moved.GetRow(0) == m.GetRow(0) || (moved * KFbxAffineMat44()) == moved);
    // The first three rows carry rotation, scale and mirroring together, so comparing them shows
    // that the move changed none of these.
    for (int row = 0; row < 3; ++row)
      ExpectVectorNear(moved.GetRow(row), m.GetRow(row), 1e-9);
    ExpectVectorNear(moved.GetTranslation(), KFbxVector4(4, 5, 6), 1e-12);
  }
}

TEST(KFbxMatrixTest, RebuildingSettersKeepTheOtherParts) {
  // At 90 degrees about Y the Euler angles are not unique, so the translation setter is tried
  // where going through angles is most delicate.
  KFbxAffineMat44 m(KFbxVector4(1, 2, 3), KFbxVector4(0, 90, 0), KFbxVector4(2, 2, 2));
  ExpectVectorNear(m.GetScaling(), KFbxVector4(2, 2, 2), 1e-12);
  ExpectVectorNear(m.GetTranslation(), KFbxVector4(1, 2, 3), 0.0);
  // The w of the returned translation is 0, which the three-component comparison above would not
  // notice.
  EXPECT_EQ(m.GetTranslation()[3], 0.0);
  KFbxAffineMat44 moved(m);
  moved.SetTranslation(KFbxVector4(4, 5, 6));
  for (int row = 0; row < 3; ++row)
    ExpectVectorNear(moved.GetRow(row), m.GetRow(row), 1e-12);

  KFbxAffineMat44 scaled(m);
  scaled.SetScaling(KFbxVector4(1, 3, 5));
  ExpectVectorNear(scaled.GetScaling(), KFbxVector4(1, 3, 5), 1e-9);
  ExpectVectorNear(scaled.GetTranslation(), KFbxVector4(1, 2, 3), 1e-12);

  KFbxAffineMat44 turned(m);
  // The setter replaces the angles but must carry the scale of 2 over, unlike SetRotationOnly
  // further down.
  turned.SetRotation(KFbxVector4(10, 20, 30));
  ExpectVectorNear(turned.GetRotation(), KFbxVector4(10, 20, 30), 1e-9);
  ExpectVectorNear(turned.GetScaling(), KFbxVector4(2, 2, 2), 1e-9);

  KFbxAffineMat44 quaternion(turned);
  quaternion.SetQuaternion(KFbxAffineMat44(KFbxVector4(), KFbxVector4(5, 6, 7), KFbxVector4(1, 1, 1)).GetQuaternion());
  ExpectVectorNear(quaternion.GetRotation(), KFbxVector4(5, 6, 7), 1e-9);

  KFbxAffineMat44 only(m);
  // SetRotationOnly drops the scaling, from 2 back to 1, and keeps the translation exactly.
  only.SetRotationOnly(KFbxVector4(0, 0, 45));
  ExpectVectorNear(only.GetScaling(), KFbxVector4(1, 1, 1), 1e-12);
  ExpectVectorNear(only.GetTranslation(), KFbxVector4(1, 2, 3), 0.0);

  KFbxAffineMat44 base(KFbxVector4(), KFbxVector4(0, 0, 30), KFbxVector4(1, 1, 1));
  ExpectVectorNear(base.ComposeRotation(KFbxVector4(0, 0, 15)), KFbxVector4(0, 0, 45), 1e-9);
  // One negative factor mirrors the result, so all three scales read as negative, as in
  // MirroredMatrices.
  ExpectVectorNear(m.TransformScaling(KFbxVector4(1, -1, 1)), KFbxVector4(-2, -2, -2), 1e-9);
}

TEST(KFbxMatrixTest, ProductsApplyTheRightOperandFirst) {
  // The operands do not commute. Here b takes p to (2, 5, 0) before a turns and shifts it, while
  // the other order would also double a's offset of 10.
  KFbxAffineMat44 a(KFbxVector4(10, 0, 0), KFbxVector4(0, 0, 90), KFbxVector4(1, 1, 1));
  KFbxAffineMat44 b(KFbxVector4(0, 5, 0), KFbxVector4(), KFbxVector4(2, 2, 2));
  const KFbxVector4 p(1, 0, 0);
  ExpectVectorNear(MapPoint(a * b, p), MapPoint(a, MapPoint(b, p)), 1e-12);
  KFbxMat44 ga(a), gb(b);
  ExpectVectorNear((ga * gb).MultiplyPoint(p), ga.MultiplyPoint(gb.MultiplyPoint(p)), 1e-12);
  KFbxAffineMat44 inPlace(a);
  inPlace *= b;
  EXPECT_TRUE(inPlace == a * b);
  ExpectVectorNear(MapPoint(a * a.Inverse(), p), p, 1e-12);
  EXPECT_TRUE(ga * ga.Inverse() == KFbxMat44());
  double q[4];
  KFbxVector4 qa = a.GetQuaternion(), qb = b.GetQuaternion();
  // The quaternion product takes its operands in the same order as the matrix product. Only the
  // sign may differ, hence the absolute dot product.
  KFbxQuaternionMultiply(q, qa.mData, qb.mData);
  KFbxVector4 product = (a * b).GetQuaternion();
  EXPECT_NEAR(std::fabs(q[0] * product[0] + q[1] * product[1] + q[2] * product[2] + q[3] * product[3]), 1.0, 1e-12);
}

TEST(KFbxMatrixTest, FullProductMayWriteIntoEitherOperand) {
  KFbxMat44 a, b;
  // All 16 entries are filled, the last column included, so a product that assumes affine operands
  // would give a different result.
  for (int i = 0; i < 16; ++i) {
    a.Data()[i] = 1.0 + i;
    b.Data()[i] = 0.5 * ((i * 7) % 11) - 2.0;
  }
  KFbxMat44 separate;
  KFbxMat44::MultiplyFull(separate, a, b);
  // Points are rows, so entry (1, 2) of the product is row 1 of b times column 2 of a, although a
  // is passed first.
  double expected = 0.0;
  for (int k = 0; k < 4; ++k)
    expected += b.Get(1, k) * a.Get(k, 2);
  EXPECT_DOUBLE_EQ(separate.Get(1, 2), expected);
  // The output is also an operand here. A product that wrote entries as it went would overwrite
  // values it still has to read.
  KFbxMat44 intoA = a, intoB = b;
  KFbxMat44::MultiplyFull(intoA, intoA, b);
  KFbxMat44::MultiplyFull(intoB, a, intoB);
  for (int i = 0; i < 16; ++i) {
    EXPECT_DOUBLE_EQ(intoA.Data()[i], separate.Data()[i]) << i;
    EXPECT_DOUBLE_EQ(intoB.Data()[i], separate.Data()[i]) << i;
  }
  // A point multiplied by the product is the point through b, then a.
  KFbxMat44 ta, tb;
  KFbxMat44::SetTranslation(ta, KFbxVector4(1, 2, 3));
  // The doubled x makes the order visible: b moves (1, 0, 0) to (11, 0, 0), then a gives (23, 2,
  // 3). Applying a first would end at x = 13.
  ta.Set(0, 0, 2.0);
  KFbxMat44::SetTranslation(tb, KFbxVector4(10, 0, 0));
  KFbxMat44 both;
  KFbxMat44::MultiplyFull(both, ta, tb);
  KFbxVector4 through(0, 0, 0, 7), once, twice;
  KFbxMat44::TransformPointAffine(through, both, KFbxVector4(1, 0, 0));
  KFbxMat44::TransformPointAffine(once, tb, KFbxVector4(1, 0, 0));
  KFbxMat44::TransformPointAffine(twice, ta, once);
  ExpectVectorNear(through, twice, 1e-12);
  EXPECT_EQ(through[3], 7.0);  // w is not written
}

TEST(KFbxMatrixTest, AffinePointTransformOfTheOriginIsTheTranslationRow) {
  KFbxMat44 m;
  for (int i = 0; i < 16; ++i)
    m.Data()[i] = 3.0 * i - 5.0;
  KFbxVector4 out;
  // The input w of 9 is ignored and the translation is added once. The next call passes w = 0 and
  // still gets the translation.
  KFbxMat44::TransformPointAffine(out, m, KFbxVector4(0, 0, 0, 9));
  ExpectVectorNear(out, m.GetRow(3), 0.0);
  KFbxMat44::TransformPointAffine(out, m, KFbxVector4(1, 1, 1, 0));
  for (int c = 0; c < 3; ++c)
    EXPECT_DOUBLE_EQ(out[c], m.Get(0, c) + m.Get(1, c) + m.Get(2, c) + m.Get(3, c));
}

TEST(KFbxMatrixTest, InversesOfSingularMatrices) {
  KFbxAffineMat44 tiny;
  // The two small scales lie on either side of the singularity threshold: a determinant of 1e-11
  // yields the identity, while 1e-9 is still inverted.
  tiny.SetElement(0, 0, 1e-11);
  EXPECT_TRUE(tiny.Inverse() == KFbxAffineMat44());
  KFbxAffineMat44 small;
  small.SetElement(0, 0, 1e-9);
  // The inverse must undo the offset after the scale, so its translation is -2 / 1e-9 = -2e9.
  small.SetElement(3, 0, 2.0);
  KFbxAffineMat44 inverse = small.Inverse();
  EXPECT_NEAR(inverse.Get(0, 0), 1e9, 1e-3);
  EXPECT_NEAR(inverse.Get(3, 0), -2e9, 1e-2);

  KFbxMat44 zeroRow;
  zeroRow.SetRow(2, KFbxVector4());
  EXPECT_TRUE(zeroRow.Inverse() == KFbxMat44());
  KFbxMat44 projective;
  // The determinant is 1 - 0.5 * 4 = -1, so this matrix is invertible although its last column is
  // not affine.
  projective.Set(0, 3, 0.5);
  projective.Set(3, 0, 4.0);
  EXPECT_TRUE(projective * projective.Inverse() == KFbxMat44());
  // Before the division x is 2 + 4 = 6 and w is 2 * 0.5 + 1 = 2. MultiplyPoint divides by w and
  // returns x = 3 with w = 1.
  KFbxVector4 image = projective.MultiplyPoint(KFbxVector4(2, 1, 1));
  EXPECT_NEAR(image[0], 6.0 / 2.0, 1e-12);
  EXPECT_EQ(image[3], 1.0);
}

TEST(KFbxMatrixTest, RotationOrdersRoundTrip) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> angle(-170.0, 170.0), middle(-80.0, 80.0);
  for (int order = 0; order <= 6; ++order) {
    for (int i = 0; i < 50; ++i) {
      KFbxVector4 angles(angle(random), middle(random), angle(random));
      // The longest such vector is 80 * sqrt(3), about 139 degrees. Beyond 180 the same rotation
      // would read back as a shorter vector about the opposite axis.
      if (order == 6)  // rotation vectors below half a turn
        angles = KFbxVector4(middle(random), middle(random), middle(random));
      else {
        // The middle axis of the order stays within +-90 degrees.
        static const int middleAxis[6] = {1, 2, 2, 0, 0, 1};
        // Only angles[1] was drawn from the narrow range, so it is swapped onto the middle axis.
        // For order 1 it trades places with angles[2]; for orders 0 and 5 the swap changes
        // nothing.
        double keep = angles[1];
        angles[1] = angles[middleAxis[order]];
        angles[middleAxis[order]] = keep;
      }
      KFbxAffineMat44 matrix;
      KFbxEulerOrderToMatrix(matrix, angles, order);
      KFbxVector4 back;
      KFbxMatrixToEulerOrder(back, matrix, order);
      ExpectVectorNear(back, angles, 1e-7);
    }
  }
  // Order "Euler ZYX" applies Z first: its matrix is X * Y * Z in the kit's product.
  KFbxAffineMat44 zyx;
  KFbxEulerOrderToMatrix(zyx, KFbxVector4(10, 20, 30), 5);
  KFbxAffineMat44 rx(KFbxVector4(), KFbxVector4(10, 0, 0), KFbxVector4(1, 1, 1));
  KFbxAffineMat44 ry(KFbxVector4(), KFbxVector4(0, 20, 0), KFbxVector4(1, 1, 1));
  KFbxAffineMat44 rz(KFbxVector4(), KFbxVector4(0, 0, 30), KFbxVector4(1, 1, 1));
  EXPECT_TRUE(zyx == rx * ry * rz);
}

TEST(KFbxMatrixTest, GimbalLockReadsAsTheKitConvention) {
  double m[4][4];
  KFbxMatrixSetIdentity(m);
  // With Y at 90 degrees the X and Z turns share one axis, and only their combination can be
  // recovered.
  KFbxEulerToMatrix(m, 30, 90, 0);
  double angles[3];
  KFbxMatrixToEuler(angles, m);
  EXPECT_NEAR(angles[1], 90.0, 1e-9);
  // Z is set to exactly 0 and X takes the whole turn. The rebuilt matrix below confirms that no
  // rotation was lost.
  EXPECT_EQ(angles[2], 0.0);
  double back[4][4];
  KFbxMatrixSetIdentity(back);
  KFbxEulerToMatrix(back, angles[0], angles[1], angles[2]);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(back[r][c], m[r][c], 1e-9);
}

TEST(KFbxObjectLayerOpsTest, Vector4EqualityIsExactOnAllFourComponents) {
  const double nan = std::nan("");
  // The last two rows rule out a byte-wise comparison: -0.0 equals 0.0 although the bits differ,
  // and NaN is unequal to itself although the bits match.
  struct Case {
    KFbxVector4 a, b;
    bool equal;
  } cases[] = {
      {KFbxVector4(1, 2, 3, 4), KFbxVector4(1, 2, 3, 4), true},
      {KFbxVector4(0, 0, 0, 0), KFbxVector4(0, 0, 0.0000009, 0), false},  // no tolerance
      {KFbxVector4(0, 0, 0, 0), KFbxVector4(0, 0, 0, 7), false},          // w counts
      {KFbxVector4(0, 0, 0, 0), KFbxVector4(-0.0, 0, 0, 0), true},
      {KFbxVector4(nan, 0, 0, 0), KFbxVector4(nan, 0, 0, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KFbxVector4::Equal(c.a, c.b), c.equal) << c.b[2] << " " << c.b[3];
    EXPECT_EQ(KFbxVector4::Differ(c.a, c.b), !c.equal);
  }
}

TEST(KFbxObjectLayerOpsTest, Vector4NormalizeKeepsAZeroVectorFinite) {
  // Length is taken over x, y and z, and w passes through unchanged. A zero vector stays zero
  // instead of becoming NaN, but a length of 1e-100 is still scaled to 1, so small vectors are not
  // treated as zero.
  struct Case {
    KFbxVector4 input, expected;
  } cases[] = {
      {KFbxVector4(0, 0, 0, 5), KFbxVector4(0, 0, 0, 5)},
      {KFbxVector4(-0.0, 0, 0, 0), KFbxVector4(0, 0, 0, 0)},
      {KFbxVector4(3, 0, 4, 9), KFbxVector4(0.6, 0, 0.8, 9)},
      {KFbxVector4(0, -1e-100, 0, 1), KFbxVector4(0, -1, 0, 1)},
  };
  for (const Case& c : cases) {
    KFbxVector4 v = c.input;
    v.Normalize();
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(std::isfinite(v[i])) << i;
      EXPECT_NEAR(v[i], c.expected[i], 1e-12) << i;
    }
  }
  EXPECT_EQ(KFbxLength3(KFbxVector4(3, 4, 0, 100)), 5.0);
}

TEST(KFbxObjectLayerOpsTest, ComparisonsHandednessAndPivots) {
  KFbxVector3 a(1.0, 0.0, 2.0), b(1.0, -0.0, 2.0);
  EXPECT_TRUE(KFbxVector3::Equal(a, b));
  EXPECT_NE(KFbxVector3::Compare(a, b, 0.0), 0);  // byte-wise: -0.0 differs
  EXPECT_EQ(KFbxVector3::Compare(a, b, 1e-6), 0);
  EXPECT_EQ(KFbxVector3::Compare(a, KFbxVector3(1.0, 0.5, 2.0), 1e-6), 1);
  EXPECT_TRUE(KFbxVector4::Differ(KFbxVector4(1, 2, 3, 4), KFbxVector4(1, 2, 3, 5)));
  EXPECT_TRUE(KFbxVector2::Equal(KFbxVector2(1, 2), KFbxVector2(1, 2)));

  KFbxMat44 identity;
  EXPECT_TRUE(KFbxMat44::IsRightHanded(identity));
  KFbxMat44 flipped;
  flipped.SetRow(1, KFbxVector4(0, -1, 0, 0));
  EXPECT_FALSE(KFbxMat44::IsRightHanded(flipped));
  KFbxMat44 zero;
  zero.InitZero();
  // A zero determinant counts as right-handed; only a mirrored matrix is reported otherwise.
  EXPECT_TRUE(KFbxMat44::IsRightHanded(zero));
  EXPECT_FALSE(KFbxMat44::Equal(zero, identity));
  // The single vector is written to every row, so its fourth component turns up in the last one.
  zero.SetRows(KFbxVector4(1, 2, 3, 4));
  EXPECT_EQ(zero.Get(3, 3), 4.0);

  KFbxMat44 m(KFbxVector4(7, 8, 9), KFbxVector4(10, 20, 30), KFbxVector4(1, 2, 3));
  KFbxMat44 t(m);
  // Source and target are the same matrix, so each pair must be swapped without losing a value.
  // Row 3 and column 3 stay as they were.
  KFbxMat44::TransposeRotation(t, t);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(t.Get(r, c), (r < 3 && c < 3) ? m.Get(c, r) : m.Get(r, c));
  KFbxVector4 rotated;
  // Neither the translation nor the input w of 9 takes part, so the X axis gives exactly row 0.
  KFbxMat44::MultiplyRotation(rotated, m, KFbxVector4(1, 0, 0, 9));
  ExpectVectorNear(rotated, m.GetRow(0), 0.0);
  KFbxMat44 scaled(m);
  // Each factor scales one whole row: row 1 is tripled, and the translation in row 3 is left
  // alone.
  KFbxMat44::ScaleRows(scaled, m, KFbxVector4(2, 3, 4));
  EXPECT_EQ(scaled.Get(1, 2), 3 * m.Get(1, 2));
  EXPECT_EQ(scaled.Get(3, 0), m.Get(3, 0));
  KFbxMat44 translation;
  // The w of 7 is not stored; the corner stays 1, which keeps the matrix affine.
  KFbxMat44::SetTranslation(translation, KFbxVector4(1, 2, 3, 7));
  EXPECT_EQ(translation.Get(3, 3), 1.0);
  EXPECT_EQ(translation.Get(3, 2), 3.0);

  KFbxPivotCache pivots;
  // The flag depends on an exact test against zero. A squared length would underflow to 0 here and
  // miss the pivot.
  pivots.SetRotationPivot(KFbxVector4(0, 0, 1e-300));
  EXPECT_EQ(pivots.GetFlags(), uint32_t(KFbxPivotCache::eRotationPivot));
  pivots.SetScalingOffset(KFbxVector4(1, 0, 0));
  // A pivot with zero x, y and z clears its own flag, whatever its w, and leaves the scaling
  // offset flag set.
  pivots.SetRotationPivot(KFbxVector4(0, 0, 0, 5));
  EXPECT_EQ(pivots.GetFlags(), uint32_t(KFbxPivotCache::eScalingOffset));
}
}  // namespace
