// The FBX 6.1 writer's scene preparation: what a 6.1 file cannot hold is
// flagged and restored, older version tags hide newer properties and show
// them again, unnamed objects are named, names made unique.

#include "KitFbxRoadFixture.h"
#include "KitFbxWriterFixture.h"

#include "interchange/base/properties/KFbxDataType.h"
#include "interchange/base/properties/KFbxPropertyStore.h"
#include "interchange/fbx/v6/KFbx6ScenePreparation.h"
#include "interchange/scene/materials/KFbxVideo.h"

#include <gtest/gtest.h>

namespace {

TEST(KFbx6ScenePreparation, VersionTags) {
  const struct {
    const char* tag;
    int code;
    bool older;
  } rows[] = {{"FBX200508_KN70", 2005, true}, {"FBX60_KN60", 60, true},    {"FBX200602_KN75", 200602, true},
              {"FBX200608", 200608, true},    {"FBX200611", 200611, true}, {"FBX200900", 200900, true},
              {"FBX201000", 201000, true},    {"FBX200900v7", 0, false},   {"", 0, false},
              {"FBX201200", 0, false}};
  for (const auto& row : rows) {
    EXPECT_EQ(KFbx6ScenePreparation::ParseVersionTag(row.tag), row.code) << row.tag;
    EXPECT_EQ(KFbx6ScenePreparation::IsOlderVersionTag(row.tag), row.older) << row.tag;
  }
}

class KitFbx6PreparationTest : public KitFbxWriterTest {
protected:
  // The road scene with a video, a LongLong and a Distance property.
  KFbxScene* Scene() {
    KFbxScene* scene = kitfbx::MakeRoadScene(mManager, mDir.string());
    mVideo = KFbxVideo::Create(scene, "Clip");
    mNode = scene->FindNode(KString("Box"));
    KFbxProperty::CreateOnObject(mNode, KFbxGetBuiltInDataType(eDTLongLong), "Big");
    KFbxProperty::CreateOnObject(mNode, KFbxGetBuiltInDataType(eDTDistance), "Far");
    return scene;
  }
  bool Hidden(KFbxObject* object, const char* name) {
    KFbxProperty property = object->FindProperty(name);
    EXPECT_TRUE(property.IsValid()) << name;
    return property.HasFlag(eKFbxSkipOnWrite);
  }
  KFbxVideo* mVideo = nullptr;
  KFbxNode* mNode = nullptr;
};

TEST_F(KitFbx6PreparationTest, OlderTagsHideNewerPropertiesAndShowThemAgain) {
  const struct {
    const char* tag;
    bool longLong, distance;
  } rows[] = {{"FBX200508_KN70", true, true}, {"FBX60_KN60", true, true}, {"FBX200602_KN75", true, true},
              {"FBX200608", true, true},      {"FBX200611", true, true},  {"FBX200900", true, false},
              {"FBX201000", false, false},    {"", false, false}};
  KFbxScene* scene = Scene();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tag);
    KFbx6ScenePreparation preparation;
    preparation.Prepare(scene, row.tag);
    const bool older = *row.tag != 0;
    EXPECT_EQ(Hidden(mVideo, "ImageSequence"), older);
    EXPECT_EQ(Hidden(mVideo, "ImageSequenceOffset"), older);
    EXPECT_EQ(Hidden(mNode, "Big"), row.longLong);
    EXPECT_EQ(Hidden(mNode, "Far"), row.distance);
    preparation.Restore(scene);
    EXPECT_EQ(preparation.GetHiddenCount(), 0);
    EXPECT_FALSE(Hidden(mVideo, "ImageSequence"));
    EXPECT_FALSE(Hidden(mNode, "Big"));
    EXPECT_FALSE(Hidden(mNode, "Far"));
  }
  // A property hidden before stays hidden.
  mNode->FindProperty("Big").ModifyFlag(eKFbxSkipOnWrite, true);
  KFbx6ScenePreparation preparation;
  preparation.Prepare(scene, "FBX200611");
  preparation.Restore(scene);
  EXPECT_TRUE(Hidden(mNode, "Big"));
}

TEST_F(KitFbx6PreparationTest, UnholdableObjectsAreFlaggedAndRestoredNamesStayUnique) {
  KFbxScene* scene = Scene();
  KFbxObject* line = scene->FindNode(KString("RoadLine1"))->GetNodeAttribute();
  ASSERT_NE(line, nullptr);
  line->SetFlag(4, true);
  KFbxNull* orphan = KFbxNull::Create(scene, "");
  KFbxNode* first = kitfbx::AddNode(scene, scene->GetRootNode(), "Arm", nullptr);
  KFbxNode* second = kitfbx::AddNode(scene, scene->GetRootNode(), "Arm", nullptr);
  KFbxNull* unnamed = KFbxNull::Create(scene, "");
  second->SetNodeAttribute(unnamed);
  KFbx6ScenePreparation preparation;
  preparation.Prepare(scene, "");
  EXPECT_TRUE(line->GetFlag(1));
  EXPECT_STREQ(first->GetName(), "Arm");
  EXPECT_STREQ(second->GetName(), "Arm_ncl1_1");
  EXPECT_STRNE(orphan->GetName(), "");
  EXPECT_EQ(std::string(orphan->GetName()).rfind("NodeAttribute ", 0), 0u) << orphan->GetName();
  // An unnamed attribute takes its node's name (before the clash renaming).
  EXPECT_EQ(std::string(unnamed->GetName()).rfind("Arm", 0), 0u) << unnamed->GetName();
  preparation.Restore(scene);
  EXPECT_FALSE(line->GetFlag(1));
  EXPECT_TRUE(line->GetFlag(4));
  EXPECT_STREQ(second->GetName(), "Arm_ncl1_1");  // renamed for good
}

TEST_F(KitFbx6PreparationTest, TwoPreparationsAtOnceKeepTheirOwnFlags) {
  // Each preparation keeps its saved flags: two 6.1 writes that overlap
  // restore their own scenes only. (The preparations run one after the
  // other: the kit's object model is not safe for concurrent use.)
  KFbxScene* scenes[2] = {Scene(), Scene()};
  KFbxObject* lines[2];
  for (int i = 0; i < 2; ++i) {
    lines[i] = scenes[i]->FindNode(KString("RoadLine1"))->GetNodeAttribute();
    lines[i]->SetFlag(8, i == 1);
  }
  KFbx6ScenePreparation preparations[2];
  preparations[0].Prepare(scenes[0], "FBX200611");
  preparations[1].Prepare(scenes[1], "FBX200611");
  preparations[0].Restore(scenes[0]);
  EXPECT_TRUE(lines[1]->GetFlag(1));  // the other write is still going on
  preparations[1].Restore(scenes[1]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(lines[i]->GetFlag(1));
    EXPECT_EQ(lines[i]->GetFlag(8), i == 1);
  }
}

}  // namespace
