/*
 * Checks three camera-related node attributes against a live manager: the stereo rig, the camera
 * switcher and the level-of-detail group. The tests create objects through mManager, change them
 * through setters or raw properties, and read them back through the getters, so both routes have
 * to agree on the same stored values. Property order is compared as a whole list, which makes the
 * order of creation part of what is tested. Copy, Clone and Delete are used to tell values an
 * object owns from values it shares.
 */
#include "interchange/scene/nodes/KFbxCameraStereo.h"
#include "interchange/scene/nodes/KFbxCameraSwitcher.h"
#include "interchange/scene/nodes/KFbxLodGroup.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using KitCameraRigTest = KitSceneTest;

// Collects the names in iteration order without sorting, so comparing two results also compares
// the order. First() has to run before AtEnd() is asked.
std::vector<std::string> RigPropertyNames(const KFbxObject* object) {
  std::vector<std::string> names;
  KFbxPropertyIterator it(object);
  for (it.First(); !it.AtEnd(); it.Next())
    names.push_back(it.property.GetName().Text());
  return names;
}

// Writing the value a property already holds reports false; only the value read back counts.
void SetNumber(KFbxProperty& property, double value) {
  // The result of SetValue is dropped on purpose, and the exact read-back on the next line
  // decides. A failed ASSERT in a void helper leaves only the helper, so the calling test carries
  // on after it.
  property.SetValue(&value, eKFbxNumber);
  ASSERT_EQ(KFbxPropertyNumber::Get(property), value) << property.GetName().Text();
}

TEST_F(KitCameraRigTest, StereoPropertiesComeBeforeTheCamerasOwn) {
  KFbxCameraStereo* stereo = KFbxCameraStereo::Create(mManager, "rig");
  ASSERT_NE(stereo, nullptr);
  EXPECT_TRUE(stereo->Is(KFbxCamera::ClassId()));
  EXPECT_EQ(stereo->GetAttributeType(), int(eKFbxCameraStereo));
  KStringList flags = stereo->GetTypeFlags();
  ASSERT_EQ(flags.GetCount(), 1);
  EXPECT_STREQ(flags.GetStringAt(0), "CameraStereo");

  const std::vector<std::string> names = RigPropertyNames(stereo);
  KFbxCamera* plain = KFbxCamera::Create(mManager, "plain");
  std::vector<std::string> expected = {"Stereo",
                                       "InteraxialSeparation",
                                       "ZeroParallax",
                                       "ToeInAdjust",
                                       "FilmOffsetRightCam",
                                       "FilmOffsetLeftCam",
                                       "RightCamera",
                                       "LeftCamera",
                                       "PrecompFileName",
                                       "RelativePrecompFileName"};
  // The camera part of the list is taken from a live plain camera, so a property added to
  // KFbxCamera needs no edit here. A new stereo property does, at its place in the list above.
  for (const std::string& name : RigPropertyNames(plain))
    expected.push_back(name);
  EXPECT_EQ(names, expected);

  // The rows point at members of the stereo object itself, so they are valid only while it exists.
  const struct {
    KFbxProperty* property;
    const char* type;
    bool animatable;
  } rows[] = {{&stereo->Stereo, "Enum", false},
              {&stereo->InteraxialSeparation, "Number", true},
              {&stereo->ZeroParallax, "Number", true},
              {&stereo->ToeInAdjust, "Number", true},
              {&stereo->FilmOffsetRightCam, "Number", true},
              {&stereo->FilmOffsetLeftCam, "Number", true},
              {&stereo->RightCamera, "object", false},
              {&stereo->LeftCamera, "object", false},
              {&stereo->PrecompFileName, "KString", false},
              {&stereo->RelativePrecompFileName, "KString", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.property->GetName().Text());
    EXPECT_STREQ(row.property->GetDataType().GetName(), row.type);
    // Bit 0x01 is compared with the animatable column: set for the five Number rows, clear for the
    // enum, the two eye links and the two file names.
    EXPECT_EQ(row.property->HasFlag(0x01), row.animatable);
    if (std::string(row.type) == "Number") EXPECT_EQ(KFbxPropertyNumber::Get(*row.property), 0.0);
  }
  ASSERT_EQ(stereo->Stereo.GetEnumCount(), 4);
  EXPECT_STREQ(stereo->Stereo.GetEnumValue(2), "Off-axis");
  EXPECT_STREQ(stereo->Stereo.GetEnumValue(3), "Parallel");

  // ResetProperties brings the stereo and the camera values back.
  const int32_t parallel = eKFbxStereoParallel;
  stereo->Stereo.SetValue(&parallel, eKFbxEnum);
  // The starting focal length is read from the object and not written as a number, so the later
  // check says only that the reset returns to it. 12.0 merely has to differ from it.
  const double focal = KFbxPropertyNumber::Get(stereo->FocalLength);
  SetNumber(stereo->FocalLength, 12.0);
  stereo->ResetProperties();
  EXPECT_EQ(KFbxPropertyEnum::Get(stereo->Stereo), 0);
  EXPECT_EQ(KFbxPropertyNumber::Get(stereo->FocalLength), focal);
}

