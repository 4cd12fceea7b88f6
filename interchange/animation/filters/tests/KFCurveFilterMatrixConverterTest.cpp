// The matrix converter of the KFCurve family and its transform contexts.
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterMatrixConverter.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/base/math/KFbxRotation.h"

#include <array>
#include <cmath>

namespace {

using Mat = std::array<std::array<double, 4>, 4>;  // column-vector form: p' = M p

Mat MatIdentity() {
  Mat m{};
  for (int i = 0; i < 4; ++i)
    m[i][i] = 1.0;
  return m;
}
// With column vectors the right factor acts first, so a product built by repeated MatMul(m, next)
// lists the outermost transform first. The sum accumulates into r, which therefore has to start at
// zero.
Mat MatMul(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k)
        r[i][j] += a[i][k] * b[k][j];
  return r;
}
// The kit stores row-vector matrices: the column form is the transpose.
Mat MatFromKit(const KFbxAffineMat44& m) {
  // The swapped indices move the kit's translation from its last row into column 3, where
  // MatTranslation puts its own, so both kinds of matrix can be multiplied together.
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = m.Get(j, i);
  return r;
}
Mat MatTranslation(double x, double y, double z) {
  Mat m = MatIdentity();
  m[0][3] = x;
  m[1][3] = y;
  m[2][3] = z;
  return m;
}
Mat MatScaling(double x, double y, double z) {
  Mat m = MatIdentity();
  m[0][0] = x;
  m[1][1] = y;
  m[2][2] = z;
  return m;
}
// The angles are in degrees and go through the kit's own matrix builder, so the tests share its
// Euler convention and check how transforms are composed, not how angles are defined.
Mat MatRotation(double x, double y, double z) {
  KFbxAffineMat44 r;
  const double angles[3] = {x, y, z};
  KFbxMakeRotationMatrix(r.Double44(), angles);
  return MatFromKit(r);
}
KFbxAffineMat44 KitMatrix(const double t[3], const double r[3], const double s[3]) {
  return KFbxAffineMat44(KFbxVector4(t[0], t[1], t[2]), KFbxVector4(r[0], r[1], r[2]), KFbxVector4(s[0], s[1], s[2]));
}
// Largest difference of any two matching elements, so one bound covers the rotation, scaling and
// translation parts together.
double MatDistance(const Mat& a, const Mat& b) {
  double d = 0.0;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      d = std::max(d, std::abs(a[i][j] - b[i][j]));
  return d;
}

class KFCurveFilterMatrixConverterTest : public KFCurvePoolsTest {
protected:
  // "Transform" with T, R, S children of X, Y, Z curves (owned by the node).
  KFCurveNode* MakeTransform(bool withScalingZ = true) {
    // Destroying the returned root also ends the curves that mCurves points to; a test must read
    // them before that.
    KFCurveNode* root = KFCurveNode::Create("Transform", nullptr);
    const char* const channels[3] = {"T", "R", "S"};
    const char* const axes[3] = {"X", "Y", "Z"};
    for (int c = 0; c < 3; ++c) {
      KFCurveNode* channel = KFCurveNode::Create(channels[c], nullptr);
      channel->SetTypeName(channels[c]);
      root->AddChild(channel);
      for (int a = 0; a < 3; ++a) {
        // Leaving out this axis keeps the S node but gives it two children, and mCurves[8] is not
        // set. The missing-curve refusal is provoked this way.
        if (c == 2 && a == 2 && !withScalingZ) continue;
        KFCurveNode* axis = KFCurveNode::Create(axes[a], nullptr);
        KFCurve* curve = KFCurve::New();
        // Scaling rests at 1 so that a transform without scaling keys does not collapse to zero
        // size.
        curve->SetValue(c == 2 ? 1.0f : 0.0f);
        axis->SetKFCurve(curve);
        channel->AddChild(axis);
        // Index order is T, R, S by X, Y, Z, as the converter expects its nine curves: R.Y is 1 *
        // 3 + 1 = 4.
        mCurves[c * 3 + a] = curve;
      }
    }
    return root;
  }
  KFCurve* mCurves[9] = {};
};

