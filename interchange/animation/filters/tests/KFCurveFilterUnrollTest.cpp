// The unroll filter of the KFCurve family on a rotation node and on three curves.
#include "interchange/animation/KFCurveNode.h"
#include "interchange/animation/filters/KFCurveFilterUnroll.h"
#include "interchange/animation/tests/KFCurveTestSupport.h"
#include "interchange/base/animation/KFCurveAnimationDefaults.h"

#include <vector>

namespace {

class KFCurveFilterUnrollTest : public KFCurvePoolsTest {
protected:
  static KFCurve* UnrollCurve(std::initializer_list<float> values) {
    KFCurve* curve = KFCurve::New();
    double t = 0;
    for (float v : values) {
      AddKeys(*curve, {{t, v}}, KFCURVE_INTERPOLATION_LINEAR);
      t += 1;
    }
    return curve;
  }
  static std::vector<float> UnrollValues(const KFCurve& curve) {
    std::vector<float> out;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
      out.push_back(curve.GetKeyValue(i));
    return out;
  }
};

TEST_F(KFCurveFilterUnrollTest, UnrollsThreeCurvesThroughARotationNode) {
  KFCurve* x = UnrollCurve({170, -170, 170});
  KFCurve* y = UnrollCurve({0, 0, 0});
  KFCurve* z = UnrollCurve({0, 0, 0});
  KFCurve* curves[3] = {x, y, z};
  KFCurveFilterUnroll unroll;
  EXPECT_STREQ(unroll.GetName(), "Unroll Filter");
  EXPECT_TRUE(unroll.Apply(curves, 3));
  EXPECT_EQ(UnrollValues(*x), (std::vector<float>{170, 190, 170}));
  EXPECT_EQ(UnrollValues(*y), (std::vector<float>{0, 0, 0}));
  for (KFCurve* curve : curves)
    KFCurveDestroy(curve);
}

TEST_F(KFCurveFilterUnrollTest, RefusalsAndRatio) {
  KFCurveFilterUnroll unroll;
  KFCurve* x = UnrollCurve({1, 2});
  EXPECT_FALSE(unroll.Apply(*x));
  EXPECT_EQ(unroll.GetLastErrorCode(), 2);
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter, Works only on rotation CurveNodes.");
  KFCurve* two[2] = {x, x};
  EXPECT_FALSE(unroll.Apply(two, 2));
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter, Works only on rotation CurveNodes.");
  KFCurve* e0 = UnrollCurve({});
  KFCurve* e1 = UnrollCurve({});
  KFCurve* e2 = UnrollCurve({});
  KFCurve* empty[3] = {e0, e1, e2};
  EXPECT_FALSE(unroll.Apply(empty, 3));
  EXPECT_EQ(unroll.GetLastErrorCode(), 0);
  EXPECT_STREQ(unroll.GetLastErrorText(), "Unroll Filter, No key to be filtered.");
  const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
  EXPECT_EQ(KFCurveFilterUnroll::UnrollAngleRatio(a, a), 100.0);
  EXPECT_NEAR(KFCurveFilterUnroll::UnrollAngleRatio(a, b), 1.0, 1e-9);
  for (KFCurve* curve : {x, e0, e1, e2})
    KFCurveDestroy(curve);
}

TEST_F(KFCurveFilterUnrollTest, RotationFilterHookFollowsTheMode) {
  const int mode = KFCurveGetRotationFilterMode();
  for (int m : {0, 1, 2}) {
    KFCurveSetRotationFilterMode(m);
    KFCurveNode* node = KFCurveNode::Create("R", nullptr);
    node->SetLayerType(2);
    KFCurve* x = nullptr;
    for (const char* name : {"X", "Y", "Z"}) {
      KFCurveNode* child = KFCurveNode::Create(name, nullptr);
      KFCurve* curve = name[0] == 'X' ? UnrollCurve({170, -170}) : UnrollCurve({0, 0});
      if (!x) x = curve;
      child->SetKFCurve(curve, true);
      node->AddChild(child);
    }
    KFCurveApplyRotationFilter(node, KTIME_MINUS_INFINITE, KTIME_INFINITE);
    if (m == 1)
      EXPECT_GT(x->GetKeyCount(), 2);
    else
      EXPECT_EQ(x->GetKeyValue(1), m == 2 ? 190.0f : -170.0f) << "mode " << m;
    KFCurveNode::Destroy(node);
  }
  KFCurveSetRotationFilterMode(mode);
}

TEST_F(KFCurveFilterUnrollTest, GimbleKillerInsertsKeysUntilStepsAreSmall) {
  KFCurve* x = KFCurve::New();
  AddKeys(*x, {{0.0, 0.0f}, {1.0, 90.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* y = UnrollCurve({0, 0});
  KFCurve* z = UnrollCurve({0, 0});
  KFCurve* curves[3] = {x, y, z};
  KFCurveFilterGimbleKiller killer;
  EXPECT_STREQ(killer.GetName(), "Gimble Killer");
  EXPECT_TRUE(killer.GetSyncBeforeKill());
  EXPECT_TRUE(killer.Apply(curves, 3));
  ASSERT_GT(x->GetKeyCount(), 2);
  EXPECT_EQ(x->GetKeyCount(), y->GetKeyCount());
  for (int k = 1; k < x->GetKeyCount(); ++k) {
    double step = 0.0;
    for (KFCurve* c : curves) {
      const double d = double(c->GetKeyValue(k)) - double(c->GetKeyValue(k - 1));
      step += d * d;
    }
    EXPECT_LT(step, 75.0) << "key " << k;
    EXPECT_GT(x->GetKeyTime(k), x->GetKeyTime(k - 1));
  }
  EXPECT_FLOAT_EQ(x->GetKeyValue(x->GetKeyCount() - 1), 90.0f);

  // Keys closer than 1/1200 s gain none.
  KFCurve* close = KFCurve::New();
  AddKeys(*close, {{0.0, 0.0f}, {0.0005, 90.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* cy = KFCurve::New();
  AddKeys(*cy, {{0.0, 0.0f}, {0.0005, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* cz = KFCurve::New();
  AddKeys(*cz, {{0.0, 0.0f}, {0.0005, 0.0f}}, KFCURVE_INTERPOLATION_LINEAR);
  KFCurve* closeCurves[3] = {close, cy, cz};
  EXPECT_TRUE(killer.Apply(closeCurves, 3));
  EXPECT_EQ(close->GetKeyCount(), 2);
  for (KFCurve* c : {x, y, z, close, cy, cz})
    KFCurveDestroy(c);
}

TEST_F(KFCurveFilterUnrollTest, GimbleKillerRefusals) {
  KFCurveFilterGimbleKiller killer;
  KFCurve* a = UnrollCurve({0, 90});
  KFCurve* b = UnrollCurve({0});
  KFCurve* e = UnrollCurve({});
  EXPECT_FALSE(killer.Apply(*a));
  EXPECT_EQ(killer.GetLastErrorCode(), 2);
  EXPECT_STREQ(killer.GetLastErrorText(), "Not 3 curve");
  KFCurve* two[2] = {a, a};
  EXPECT_FALSE(killer.Apply(two, 2));
  EXPECT_STREQ(killer.GetLastErrorText(), "Need 3 KFCurve to apply a gimble killer filter.");
  KFCurve* noKeys[3] = {e, a, a};
  EXPECT_FALSE(killer.Apply(noKeys, 3));
  EXPECT_EQ(killer.GetLastErrorCode(), 0);
  EXPECT_STREQ(killer.GetLastErrorText(), "No key");
  // Without synchronisation, curves of different key counts are refused untouched.
  killer.SetSyncBeforeKill(false);
  KFCurve* uneven[3] = {a, b, a};
  EXPECT_FALSE(killer.Apply(uneven, 3));
  EXPECT_EQ(killer.GetLastErrorCode(), 2);
  EXPECT_EQ(a->GetKeyCount(), 2);
  KFCurveNode* flat = KFCurveNode::Create("R", nullptr);
  EXPECT_FALSE(killer.Apply(*flat));
  EXPECT_STREQ(killer.GetLastErrorText(), "Gimble Killer. ioCurveNode does not have 3 childs.");
  for (const char* name : {"X", "Y", "Z"})
    flat->AddChild(KFCurveNode::Create(name, nullptr));
  EXPECT_FALSE(killer.Apply(*flat));
  EXPECT_EQ(killer.GetLastErrorCode(), 3);
  EXPECT_STREQ(killer.GetLastErrorText(), "Gimble Killer. Not a Rotation node!");
  KFCurveNode::Destroy(flat);
  for (KFCurve* c : {a, b, e})
    KFCurveDestroy(c);
}

}  // namespace