// Expected eye values of one stereo configuration.
struct StereoCase {
  const char* label;
  int mode;
  double interaxial, parallax, toeIn, focal;
  double leftFilm, rightFilm;  // with "FilmOffsetLeftCam" 0.25 and "FilmOffsetRightCam" -0.5
  double leftX, leftRotY;      // right eye mirrors these
};

TEST_F(KitCameraRigTest, StereoModesGiveEyeOffsets) {
  // With an interaxial separation of 2 and a zero parallax of 1, each eye sits 1 from the centre
  // and looks at a point 1 ahead, so it turns by atan(1 / 1), which is 45 degrees.
  const double converged = std::atan(1.0) * 57.29577951308232;  // 45 degrees
  // The left eye sits at minus half the separation: 6.5 gives -3.25. In the off-axis row the film
  // shift is the focal length in inches times half the separation over the parallax: 50.8 / 25.4 *
  // 1 / 1 = 2. That gives 0.25 + 2 = 2.25 on the left and -0.5 - 2 = -2.5 on the right, while the
  // rotation is just the toe-in. The "None" and "Parallel" rows ignore toe-in and both film offset
  // properties.
  const StereoCase cases[] = {
      {"None", 0, 6.5, 1.0, 3.0, 50.8, 0.0, 0.0, 0.0, 0.0},
      {"Parallel", 3, 6.5, 1.0, 3.0, 50.8, 0.0, 0.0, -3.25, 0.0},
      {"Converged", 1, 2.0, 1.0, 0.0, 50.8, 0.25, -0.5, -1.0, -converged},
      {"Converged with toe-in", 1, 2.0, 1.0, 5.0, 50.8, 0.25, -0.5, -1.0, -converged - 5.0},
      {"Off-axis", 2, 2.0, 1.0, 5.0, 50.8, 2.25, -2.5, -1.0, -5.0},
      // A zero parallax is taken as parallel: finite offsets, no rotation.
      {"Converged, parallax 0", 1, 2.0, 0.0, 5.0, 50.8, 0.0, 0.0, -1.0, 0.0},
      {"Off-axis, parallax 0", 2, 2.0, 0.0, 5.0, 50.8, 0.0, 0.0, -1.0, 0.0},
      {"Off-axis, parallax and interaxial 0", 2, 0.0, 0.0, 0.0, 50.8, 0.0, 0.0, 0.0, 0.0},
  };
  for (const StereoCase& c : cases) {
    SCOPED_TRACE(c.label);
    KFbxCameraStereo* stereo = KFbxCameraStereo::Create(mManager, "rig");
    KFbxCamera* left = KFbxCamera::Create(mManager, "left");
    KFbxCamera* right = KFbxCamera::Create(mManager, "right");
    // Without eyes the film offsets are 0.
    EXPECT_EQ(stereo->ComputeLeftFilmOffsetX(), 0.0);
    // Both eyes must be linked before the film offsets are computed, since a rig without eyes
    // reports 0 whatever its properties hold.
    ASSERT_TRUE(stereo->SetLeftCamera(left));
    ASSERT_TRUE(stereo->SetRightCamera(right));
    const int32_t mode = c.mode;
    stereo->Stereo.SetValue(&mode, eKFbxEnum);
    SetNumber(stereo->InteraxialSeparation, c.interaxial);
    SetNumber(stereo->ZeroParallax, c.parallax);
    SetNumber(stereo->ToeInAdjust, c.toeIn);
    SetNumber(stereo->FocalLength, c.focal);
    SetNumber(stereo->FilmOffsetLeftCam, 0.25);
    SetNumber(stereo->FilmOffsetRightCam, -0.5);
    EXPECT_DOUBLE_EQ(stereo->ComputeLeftFilmOffsetX(), c.leftFilm);
    EXPECT_DOUBLE_EQ(stereo->ComputeRightFilmOffsetX(), c.rightFilm);
    const KFbxVector4 unit(1, 1, 1, 1);
    // The arguments are translation, rotation in degrees and scaling. The converged row thus
    // expects the left eye at x = -1, turned by -45 about y, with unit scale.
    const KFbxAffineMat44 leftExpected(KFbxVector4(c.leftX, 0, 0, 1), KFbxVector4(0, c.leftRotY, 0, 1), unit);
    const KFbxAffineMat44 rightExpected(KFbxVector4(-c.leftX, 0, 0, 1), KFbxVector4(0, -c.leftRotY, 0, 1), unit);
    // Compare returns 0 when the matrices agree within the tolerance. 1e-12 leaves room for
    // rounding in the trigonometry, where exact equality would be too strict.
    EXPECT_EQ(KFbxAffineMat44::Compare(stereo->ComputeLeftCameraOffset(), leftExpected, 1e-12), 0);
    EXPECT_EQ(KFbxAffineMat44::Compare(stereo->ComputeRightCameraOffset(), rightExpected, 1e-12), 0);
    // Without a node the eye matrices are the identity; on a lone node the offsets.
    EXPECT_EQ(KFbxAffineMat44::Compare(stereo->EvaluateLeftCameraGlobalMatrix(), KFbxAffineMat44(), 1e-12), 0);
    KFbxNode* node = KFbxNode::Create(mManager, "rigNode");
    node->SetNodeAttribute(stereo);
    EXPECT_EQ(node->GetCameraStereo(), stereo);
    // The node has no parent and no transform of its own, so the global eye matrix has to equal
    // the plain offset.
    EXPECT_EQ(KFbxAffineMat44::Compare(stereo->EvaluateRightCameraGlobalMatrix(), rightExpected, 1e-12), 0);
  }
}

