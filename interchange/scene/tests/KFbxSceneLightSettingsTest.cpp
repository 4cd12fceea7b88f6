// Scene light settings: defaults, the clamping setters, shadow planes and Assign.

#include "interchange/scene/document/KFbxSceneLightSettings.h"

#include <gtest/gtest.h>

namespace {

// Checks the defaults first because the cases that follow depend on them: fog start 0.3 and fog
// end 1000 are each other's limits.
TEST(KitSceneLightSettings, DefaultsAndClampingSetters) {
  KFbxSceneLightSettings settings;
  EXPECT_EQ(settings.GetAmbientColor(), KFbxColor(0.4, 0.4, 0.4, 0.0));
  EXPECT_EQ(settings.GetFogColor(), KFbxColor(1.0, 1.0, 1.0, 0.0));
  EXPECT_FALSE(settings.GetFogEnable());
  EXPECT_EQ(settings.GetFogMode(), 0);
  EXPECT_EQ(settings.GetFogStart(), 0.3);
  EXPECT_EQ(settings.GetFogEnd(), 1000.0);
  EXPECT_EQ(settings.GetFogDensity(), 0.002);
  EXPECT_FALSE(settings.GetShadowEnable());
  EXPECT_EQ(settings.GetShadowIntensity(), 0.0);
  EXPECT_EQ(settings.GetShadowPlaneCount(), 0);

  // Pairs a setter with its getter, the value passed in and the value expected back after
  // clamping.
  struct Case {
    const char* what;
    void (KFbxSceneLightSettings::*set)(double);
    double (KFbxSceneLightSettings::*get)() const;
    double value, stored;
  };
  const Case cases[] = {
      {"fog start above the end", &KFbxSceneLightSettings::SetFogStart, &KFbxSceneLightSettings::GetFogStart, 2000,
       1000},
      {"fog start negative", &KFbxSceneLightSettings::SetFogStart, &KFbxSceneLightSettings::GetFogStart, -5, 0},
      {"fog start inside", &KFbxSceneLightSettings::SetFogStart, &KFbxSceneLightSettings::GetFogStart, 0.3, 0.3},
      {"fog end below the start", &KFbxSceneLightSettings::SetFogEnd, &KFbxSceneLightSettings::GetFogEnd, 0.1, 0.3},
      {"fog end", &KFbxSceneLightSettings::SetFogEnd, &KFbxSceneLightSettings::GetFogEnd, 500, 500},
      {"shadow intensity above", &KFbxSceneLightSettings::SetShadowIntensity,
       &KFbxSceneLightSettings::GetShadowIntensity, 301, 300},
      {"shadow intensity below", &KFbxSceneLightSettings::SetShadowIntensity,
       &KFbxSceneLightSettings::GetShadowIntensity, -1, 0},
      {"fog density unlimited", &KFbxSceneLightSettings::SetFogDensity, &KFbxSceneLightSettings::GetFogDensity, -3, -3},
  };
  // The cases share one object and are not reset, so their order matters. Start 2000 is cut to the
  // end, 1000; -5 becomes 0; then start is set to 0.3, and that is the floor which raises an end
  // of 0.1 to 0.3.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    (settings.*c.set)(c.value);
    EXPECT_EQ((settings.*c.get)(), c.stored);
  }
  settings.SetAmbientColor(KFbxColor(0.0, 0.0, 0.0));
  KFbxColor raw;
  raw.mRed = 2.0, raw.mGreen = 0.5, raw.mBlue = -1.0, raw.mAlpha = 0.5;
  // The fields were written one by one, so the setter receives values outside 0 to 1. Red 2.0
  // becomes 1.0 and blue -1.0 becomes 0.0, while green and alpha pass unchanged.
  settings.SetAmbientColor(raw);
  EXPECT_EQ(settings.GetAmbientColor(), KFbxColor(1.0, 0.5, 0.0, 0.5));
}

TEST(KitSceneLightSettings, ShadowPlanesAndAssign) {
  KFbxSceneLightSettings source, target;
  EXPECT_EQ(source.GetShadowPlane(0), nullptr);
  // Here 0 is the ID of the out-of-range error, so a zero ID does not mean that the last call
  // succeeded.
  EXPECT_EQ(source.GetLastErrorID(), 0);
  EXPECT_STREQ(source.GetLastErrorString(), "Index out of range.");

  source.AddShadowPlane(KFbxShadowPlane());
  KFbxShadowPlane second;
  second.mEnable = false;
  second.mOrigin = KFbxVector4(1, 2, 3, 0);
  source.AddShadowPlane(second);
  const KFbxShadowPlane* first = source.GetShadowPlane(0);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->mEnable);
  EXPECT_EQ(first->mOrigin, KFbxVector4(0, 0, 0, 0));
  EXPECT_EQ(first->mNormal, KFbxVector4(0, 1, 0, 0));
  // With two planes the valid indices are 0 and 1; one past the end and a negative index both
  // answer null.
  EXPECT_EQ(source.GetShadowPlane(2), nullptr);
  EXPECT_EQ(source.GetShadowPlane(-1), nullptr);

  source.SetFogEnable(true);
  // Fog mode is kept as given, without a range check.
  source.SetFogMode(7);
  source.SetShadowIntensity(42);
  // The target starts with more planes than the source, so a count of 2 after Assign proves that
  // the list is replaced, neither appended to (5) nor overwritten in place (3).
  target.AddShadowPlane(KFbxShadowPlane());
  target.AddShadowPlane(KFbxShadowPlane());
  target.AddShadowPlane(KFbxShadowPlane());
  target.Assign(source);
  ASSERT_EQ(target.GetShadowPlaneCount(), 2);
  EXPECT_TRUE(target.GetShadowPlane(0)->mEnable);
  EXPECT_FALSE(target.GetShadowPlane(1)->mEnable);
  EXPECT_EQ(target.GetShadowPlane(1)->mOrigin, KFbxVector4(1, 2, 3, 0));
  EXPECT_TRUE(target.GetFogEnable());
  EXPECT_EQ(target.GetFogMode(), 7);
  EXPECT_EQ(target.GetShadowIntensity(), 42.0);

  // Restoring the defaults also empties the plane list.
  target.RestoreDefaultSettings();
  EXPECT_EQ(target.GetShadowPlaneCount(), 0);
  EXPECT_EQ(target.GetFogMode(), 0);
}

}  // namespace
