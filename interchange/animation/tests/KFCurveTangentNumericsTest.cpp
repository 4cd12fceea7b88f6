// Tangent and layer numerics: the bias blend and its inverse, clamped
// automatic derivatives, TCB from derivatives, layer composition.
#include "KFCurveTestSupport.h"
#include "interchange/animation/KFCurveTangentMath.h"
#include "interchange/base/animation/KFCurveLayerCompose.h"
#include "interchange/base/math/KFbxRotation.h"

#include <cmath>

namespace {

TEST(KFCurveTangentNumericsTest, BiasBlendAndDerivatives) {
  const float l = 1.0f, r = 3.0f;
  EXPECT_EQ(KFCurveBiasBlend(0.0f, l, r), 2.0f);
  EXPECT_EQ(KFCurveBiasBlend(100.0f, l, r), l);
  EXPECT_EQ(KFCurveBiasBlend(-100.0f, l, r), r);
  EXPECT_EQ(KFCurveLeftDerivativeFromBias(100.0f, l, r), l);
  EXPECT_EQ(KFCurveRightDerivativeFromBias(100.0f, l, r), r);
  EXPECT_FLOAT_EQ(KFCurveBiasFromLeftDerivative(2.5f, l, r), -50.0f);
  EXPECT_FLOAT_EQ(KFCurveLeftDerivativeFromBias(-50.0f, l, r), 2.5f);
  // Beyond +-500 the quadratic branch is inverted too.
  for (float bias : {-900.0f, -600.0f, 600.0f, 900.0f}) {
    float left = KFCurveLeftDerivativeFromBias(bias, l, r);
    EXPECT_NEAR(KFCurveBiasFromLeftDerivative(left, l, r), bias, 0.05f) << bias;
    float right = KFCurveRightDerivativeFromBias(bias, l, r);
    EXPECT_NEAR(KFCurveBiasFromRightDerivative(right, l, r), bias, 0.05f) << bias;
  }
  // Equal slopes: above, below and at the slope.
  EXPECT_GT(KFCurveBiasFromRightDerivative(5.0f, 2.0f, 2.0f), 500.0f);
  EXPECT_LT(KFCurveBiasFromRightDerivative(-1.0f, 2.0f, 2.0f), -500.0f);
  EXPECT_EQ(KFCurveBiasFromRightDerivative(2.0f, 2.0f, 2.0f), 0.0f);
}

TEST(KFCurveTangentNumericsTest, ClampedAutoSignCases) {
  struct {
    const char* name;
    float before, after, across, expected;
  } cases[] = {
      {"rising: smallest", 1.0f, 2.0f, 1.5f, 1.5f},          {"rising, steep sides: across", 1.0f, 1.0f, 1.0f, 1.0f},
      {"falling: largest", -1.0f, -2.0f, -1.5f, -1.5f},      {"peak: 0", 1.0f, -1.0f, 0.0f, 0.0f},
      {"flat before, rising after", 0.0f, 1.0f, 0.5f, 0.0f}, {"across against after: 0", 1.0f, 1.0f, -0.5f, 0.0f},
      {"rising, small sides", 0.2f, 0.3f, 1.0f, 0.6f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(KFCurveClampedAutoDerivative(c.before, c.after, c.across), c.expected) << c.name;
}

class KFCurveTCBNumericsTest : public KFCurvePoolsTest {};

TEST_F(KFCurveTCBNumericsTest, TCBThroughDerivativesAndBack) {
  KFCurve curve;
  AddKeys(curve, {{0, 0.0f}, {1, 2.0f}, {2, 3.0f}});
  struct {
    float t, c, b;
  } cases[] = {{0.0f, 0.0f, 0.0f}, {0.5f, 0.25f, -0.5f}, {-0.5f, -0.25f, 0.75f}, {0.2f, 0.5f, 0.3f}};
  for (const auto& k : cases) {
    // The curve's own TCB derivatives of the key, then back.
    curve.SetKeyTCB(1, Sec(1), 2.0f, k.t, k.c, k.b);
    float dl = curve.GetKeyLeftSlope(1), dr = curve.GetKeyRightSlope(1);
    float tension = k.t, continuity = 9.0f, bias = 9.0f;
    KFCurveDerivativesToTCB(dl, dr, &tension, &continuity, &bias, curve, 1);
    EXPECT_NEAR(tension, k.t, 1e-6f);
    EXPECT_NEAR(bias, k.b, 1e-5f) << k.t << " " << k.c << " " << k.b;
    EXPECT_NEAR(continuity, k.c, 1e-5f) << k.t << " " << k.c << " " << k.b;
  }
  float tension = 0.3f, continuity = 1.0f, bias = 1.0f;
  KFCurveDerivativesToTCB(1.0f, 1.0f, &tension, &continuity, &bias, curve, 1);  // a tension near 1 stays
  EXPECT_FLOAT_EQ(tension, 0.3f);
}

TEST(KFCurveLayerComposeTest, ComposeWithInverseIsNeutral) {
  const double half = std::sqrt(0.5);
  struct {
    int mode;
    int count;
    double a[4];
    double neutral[4];
  } cases[] = {
      {0, 3, {1.5, -2.0, 4.0}, {0, 0, 0}},        {1, 1, {7.0}, {0}},
      {2, 3, {30.0, -20.0, 45.0}, {0, 0, 0}},     {3, 3, {2.0, -0.5, 8.0}, {1, 1, 1}},
      {4, 4, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 1}}, {4, 4, {0.0, half, 0.0, half}, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    double inverse[4] = {}, out[4] = {};
    KFCurveInverseValue(c.mode, inverse, c.a, c.count);
    KFCurveComposeValues(c.mode, out, c.a, inverse, c.count);
    int channels = c.mode == 2 ? 3 : (c.mode == 4 ? 4 : c.count);
    for (int i = 0; i < channels; ++i)
      EXPECT_NEAR(out[i], c.neutral[i], 1e-12) << "mode " << c.mode << " channel " << i;
  }
  double zero = 0.0, inverse = 0.0;
  KFCurveInverseValue(3, &inverse, &zero, 1);
  EXPECT_TRUE(std::isinf(inverse));
  double a = 1.0, out = 5.0;
  KFCurveComposeValues(9, &out, &a, &a, 1);  // unknown mode: untouched
  EXPECT_EQ(out, 5.0);
}

}  // namespace

namespace {

TEST(KFCurveLayerComposeTest, DirectionToEulerTurnsAOntoB) {
  const double origin[3] = {1.0, 1.0, 1.0};
  struct {
    double a[3], b[3];
  } cases[] = {{{2, 1, 1}, {1, 2, 1}}, {{1, 1, 3}, {2, 2, 1}}, {{1, 3, 1}, {0.5, 1, 1.2}}};
  for (const auto& c : cases) {
    double angles[3];
    KFbxDirectionToEuler(angles, origin, c.a, c.b);
    KFbxDouble44 m;
    KFbxMakeRotationMatrix(m, angles);
    double u[3] = {c.a[0] - 1, c.a[1] - 1, c.a[2] - 1}, v[3] = {c.b[0] - 1, c.b[1] - 1, c.b[2] - 1};
    double lu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    double lv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    m[3][0] = m[3][1] = m[3][2] = 0.0;
    double turned[3];
    KFbxMatrixTransformPoint(turned, m, u);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(turned[i] / lu, v[i] / lv, 1e-9) << i;
  }
  double angles[3];
  const double a[3] = {2, 1, 1}, same[3] = {3, 1, 1}, opposite[3] = {0, 1, 1};
  KFbxDirectionToEuler(angles, origin, a, same);
  EXPECT_EQ(angles[0], 0.0);
  KFbxDirectionToEuler(angles, origin, a, opposite);
  EXPECT_EQ(angles[0], 180.0);
  EXPECT_EQ(angles[1], 0.0);
}

}  // namespace