// ConnectProperties is all or nothing: with one eye missing it returns false and leaves the eye
// that is present without any link.
TEST_F(KitCameraRigTest, StereoConnectsLensPropertiesOnlyWithBothEyes) {
  KFbxCameraStereo* stereo = KFbxCameraStereo::Create(mManager, "rig");
  KFbxCamera* left = KFbxCamera::Create(mManager, "left");
  KFbxCamera* right = KFbxCamera::Create(mManager, "right");
  EXPECT_FALSE(stereo->ConnectProperties());
  stereo->SetLeftCamera(left);
  EXPECT_FALSE(stereo->ConnectProperties());
  EXPECT_EQ(left->FocalLength.GetSrcPropertyCount(), 0);
  stereo->SetRightCamera(right);
  EXPECT_EQ(stereo->GetLeftCamera(), left);
  EXPECT_EQ(stereo->GetRightCamera(), right);
  ASSERT_TRUE(stereo->ConnectProperties());
  for (KFbxCamera* eye : {left, right})
    for (KFbxProperty* p : {&eye->FocalLength, &eye->FarPlane, &eye->NearPlane, &eye->FilmWidth, &eye->FilmHeight,
                            &eye->FilmSqueezeRatio}) {
      // Exactly one source per lens property, so the two refused calls before must not have left
      // links behind.
      ASSERT_EQ(p->GetSrcPropertyCount(), 1) << p->GetName().Text();
      // The link runs from the rig to the eye, between properties of the same name. The rig is
      // therefore the source of the lens values and the eyes are the receivers.
      EXPECT_EQ(p->GetSrcProperty(nullptr, 0), stereo->FindPropertyByName(p->GetName().Text()));
    }
}