TEST_F(KFCurveFilterMatrixConverterTest, Refusals) {
  KFCurveFilterMatrixConverter filter;
  EXPECT_STREQ(filter.GetName(), "FCurve Matrix Converter");
  KFCurve* one = KFCurve::New();
  EXPECT_FALSE(filter.Apply(*one));
  EXPECT_EQ(filter.GetLastErrorCode(), 2);
  // Repeating one curve is enough here, since it is the number of curves that gets refused.
  KFCurve* eight[8] = {one, one, one, one, one, one, one, one};
  EXPECT_FALSE(filter.Apply(eight, 8));
  EXPECT_EQ(filter.GetLastErrorCode(), 3);
  EXPECT_STREQ(filter.GetLastErrorText(), "Matrix Converter, You need 9 curves.");
  KFCurveDestroy(one);

  KFCurveNode* node = MakeTransform(false);
  AddKeys(*mCurves[0], {{0, 1.0f}, {1, 2.0f}});
  // Forcing and a valid period rule out the other reasons to stop, so the refusal below can come
  // from the absent S.Z curve alone.
  filter.SetForceConversion(true);
  filter.SetPeriod(Sec(1.0 / 30));
  EXPECT_FALSE(filter.Apply(*node));
  EXPECT_EQ(filter.GetLastErrorCode(), 3);
  EXPECT_STREQ(filter.GetLastErrorText(), "MatrixConverter, Missing curve.");
  // The refusal has to come before anything is written: T.X still has its two keys.
  EXPECT_EQ(mCurves[0]->GetKeyCount(), 2);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveFilterMatrixConverterTest, PeriodNotAboveZeroIsRefused) {
  for (int64_t ticks : {int64_t(0), int64_t(-1000)}) {
    KFCurveNode* node = MakeTransform();
    AddKeys(*mCurves[3], {{0, 10.0f}, {1, 20.0f}});
    KFCurveFilterMatrixConverter filter;
    // Without forcing, equal contexts also end in error code 1, and the test could pass without
    // the period having been looked at.
    filter.SetForceConversion(true);
    filter.SetPeriod(KTime(ticks));
    EXPECT_FALSE(filter.Apply(*node));
    EXPECT_EQ(filter.GetLastErrorCode(), 1);
    EXPECT_EQ(mCurves[3]->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(mCurves[3]->GetKeyValue(1), 20.0f);
    KFCurveNode::Destroy(node);
  }
}

TEST_F(KFCurveFilterMatrixConverterTest, UnchangedContextsStillRunTheFollowUpFilters) {
  KFCurveNode* node = MakeTransform();
  // Three equal values make a run that the constant key reducer can shorten, which gives the
  // follow-up filter something visible to do.
  AddKeys(*mCurves[0], {{0, 2.0f}, {1, 2.0f}, {2, 2.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurveFilterMatrixConverter filter;
  filter.SetPeriod(Sec(1.0 / 30));
  // The answer tells whether the conversion changed keys. It is false here even though the reducer
  // removes some afterwards, so false does not mean that the curves are untouched.
  EXPECT_FALSE(filter.Apply(*node));
  EXPECT_EQ(filter.GetLastErrorCode(), 1);
  EXPECT_STREQ(filter.GetLastErrorText(), "MatrixConverter, No key were changed by filter.");
  // The constant key reducer ran on the flat translation curve.
  EXPECT_LT(mCurves[0]->GetKeyCount(), 3);
  KFCurveNode::Destroy(node);
}

TEST_F(KFCurveFilterMatrixConverterTest, ForcedIdentityKeysEveryFrame) {
  KFCurveNode* node = MakeTransform();
  // Start and end value of each curve, in the order of mCurves. R.Y runs from 10 to 30, well
  // inside -90..90, so splitting the matrix gives back the same Euler angles and not an equivalent
  // triple.
  const float ends[9][2] = {{0, 3}, {1, -2}, {0.5f, 0.5f}, {-80, 60}, {10, 30}, {0, -45}, {1, 2}, {0.5f, 1.5f}, {1, 1}};
  for (int c = 0; c < 9; ++c)
    AddKeys(*mCurves[c], {{0, ends[c][0]}, {10.0 / 30, ends[c][1]}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurveFilterMatrixConverter filter;
  // Both contexts are identity, so the conversion would be skipped unless forced.
  filter.SetForceConversion(true);
  filter.SetResampleRotation(false);
  // Curves 2 and 8 are flat (0.5 and 1), and the reducer would take keys from them and break the
  // count of 11.
  filter.SetReduceConstantKeys(false);
  filter.SetPeriod(Sec(1.0 / 30));
  EXPECT_TRUE(filter.Apply(*node));
  for (int c = 0; c < 9; ++c) {
    SCOPED_TRACE(c);
    // The range of 10/30 s at a period of 1/30 s has ten steps, hence 11 keys with both ends.
    ASSERT_EQ(mCurves[c]->GetKeyCount(), 11);
    for (int f = 0; f <= 10; ++f) {
      EXPECT_EQ(mCurves[c]->GetKeyTime(f).Get(), Sec(f / 30.0).Get());
      // Linear between the two ends: curve 3 at frame 5 is -80 + 140 * 5 / 10 = -10.
      const float expected = ends[c][0] + (ends[c][1] - ends[c][0]) * float(f) / 10.0f;
      // The tolerance grows with the value because keys are floats: 4e-6 up to magnitude 1, 2.4e-4
      // at 60.
      EXPECT_NEAR(mCurves[c]->GetKeyValue(f), expected, 4e-6 * std::max(1.0f, std::abs(expected)));
    }
  }
  KFCurveNode::Destroy(node);
}

// A leading global offset: the translation defaults follow only while the
// translation is written (the slot does not force it).
TEST_F(KFCurveFilterMatrixConverterTest, KeylessCurvesConvertOnlyTheirDefaults) {
  for (bool writeTranslation : {true, false}) {
    SCOPED_TRACE(writeTranslation);
    KFCurve* curves[9];
    for (int c = 0; c < 9; ++c) {
      curves[c] = KFCurve::New();
      curves[c]->SetValue(c >= 6 ? 2.0f : 0.0f);
    }
    KFCurveFilterMatrixConverter filter;
    KFbxAffineMat44 offset;
    offset.SetTranslation(KFbxVector4(1, 0, 0));
    filter.SetSourceMatrix(int(KFbxMatrixSlot::LeadingGlobal), offset);
    filter.SetWriteTranslation(writeTranslation);
    // No period is set: a period that is not above zero is refused for keyed curves, and these
    // have no keys.
    EXPECT_TRUE(filter.Apply(curves, 9));
    // The source offset moves the origin from 0 to 1 on X, and the empty destination context
    // leaves that move to the translation default.
    EXPECT_FLOAT_EQ(curves[0]->GetValue(), writeTranslation ? 1.0f : 0.0f);
    EXPECT_FLOAT_EQ(curves[6]->GetValue(), 2.0f);
    for (KFCurve* curve : curves) {
      EXPECT_EQ(curve->GetKeyCount(), 0);
      KFCurveDestroy(curve);
    }
  }
}

// Source: a rotation pivot and a trailing (post) rotation; destination: none.
// The transform of the source set and the sampled values equals the one of the
// new keys at every sample.
TEST_F(KFCurveFilterMatrixConverterTest, PivotAndPostRotationKeepTheTransform) {
  KFCurveNode* node = MakeTransform();
  const float ends[9][2] = {{0, 1},  {0.5f, -0.5f}, {0, 0.25f}, {0, 40},  {-20, 10},
                            {5, 30}, {1, 1.5f},     {1, 1},     {1, 0.5f}};
  for (int c = 0; c < 9; ++c)
    AddKeys(*mCurves[c], {{0, ends[c][0]}, {10.0 / 30, ends[c][1]}}, KFCURVE_INTERPOLATION_LINEAR);
  // Apply rewrites the node's curves in place, so the original motion has to be copied first to be
  // evaluated later.
  KFCurve* sources[9];
  for (int c = 0; c < 9; ++c) {
    sources[c] = KFCurve::New();
    sources[c]->CopyFrom(*mCurves[c], true);
  }
  const double zero[3] = {0, 0, 0};
  const double one[3] = {1, 1, 1};
  const double pivotAt[3] = {0.5, -0.25, 0.75};
  const double postAngles[3] = {0, 0, 30};
  const KFbxAffineMat44 pivot = KitMatrix(pivotAt, zero, one);
  const KFbxAffineMat44 post = KitMatrix(zero, postAngles, one);
  KFCurveFilterMatrixConverter filter;
  filter.SetSourceMatrix(int(KFbxMatrixSlot::RotationPivot), pivot);
  filter.SetSourceMatrix(int(KFbxMatrixSlot::TrailingRotation), post);
  // Asks for no translation on purpose. The pivot slot takes part in the composition, so the
  // converter has to turn the flag on itself, which is checked after Apply.
  filter.SetWriteTranslation(false);
  filter.SetResampleRotation(false);
  filter.SetReduceConstantKeys(false);
  filter.SetPeriod(Sec(1.0 / 30));
  EXPECT_TRUE(filter.Apply(*node));
  EXPECT_TRUE(filter.GetWriteTranslation());
  ASSERT_EQ(mCurves[0]->GetKeyCount(), 11);
  // Column-vector form: W = T . P . R . Mpost . P^-1 . S.
  const Mat p = MatFromKit(pivot);
  const Mat pInverse = MatTranslation(-pivotAt[0], -pivotAt[1], -pivotAt[2]);
  for (int f = 0; f <= 10; ++f) {
    SCOPED_TRACE(f);
    float v[9];
    float w[9];
    for (int c = 0; c < 9; ++c) {
      v[c] = sources[c]->Evaluate(Sec(f / 30.0));
      // Reading key f as the sample at f / 30 s relies on the count of 11 asserted above.
      w[c] = mCurves[c]->GetKeyValue(f);
    }
    Mat source = MatMul(MatTranslation(v[0], v[1], v[2]), p);
    source = MatMul(source, MatRotation(v[3], v[4], v[5]));
    source = MatMul(source, MatFromKit(post));
    source = MatMul(source, pInverse);
    source = MatMul(source, MatScaling(v[6], v[7], v[8]));
    // The destination has no pivot or post rotation, so its transform is plain T . R . S. Whole
    // matrices are compared because the new angles and translations differ from the source values
    // by design.
    Mat destination = MatMul(MatTranslation(w[0], w[1], w[2]), MatRotation(w[3], w[4], w[5]));
    destination = MatMul(destination, MatScaling(w[6], w[7], w[8]));
    EXPECT_LT(MatDistance(source, destination), 1e-6);
  }
  for (KFCurve* curve : sources)
    KFCurveDestroy(curve);
  KFCurveNode::Destroy(node);
}

// A destination context of rotations and offsets on slots 0-7: the split of
// a composed transform gives back its translation, rotation and scaling.
TEST(KFbxMatrixSlotSetTest, DecomposeUndoesComposeWithOuterSlotsPeeledFirst) {
  KFbxMatrixSlotSet set;
  const double s1[3] = {1, 1, 1};
  // One row per slot 0-7: translation X, Y, Z, then Euler angles in degrees.
  const double slots[8][6] = {{1, 2, 3, 10, 0, 0},   {0.5, 0, 0, 0, 20, 0}, {0, -1, 0, 0, 0, 30}, {0, 0, 0, 15, 5, 0},
                              {0, 0, 0, 0, -25, 10}, {0, 0, 0, 5, 0, 5},    {0, 0, 0, 12, 0, 0},  {2, 0, 1, 0, 0, -8}};
  for (int slot = 0; slot < 8; ++slot)
    set.Set(slot, KitMatrix(slots[slot], slots[slot] + 3, s1));
  EXPECT_FALSE(set.IsAllIdentity());
  const double t[3] = {0.25, -1.5, 2};
  // The middle angle stays inside -90..90 and the scalings below are positive; otherwise another
  // set of values could describe the same matrix and the comparison would fail.
  const double r[3] = {30, -20, 45};
  const double s[3] = {2, 0.5, 1.25};
  KFbxAffineMat44 rotation;
  KFbxMakeRotationMatrix(rotation.Double44(), r);
  KFbxAffineMat44 f;
  // False because slots 8, 11 and 12 are still identity, so none of them forces the translation to
  // be written.
  EXPECT_FALSE(set.Compose(f, t, rotation, s));
  double t2[3], r2[3], s2[3];
  set.Decompose(f, t2, r2, s2);
  for (int j = 0; j < 3; ++j) {
    EXPECT_NEAR(t2[j], t[j], 1e-9);
    EXPECT_NEAR(r2[j], r[j], 1e-9);
    EXPECT_NEAR(s2[j], s[j], 1e-9);
  }
  set.Reset();
  // Reset keeps the stored matrices, yet a used set has to compare equal to a fresh one
  // afterwards.
  EXPECT_TRUE(set.IsAllIdentity());
  EXPECT_TRUE(set.Equals(KFbxMatrixSlotSet()));
}

}  // namespace
