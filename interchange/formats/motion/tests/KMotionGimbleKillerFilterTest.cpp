#include "interchange/animation/KFCurveNode.h"
#include "interchange/base/animation/KFCurvePools.h"
#include "interchange/base/animation/KFCurveValueType.h"
#include "interchange/formats/motion/KMotionGimbleKillerFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct GimbleKeyRow {
  double seconds;
  double x, y, z;
};

// Three rotation curves keyed from rows, freed at the end.
struct GimbleCurves {
  KFCurve* curves[3];
  explicit GimbleCurves(const std::vector<GimbleKeyRow>& rows) {
    for (auto& curve : curves)
      curve = KFCurve::Create();
    for (const GimbleKeyRow& row : rows) {
      KTime time;
      time.SetSeconds(row.seconds);
      const double values[3] = {row.x, row.y, row.z};
      for (int c = 0; c < 3; ++c)
        curves[c]->SetKey(curves[c]->AddKeyAt(time), time, float(values[c]));
    }
  }
  ~GimbleCurves() {
    for (KFCurve* curve : curves)
      KFCurveDestroy(curve);
  }
  GimbleCurves(const GimbleCurves&) = delete;
  GimbleCurves& operator=(const GimbleCurves&) = delete;
};

TEST(KMotionGimbleKillerFilterTest, InsertsKeysOnLargeSteps) {
  struct Case {
    const char* name;
    std::vector<GimbleKeyRow> keys;
    int keyCount;       // after the filter
    double middleTime;  // of key 1 when keys were inserted
    double lastX;       // x of the last key
  };
  const Case cases[] = {
      {"5 degrees: nothing added", {{0, 0, 0, 0}, {1, 5, 0, 0}}, 2, 1.0, 5.0},
      {"10 degrees: one key in the middle", {{0, 0, 0, 0}, {1, 10, 0, 0}}, 3, 0.5, 10.0},
      {"closer than 1/1200 s", {{0, 0, 0, 0}, {0.0005, 90, 0, 0}}, 2, 0.0005, 90.0},
      {"359 after 1 is -1", {{0, 1, 0, 0}, {1, 359, 0, 0}}, 2, 1.0, -1.0},
  };
  for (const Case& c : cases) {
    GimbleCurves curves(c.keys);
    KMotionGimbleKillerFilter filter;
    ASSERT_TRUE(filter.Apply(curves.curves, 3)) << c.name;
    ASSERT_EQ(curves.curves[0]->GetKeyCount(), c.keyCount) << c.name;
    EXPECT_NEAR(curves.curves[0]->GetKeyTime(1).GetSeconds(), c.middleTime, 1e-6) << c.name;
    EXPECT_NEAR(curves.curves[0]->GetKeyValue(c.keyCount - 1), c.lastX, 1e-4) << c.name;
    if (c.keyCount == 3) {
      EXPECT_NEAR(curves.curves[0]->GetKeyValue(1), 5.0, 1e-4) << c.name;
    }
  }
}

TEST(KMotionGimbleKillerFilterTest, RefusesTwoCurves) {
  GimbleCurves curves({{0, 0, 0, 0}, {1, 90, 0, 0}});
  KMotionGimbleKillerFilter filter;
  EXPECT_FALSE(filter.Apply(curves.curves, 2));
  EXPECT_EQ(filter.GetLastErrorCode(), 2);
  EXPECT_STREQ(filter.GetLastErrorText(), "Gimble Killer. Not enough animation curves.");
  EXPECT_EQ(curves.curves[0]->GetKeyCount(), 2);
  EXPECT_STREQ(filter.GetName(), "Gimble Killer");
}

TEST(KMotionGimbleKillerFilterTest, PartialSpanLeavesTheRest) {
  GimbleCurves curves({{0, 0, 0, 0}, {1, 40, 0, 0}, {2, 80, 0, 0}});
  KMotionGimbleKillerFilter filter;
  KTime start;
  start.SetSeconds(1.0);
  filter.SetStartTime(start);
  ASSERT_TRUE(filter.Apply(curves.curves, 3));
  // nothing between 0 s and 1 s; keys added between 1 s and 2 s
  EXPECT_NEAR(curves.curves[0]->GetKeyTime(1).GetSeconds(), 1.0, 1e-9);
  EXPECT_GT(curves.curves[0]->GetKeyCount(), 3);
  EXPECT_NEAR(curves.curves[0]->GetKeyValue(curves.curves[0]->GetKeyCount() - 1), 80.0, 1e-4);
}