TEST_F(KitCameraRigTest, SwitcherIndexAndNames) {
  KFbxCameraSwitcher* switcher = KFbxCameraSwitcher::Create(mManager, "switch");
  ASSERT_NE(switcher, nullptr);
  EXPECT_EQ(switcher->GetAttributeType(), int(eKFbxCameraSwitcher));
  EXPECT_EQ(RigPropertyNames(switcher), (std::vector<std::string>{"Color", "Camera Index"}));
  EXPECT_STREQ(switcher->CameraIndex.GetDataType().GetName(), "Integer");
  EXPECT_TRUE(switcher->CameraIndex.HasFlag(0x01));
  // The camera index starts at 1, whereas the camera names further down are addressed from 0.
  EXPECT_EQ(switcher->GetDefaultCameraIndex(), 1);
  EXPECT_EQ(switcher->GetTypeFlags().GetCount(), 0);
  // The switcher holds no names yet, and 3 is still accepted: the index is not checked against the
  // name list.
  switcher->SetDefaultCameraIndex(3);
  EXPECT_EQ(switcher->GetDefaultCameraIndex(), 3);

  EXPECT_EQ(switcher->GetCameraNameCount(), 0);
  switcher->AddCameraName("Front");
  switcher->AddCameraName("Side");
  ASSERT_EQ(switcher->GetCameraNameCount(), 2);
  EXPECT_STREQ(switcher->GetCameraName(0), "Front");
  EXPECT_STREQ(switcher->GetCameraName(1), "Side");
  // With two names the valid positions are 0 and 1, so -1 and 2 are the nearest ones outside. They
  // give a null pointer, not an empty string.
  for (int outside : {-1, 2})
    EXPECT_EQ(switcher->GetCameraName(outside), nullptr) << outside;

  KFbxCameraSwitcher* copy = KFbxCameraSwitcher::Create(mManager, "copy");
  // This name has to vanish: Copy replaces the list, so the count afterwards is 2 and not 3.
  copy->AddCameraName("stale");
  copy->Copy(*switcher);
  ASSERT_EQ(copy->GetCameraNameCount(), 2);
  EXPECT_STREQ(copy->GetCameraName(1), "Side");
  EXPECT_EQ(copy->GetDefaultCameraIndex(), 3);
  // Emptying the source after the copy shows that the copy holds its own list.
  switcher->ClearCameraNames();
  EXPECT_EQ(switcher->GetCameraNameCount(), 0);
  EXPECT_STREQ(copy->GetCameraName(0), "Front");
}

TEST_F(KitCameraRigTest, SceneKeepsOneSwitcher) {
  KFbxScene* scene = KFbxScene::Create(mManager, "");
  KFbxSceneCameraSettings* settings = scene->GetCameraSettings();
  KFbxNode* firstNode = KFbxNode::Create(mManager, "Camera Switcher");
  KFbxCameraSwitcher* first = KFbxCameraSwitcher::Create(mManager, "");
  firstNode->SetNodeAttribute(first);
  EXPECT_EQ(firstNode->GetCameraSwitcher(), first);
  settings->SetCameraSwitcher(first);
  EXPECT_EQ(settings->GetCameraSwitcher(), first);
  // Counted while the first node and switcher exist but the second switcher does not. With N
  // objects here, the second makes N + 1, and dropping the first pair leaves N - 1.
  const int nodes = mManager->GetObjectCount();
  KFbxCameraSwitcher* second = KFbxCameraSwitcher::Create(mManager, "");
  // The former switcher's node goes, and the switcher with it.
  settings->SetCameraSwitcher(second);
  EXPECT_EQ(settings->GetCameraSwitcher(), second);
  EXPECT_EQ(mManager->GetObjectCount(), nodes - 1);
  // The two old pointers are compared by address and never dereferenced, since the objects behind
  // them are gone.
  for (int i = 0; i < mManager->GetObjectCount(); ++i) {
    EXPECT_NE(mManager->GetObject(i), static_cast<KFbxObject*>(firstNode));
    EXPECT_NE(mManager->GetObject(i), static_cast<KFbxObject*>(first));
  }
}

