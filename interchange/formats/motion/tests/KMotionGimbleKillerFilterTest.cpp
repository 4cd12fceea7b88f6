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

}  // namespace
