// Global settings: property table, axis system and unit written through to
// the properties, time settings, copy and the scene's settings object.

#include "interchange/base/time/KTime.h"
#include "interchange/scene/document/KFbxGlobalSettings.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneLightSettings.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <string>

namespace {

using KitGlobalSettingsTest = KitSceneTest;

TEST_F(KitGlobalSettingsTest, PropertiesInConstructionOrderWithDefaults) {
  KFbxGlobalSettings* settings = KFbxGlobalSettings::Create(mManager, "GlobalSettings");
  ASSERT_NE(settings, nullptr);
  struct Row {
    const char* name;
    const char* type;
  };
  // The table is in creation order, and the loop below compares by position, so a property added
  // in the middle shifts the rows after it.
  const Row rows[] = {{"UpAxis", "Integer"},         {"UpAxisSign", "Integer"},
                      {"FrontAxis", "Integer"},      {"FrontAxisSign", "Integer"},
                      {"CoordAxis", "Integer"},      {"CoordAxisSign", "Integer"},
                      {"OriginalUpAxis", "Integer"}, {"OriginalUpAxisSign", "Integer"},
                      {"UnitScaleFactor", "Number"}, {"OriginalUnitScaleFactor", "Number"},
                      {"AmbientColor", "Color"},     {"DefaultCamera", "KString"},
                      {"TimeMode", "Enum"},          {"TimeSpanStart", "Time"},
                      {"TimeSpanStop", "Time"},      {"CustomFrameRate", "Number"}};
  KFbxPropertyIterator it(settings);
  int i = 0;
  // The bound of 16 keeps rows[i] inside the table should the object have more properties; the
  // count after the loop catches an object with fewer.
  for (it.First(); !it.AtEnd() && i < 16; it.Next(), ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_STREQ(it.property.GetName().Text(), rows[i].name);
    EXPECT_STREQ(it.property.GetDataType().GetName(), rows[i].type);
    // The five bits are tested one at a time, so a failure comes from a single flag.
    for (uint32_t flag : {0x01u, 0x02u, 0x08u, 0x20u, 0x40u})
      EXPECT_FALSE(it.property.HasFlag(flag));
  }
  EXPECT_EQ(i, 16);
  // These values follow the first eight rows of the table, which is why rows[k].name can label a
  // failure. OriginalUpAxis starts at -1, while the current UpAxis starts at 1.
  const int32_t ints[] = {1, 1, 2, 1, 0, 1, -1, 1};
  const KFbxProperty* intProperties[] = {
      &settings->UpAxis,    &settings->UpAxisSign,    &settings->FrontAxis,      &settings->FrontAxisSign,
      &settings->CoordAxis, &settings->CoordAxisSign, &settings->OriginalUpAxis, &settings->OriginalUpAxisSign};
  for (int k = 0; k < 8; ++k)
    EXPECT_EQ(intProperties[k]->GetInt(), ints[k]) << rows[k].name;
  EXPECT_EQ(settings->UnitScaleFactor.GetDouble(), 1.0);
  EXPECT_EQ(settings->OriginalUnitScaleFactor.GetDouble(), 1.0);
  EXPECT_EQ(settings->GetAmbientColor(), KFbxColor(0, 0, 0));
  EXPECT_STREQ(settings->GetDefaultCamera().Text(), "Producer Perspective");
  // Sixteen entries means indexes 0 to 15, so "TimeModeCount" is itself an entry of the list,
  // right after "Custom" at 14.
  EXPECT_EQ(settings->TimeMode.GetEnumCount(), 16);
  EXPECT_STREQ(settings->TimeMode.GetEnumValue(14), "Custom");
  EXPECT_STREQ(settings->TimeMode.GetEnumValue(15), "TimeModeCount");
  EXPECT_EQ(settings->CustomFrameRate.GetDouble(), -1.0);

  // The axis defaults checked above, 1, 1, 2, 1, 0, 1, together equal the convention built from 3.
  EXPECT_EQ(settings->GetAxisSystem(), KFbxAxisConvention(3));
  EXPECT_EQ(settings->GetSystemUnit(), (KFbxUnitScale{1, 1}));
  EXPECT_EQ(settings->GetOriginalUpAxis(), -1);
  const int global = KTime::GetGlobalTimeMode();
  // A new object follows the global time mode, and 6 stands in when that mode is 0. Reading the
  // global value first keeps the check valid whatever mode the process runs in.
  EXPECT_EQ(settings->GetTimeMode(), global ? global : 6);
  KTimeInterval span;
  settings->GetTimelineDefaultTimeSpan(span);
  EXPECT_EQ(span.GetStart().Get(), 0);
  EXPECT_EQ(span.GetStop().Get(), 46186158000LL);
  settings->Delete();
}

TEST_F(KitGlobalSettingsTest, AxisSystemAndUnitAreWrittenAtOnce) {
  KFbxGlobalSettings* settings = KFbxGlobalSettings::Create(mManager, "");
  ASSERT_NE(settings, nullptr);
  // One object is reused for the three rounds, so a later round also has to overwrite what the
  // earlier one stored.
  for (int up = 1; up <= 3; ++up) {
    SCOPED_TRACE("up " + std::to_string(up));
    KFbxAxisConvention system;
    ASSERT_TRUE(system.Build(up, 1, 0));
    settings->SetAxisSystem(system);
    // The six properties are read directly, with no getter in between, which shows that
    // SetAxisSystem itself writes them. The getter at the end must give back an equal system.
    EXPECT_EQ(settings->UpAxis.GetInt(), system.upAxis);
    EXPECT_EQ(settings->UpAxisSign.GetInt(), system.upSign);
    EXPECT_EQ(settings->FrontAxis.GetInt(), system.frontAxis);
    EXPECT_EQ(settings->FrontAxisSign.GetInt(), system.frontSign);
    EXPECT_EQ(settings->CoordAxis.GetInt(), system.coordAxis);
    EXPECT_EQ(settings->CoordAxisSign.GetInt(), system.coordSign);
    EXPECT_EQ(settings->GetAxisSystem(), system);
  }
  // A direct property write is seen by the next read.
  const int32_t z = 2;
  // This write goes round SetAxisSystem. The getter is called before the AxisSystem member is
  // read, so the member is checked after a read and not straight after the write.
  ASSERT_TRUE(settings->UpAxis.SetValue(&z, eKFbxInteger));
  EXPECT_EQ(settings->GetAxisSystem().upAxis, 2);
  EXPECT_EQ(settings->AxisSystem.upAxis, 2);

  // Just the scale factor has a property to live in: 2.54 comes back, but the multiplier of 3 is
  // read back as 1.
  settings->SetSystemUnit(KFbxUnitScale{2.54, 3});
  EXPECT_EQ(settings->UnitScaleFactor.GetDouble(), 2.54);
  EXPECT_EQ(settings->GetSystemUnit().scaleFactor, 2.54);
  EXPECT_EQ(settings->GetSystemUnit().multiplier, 1.0);
  settings->SetOriginalSystemUnit(KFbxUnitScale{100, 1});
  EXPECT_EQ(settings->OriginalUnitScaleFactor.GetDouble(), 100.0);

  // The convention built from 0 has its up axis at 2, and that one number is what the getter
  // returns.
  settings->SetOriginalUpAxis(KFbxAxisConvention(0));
  EXPECT_EQ(settings->GetOriginalUpAxis(), 2);
  const int32_t outside = 5;
  // The property takes the 5, but the getter answers -1, the same value a new object gives for an
  // original axis that was not set.
  settings->OriginalUpAxis.SetValue(&outside, eKFbxInteger);
  EXPECT_EQ(settings->GetOriginalUpAxis(), -1);
  settings->Delete();
}

TEST_F(KitGlobalSettingsTest, TimeModeCameraAndCopy) {
  KFbxGlobalSettings* source = KFbxGlobalSettings::Create(mManager, "a");
  KFbxGlobalSettings* target = KFbxGlobalSettings::Create(mManager, "b");
  ASSERT_TRUE(source && target);
  // A null name is refused and the earlier camera name stays in place.
  EXPECT_FALSE(source->SetDefaultCamera(nullptr));
  EXPECT_STREQ(source->GetDefaultCamera().Text(), "Producer Perspective");
  EXPECT_TRUE(source->SetDefaultCamera("Camera1"));

  // The rate is stored while the mode is not yet custom. With Frames60 the getter hides it and
  // answers -1; once the mode is 14, "Custom" in the enum list, the stored 12.5 shows again.
  // Changing the mode therefore does not erase the rate.
  source->SetCustomFrameRate(12.5);
  source->SetTimeMode(KTime::Frames60);
  EXPECT_EQ(source->GetTimeMode(), KTime::Frames60);
  EXPECT_EQ(source->GetCustomFrameRate(), -1.0);
  source->SetTimeMode(14);
  EXPECT_EQ(source->GetCustomFrameRate(), 12.5);

  // These values differ from the defaults of a new object, so the checks on the target cannot pass
  // unless the copy took place.
  source->SetAmbientColor(KFbxColor(0.25, 0.5, 0.75));
  source->SetAxisSystem(KFbxAxisConvention(0));
  source->SetTimelineDefaultTimeSpan(KTimeInterval(KTime(10), KTime(20)));
  target->Copy(*source);
  // The member is compared before GetAxisSystem is called, so Copy has to fill it without help
  // from the getter.
  EXPECT_EQ(target->AxisSystem, KFbxAxisConvention(0));
  EXPECT_EQ(target->GetAxisSystem(), KFbxAxisConvention(0));
  EXPECT_EQ(target->GetAmbientColor(), KFbxColor(0.25, 0.5, 0.75));
  EXPECT_STREQ(target->GetDefaultCamera().Text(), "Camera1");
  EXPECT_EQ(target->GetTimeMode(), 14);
  EXPECT_EQ(target->GetCustomFrameRate(), 12.5);
  KTimeInterval span;
  target->GetTimelineDefaultTimeSpan(span);
  EXPECT_EQ(span.GetStart().Get(), 10);
  EXPECT_EQ(span.GetStop().Get(), 20);

  target->RestoreDefaults();
  // The axes come back from the member, which still holds the convention taken over by the copy.
  // UpAxis is therefore 2 and not the construction default of 1, while colour, camera and rate do
  // return to their defaults.
  EXPECT_EQ(target->UpAxis.GetInt(), 2);  // the axis member is kept
  EXPECT_EQ(target->GetAmbientColor(), KFbxColor(0, 0, 0));
  EXPECT_STREQ(target->GetDefaultCamera().Text(), "Producer Perspective");
  // The property is read here because the getter answers -1 for a mode that is not custom,
  // whatever rate is stored.
  EXPECT_EQ(target->CustomFrameRate.GetDouble(), -1.0);
  source->Delete();
  target->Delete();
}

TEST_F(KitGlobalSettingsTest, SceneCreatesItsSettingsObject) {
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  ASSERT_NE(scene, nullptr);
  KFbxObject* settings = scene->GetGlobalSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(settings->Is(KFbxGlobalSettings::ClassId()));
  EXPECT_STREQ(settings->GetName(), "GlobalSettings");
  // The order of the scene's source objects is part of the check: the root node is at 0 and the
  // settings object at 1.
  EXPECT_EQ(scene->GetSrcObject(nullptr, 0), scene->GetRootNode());
  EXPECT_EQ(scene->GetSrcObject(nullptr, 1), settings);
  scene->Clear();
  EXPECT_NE(scene->GetGlobalSettings(), nullptr);
  scene->Delete(true);
}

TEST_F(KitGlobalSettingsTest, SceneLightSettingsAreCopiedAndResetWithTheScene) {
  KFbxScene* source = KFbxScene::Create(mManager, "source");
  ASSERT_NE(source, nullptr);
  KFbxSceneLightSettings* lights = source->GetLightSettings();
  ASSERT_NE(lights, nullptr);
  // Fog on, one shadow plane and a unit of 100 all differ from a new scene, so both the copy and
  // the later Clear leave something to see.
  lights->SetFogEnable(true);
  lights->AddShadowPlane(KFbxShadowPlane());
  KFbxGlobalSettings* sourceSettings = source->GetGlobalSettings();
  sourceSettings->SetSystemUnit(KFbxUnitScale{100, 1});

  KFbxScene* copy = KFbxScene::Create(mManager, "copy");
  ASSERT_NE(copy, nullptr);
  copy->Copy(*source);
  EXPECT_TRUE(copy->GetLightSettings()->GetFogEnable());
  EXPECT_EQ(copy->GetLightSettings()->GetShadowPlaneCount(), 1);
  EXPECT_EQ(copy->GetGlobalSettings()->GetSystemUnit().scaleFactor, 100.0);

  // The pointers are taken before Clear to compare identity afterwards. The root node and the
  // light settings must be the same objects, with the light values reset in place, whereas the
  // settings object is fetched anew.
  KFbxObject* before = source->GetGlobalSettings();
  KFbxNode* root = source->GetRootNode();
  source->Clear();
  EXPECT_EQ(source->GetRootNode(), root);
  EXPECT_EQ(source->GetLightSettings(), lights);
  EXPECT_FALSE(lights->GetFogEnable());
  EXPECT_EQ(lights->GetShadowPlaneCount(), 0);
  KFbxObject* after = source->GetGlobalSettings();
  ASSERT_NE(after, nullptr);
  // The unit is back at 1 after having been 100, so the settings did not carry over through Clear.
  EXPECT_EQ(static_cast<KFbxGlobalSettings*>(after)->GetSystemUnit().scaleFactor, 1.0);
  (void)before;  // destroyed by Clear; a new object may reuse its address
  source->Delete(true);
  copy->Delete(true);
}

}  // namespace