TEST_F(KitCameraRigTest, LodGroupThresholdsAndDisplayLevels) {
  KFbxLodGroup* lod = KFbxLodGroup::Create(mManager, "lod");
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->GetAttributeType(), int(eKFbxLodGroup));
  EXPECT_EQ(RigPropertyNames(lod), (std::vector<std::string>{"Color", "MinMaxDistance", "MinDistance", "MaxDistance",
                                                             "WorldSpace", "Thresholds", "DisplayLevels"}));
  // The distance limits have values even though MinMaxDistance is off by default.
  EXPECT_EQ(KFbxPropertyNumber::Get(lod->MinDistance), -100.0);
  EXPECT_EQ(KFbxPropertyNumber::Get(lod->MaxDistance), 100.0);
  EXPECT_FALSE(KFbxPropertyBool::Get(lod->MinMaxDistance));
  EXPECT_FALSE(KFbxPropertyBool::Get(lod->WorldSpace));
  EXPECT_EQ(lod->GetNumThresholds(), 0);
  EXPECT_EQ(lod->GetNumDisplayLevels(), 0);

  for (float d : {10.0f, 20.0f, 30.0f})
    ASSERT_TRUE(lod->AddThreshold(KFbxDistance(d, "cm")));
  EXPECT_EQ(lod->GetNumThresholds(), 3);
  // This handle is kept through the steps below, so it can show children that a refused call might
  // have added. Thresholds are stored as children named "Level" plus the index: Level0 to Level2
  // for three of them.
  const KFbxProperty thresholds = lod->FindPropertyByName("Thresholds");
  EXPECT_STREQ(thresholds.FindChild("Level2").GetDataType().GetName(), "Distance");
  // The steps run in order on one group. "set first" changes level 0 from 10 to 5, and the rows
  // after it expect 5, so they can't be reordered freely.
  const struct {
    const char* label;
    bool set;
    int index;
    bool ok;
    float read0, read1;
  } steps[] = {{"read", false, 1, true, 10.0f, 20.0f},          {"set at count", true, 3, false, 10.0f, 20.0f},
               {"set negative", true, -1, false, 10.0f, 20.0f}, {"set first", true, 0, true, 5.0f, 20.0f},
               {"read at count", false, 3, false, 5.0f, 20.0f}, {"read negative", false, -1, false, 5.0f, 20.0f}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.label);
    KFbxDistance d;
    EXPECT_EQ(s.set ? lod->SetThreshold(s.index, KFbxDistance(5.0f, "cm")) : lod->GetThreshold(s.index, d), s.ok);
    ASSERT_TRUE(lod->GetThreshold(0, d));
    EXPECT_EQ(d.value, s.read0);
    ASSERT_TRUE(lod->GetThreshold(1, d));
    EXPECT_EQ(d.value, s.read1);
    EXPECT_EQ(lod->GetNumThresholds(), 3);
    // Index 3 equals the count, so setting it must fail without creating Level3. Growing the list
    // is left to AddThreshold.
    EXPECT_FALSE(thresholds.FindChild("Level3").IsValid());
  }

  ASSERT_TRUE(lod->AddDisplayLevel(2));
  ASSERT_TRUE(lod->AddDisplayLevel(0));
  // Starts at a value no level here has, so a getter that reports success without writing would
  // show up.
  int level = -1;
  ASSERT_TRUE(lod->GetDisplayLevel(0, level));
  EXPECT_EQ(level, 2);
  // The first argument is the position and the second the level. Position 1 changes from 0 to 1,
  // while position 2 equals the count and is refused.
  EXPECT_TRUE(lod->SetDisplayLevel(1, 1));
  EXPECT_FALSE(lod->SetDisplayLevel(2, 1));
  ASSERT_TRUE(lod->GetDisplayLevel(1, level));
  EXPECT_EQ(level, 1);
  EXPECT_EQ(lod->GetNumDisplayLevels(), 2);
}