// A curve node of the named kind with one curve per channel keyed from rows
// (seconds, x, y, z).
class GimbleNodeTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(KFCurveInitializePools()); }
  void TearDown() override {
    if (node) KFCurveNode::Destroy(node);
    KFCurveReleasePools();
  }
  void Make(const char* type, const std::vector<GimbleKeyRow>& rows) {
    node = KFCurveNode::CreateWithComponents(KFCurveValueTypeRegistry::Find(type), type);
    ASSERT_NE(node, nullptr);
    ASSERT_GE(node->GetChildCount(), 3);
    node->CreateMissingCurves();
    for (const GimbleKeyRow& row : rows) {
      KTime time;
      time.SetSeconds(row.seconds);
      const double values[3] = {row.x, row.y, row.z};
      for (int c = 0; c < 3; ++c) {
        KFCurve* curve = node->GetChildAt(c)->GetKFCurve();
        curve->SetKey(curve->AddKeyAt(time), time, float(values[c]));
      }
    }
  }
  KFCurve* Curve(int c) const { return node->GetChildAt(c)->GetKFCurve(); }
  KFCurveNode* node = nullptr;
};

TEST_F(GimbleNodeTest, RefusesATranslationNode) {
  Make("Lcl Translation", {{0, 0, 0, 0}, {1, 90, 0, 0}});
  KMotionGimbleKillerFilter filter;
  EXPECT_FALSE(filter.NeedApply(*node));
  EXPECT_FALSE(filter.Apply(*node));
  EXPECT_EQ(filter.GetLastErrorCode(), 3);
  EXPECT_STREQ(filter.GetLastErrorText(), "Gimble Killer. Not a Rotation node!");
  EXPECT_EQ(Curve(0)->GetKeyCount(), 2);
}

// On a rotation node the span's keys are replaced with the keys after it
// shifted by whole turns, so that the curve joins where the span ends.
TEST_F(GimbleNodeTest, SpanEndJoinsTheKeysAfterIt) {
  Make("Lcl Rotation", {{0, 0, 0, 0}, {1, 5, 0, 0}, {2, 365, 0, 0}, {3, 370, 0, 0}});
  ASSERT_EQ(node->GetLayerType(), 2);
  KMotionGimbleKillerFilter filter;
  KTime stop;
  stop.SetSeconds(2.0);
  filter.SetStopTime(stop);
  ASSERT_TRUE(filter.NeedApply(*node));
  ASSERT_TRUE(filter.ApplyToNode(*node));
  ASSERT_EQ(Curve(0)->GetKeyCount(), 4);
  EXPECT_NEAR(Curve(0)->GetKeyValue(2), 5.0, 1e-4);   // 365 made nearest to 5
  EXPECT_NEAR(Curve(0)->GetKeyValue(3), 10.0, 1e-4);  // 370 joined by the same turn
}

// A four-channel rotation node takes its four curves; the span is replaced
// through the node's four-channel replacement.
TEST_F(GimbleNodeTest, FourChannelNodeTakesFourCurves) {
  Make("Lcl Rotation", {{0, 0, 0, 0}, {1, 3, 0, 0}});
  KFCurveNode* fourth = KFCurveNode::Create("W", nullptr, 0, 0);
  ASSERT_NE(fourth, nullptr);
  node->AddChild(fourth);
  node->CreateMissingCurves();
  node->SetLayerType(4);
  KFCurve* w = Curve(3);
  ASSERT_NE(w, nullptr);
  for (double seconds : {0.0, 1.0}) {
    KTime time;
    time.SetSeconds(seconds);
    w->SetKey(w->AddKeyAt(time), time, 1.0f);
  }
  KMotionGimbleKillerFilter filter;
  ASSERT_TRUE(filter.NeedApply(*node));
  ASSERT_TRUE(filter.Apply(*node));
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(Curve(c)->GetKeyCount(), 2) << c;
  EXPECT_NEAR(Curve(3)->GetKeyValue(0), 1.0, 1e-6);
  EXPECT_NEAR(Curve(0)->GetKeyValue(0), 0.0, 1e-6);
}

}  // namespace