// An instance made by Clone reads the same thresholds as its source. The source is checked as
// well, because making the instance must not take its levels away.
TEST_F(KitCameraRigTest, AnInstanceOfALodGroupLeavesItsSourceLevels) {
  KFbxLodGroup* source = KFbxLodGroup::Create(mManager, "source");
  ASSERT_TRUE(source->AddThreshold(KFbxDistance(1.5f, "cm")));
  ASSERT_TRUE(source->AddThreshold(KFbxDistance(2.5f, "cm")));
  auto* instance = static_cast<KFbxLodGroup*>(source->Clone(1, nullptr));
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->IsInstance());
  for (KFbxLodGroup* group : {source, instance}) {
    EXPECT_EQ(group->GetNumThresholds(), 2) << group->GetName();
    KFbxDistance d;
    ASSERT_TRUE(group->GetThreshold(1, d)) << group->GetName();
    EXPECT_EQ(d.value, 2.5f);
  }
}

TEST_F(KitCameraRigTest, LodGroupCountsReaderMadeLevelsAndCopiesOwnLevels) {
  KFbxLodGroup* read = KFbxLodGroup::Create(mManager, "read");
  const KFbxProperty thresholds = read->FindPropertyByName("Thresholds");
  const KFbxDataType distance = KFbxGetBuiltInDataType(eDTDistance);
  // The levels are created straight as child properties, without AddThreshold. The group must
  // therefore count the children that are there and not just its own additions.
  for (const char* name : {"Level0", "Level1"}) {
    KFbxProperty child = KFbxProperty::Create(thresholds, distance, name);
    // name[5] is the digit after "Level", so Level0 gets 1.5 and Level1 gets 2.5.
    const KFbxDistance value(name[5] == '0' ? 1.5f : 2.5f, "cm");
    ASSERT_TRUE(child.SetValue(&value, eKFbxDistance));
  }
  EXPECT_EQ(read->GetNumThresholds(), 2);
  // The new threshold must go in after the two existing children, at index 2. The copy's read of
  // 3.5 at that index confirms it later.
  ASSERT_TRUE(read->AddThreshold(KFbxDistance(3.5f, "cm")));
  EXPECT_EQ(read->GetNumThresholds(), 3);
  ASSERT_TRUE(read->AddDisplayLevel(4));

  KFbxLodGroup* copy = KFbxLodGroup::Create(mManager, "copy");
  // A threshold of the copy's own, which Copy must replace: the count becomes 3, not 4, and 1.5
  // stands at index 0.
  copy->AddThreshold(KFbxDistance(99.0f, "cm"));
  copy->Copy(*read);
  EXPECT_EQ(copy->GetNumThresholds(), 3);
  EXPECT_EQ(copy->GetNumDisplayLevels(), 1);
  // The copy's levels are its own: they survive the source.
  read->Delete();
  KFbxDistance d;
  ASSERT_TRUE(copy->GetThreshold(2, d));
  EXPECT_EQ(d.value, 3.5f);
  ASSERT_TRUE(copy->GetThreshold(0, d));
  EXPECT_EQ(d.value, 1.5f);
  int level = 0;
  ASSERT_TRUE(copy->GetDisplayLevel(0, level));
  EXPECT_EQ(level, 4);
  // The copied list can still grow: the next threshold is added after the three that were copied.
  ASSERT_TRUE(copy->AddThreshold(KFbxDistance(7.0f, "cm")));
  EXPECT_EQ(copy->GetNumThresholds(), 4);
}

}  // namespace
