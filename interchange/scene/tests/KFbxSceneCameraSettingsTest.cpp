// Scene camera settings: the producer cameras and their nodes after
// construction, the default camera name's rules, copies into the producer
// cameras, Assign, and the settings' life with the scene (reset by Clear,
// copied by Copy, gone with the scene).

#include "interchange/scene/nodes/KFbxCamera.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/document/KFbxSceneCameraSettings.h"
#include "interchange/scene/geometry/KFbxVectorFunctions.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

#include <cstring>

namespace {

using KitCameraSettingsTest = KitSceneTest;

// Picks a camera by position through a table of const member-function pointers. The order has to
// match both GetProducerNodeName and the rows of the construction test, because those are walked
// with the same index: 0 is the perspective camera, 1 the top one, 6 the left one. The index must
// lie in 0 to 6.
KFbxCamera* Producer(const KFbxSceneCameraSettings& settings, int index) {
  KFbxCamera* (KFbxSceneCameraSettings::*getters[])()
      const = {&KFbxSceneCameraSettings::GetCameraProducerPerspective, &KFbxSceneCameraSettings::GetCameraProducerTop,
               &KFbxSceneCameraSettings::GetCameraProducerBottom,      &KFbxSceneCameraSettings::GetCameraProducerFront,
               &KFbxSceneCameraSettings::GetCameraProducerBack,        &KFbxSceneCameraSettings::GetCameraProducerRight,
               &KFbxSceneCameraSettings::GetCameraProducerLeft};
  return (settings.*getters[index])();
}

// Walks the expected rows and the getters in step, so a row moved without moving its getter
// compares the wrong camera. Besides the values it checks that the producer nodes stay outside the
// scene's tree and node count.
TEST_F(KitCameraSettingsTest, ProducerCamerasAfterConstruction) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxSceneCameraSettings* settings = scene->GetCameraSettings();
  ASSERT_NE(settings, nullptr);
  EXPECT_STREQ(settings->GetDefaultCamera(), "Producer Perspective");
  EXPECT_EQ(settings->GetDefaultViewingMode(), 0);
  EXPECT_EQ(settings->GetCameraSwitcher(), nullptr);

  // One producer camera's expected state; position, up and the planes are read from the camera,
  // while translation and show are read from its node.
  struct Row {
    const char* node;
    int projection;
    double nearPlane, farPlane;
    KFbxVector4 position, up, translation;
    bool show;
  };
  // The perspective node keeps the node's default translation.
  const Row rows[] = {
      {"Producer Perspective", 0, 10, 4000, {0, 71.3, 287.5}, {0, 1, 0}, {0, 0, 0}, false},
      {"Producer Top", 1, 1, 30000, {0, 4000, 0}, {0, 0, -1}, {0, 4000, 0}, false},
      {"Producer Bottom", 1, 1, 30000, {0, -4000, 0}, {0, 0, -1}, {0, -4000, 0}, false},
      {"Producer Front", 1, 1, 30000, {0, 0, 4000}, {0, 1, 0}, {0, 0, 4000}, false},
      {"Producer Back", 1, 1, 30000, {0, 0, -4000}, {0, 1, 0}, {0, 0, -4000}, true},
      {"Producer Right", 1, 1, 30000, {4000, 0, 0}, {0, 1, 0}, {4000, 0, 0}, true},
      {"Producer Left", 1, 1, 30000, {-4000, 0, 0}, {0, 1, 0}, {-4000, 0, 0}, true},
  };
  for (int i = 0; i < 7; ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.node);
    KFbxCamera* camera = Producer(*settings, i);
    ASSERT_NE(camera, nullptr);
    // The camera itself has no name. The producer name sits on its node, and CopyProducerCameras
    // is given that node name.
    EXPECT_STREQ(camera->GetName(), "");
    EXPECT_TRUE(settings->IsProducerCamera(camera));
    KFbxNode* node = camera->GetNode();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->GetName(), row.node);
    EXPECT_STREQ(KFbxSceneCameraSettings::GetProducerNodeName(i), row.node);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(node->GetScene(), nullptr);  // not in the scene's node tree
    EXPECT_FALSE(node->GetVisibility());
    // Show and GetVisibility are separate answers: all seven nodes report not visible, yet Show is
    // true for Back, Right and Left.
    EXPECT_EQ(node->Show.GetBool(), row.show);
    EXPECT_EQ(KFbxPropertyEnum::Get(camera->ProjectionType), row.projection);
    EXPECT_EQ(camera->GetNearPlane(), row.nearPlane);
    EXPECT_EQ(camera->GetFarPlane(), row.farPlane);
    EXPECT_TRUE(KFbxVector4Equal(KitVectorOf(camera->Position), row.position));
    EXPECT_TRUE(KFbxVector4Equal(KitVectorOf(camera->UpVector), row.up));
    EXPECT_TRUE(KFbxVector4Equal(KitVectorOf(node->LclTranslation), row.translation));
    EXPECT_EQ(camera->FieldOfView.GetDouble(), 40.0);
    EXPECT_EQ(camera->FieldOfViewX.GetDouble(), 40.0);  // from the reset
    // The expected value comes from the camera's own formula, so this checks that focal length and
    // the 40 degree field of view agree, not a fixed number.
    EXPECT_EQ(camera->FocalLength.GetDouble(), camera->ComputeFocalLength(40.0));
  }
  // Only the root node counts; the seven producer nodes exist without being members of the scene.
  EXPECT_EQ(scene->GetNodeCount(), 1);
  EXPECT_FALSE(settings->IsProducerCamera(nullptr));
  // Being a KFbxCamera of the same manager is not enough to be a producer camera.
  EXPECT_FALSE(settings->IsProducerCamera(KFbxCamera::Create(mManager, "mine")));
  // Valid indices end at 6, so 7 is the first one past the end and answers null.
  EXPECT_EQ(KFbxSceneCameraSettings::GetProducerNodeName(7), nullptr);
}

// Follows one settings object through accepted and refused names. A refused name must leave the
// previous one in place, which is why the stored name is read again after the failures.
TEST_F(KitCameraSettingsTest, DefaultCameraNames) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxSceneCameraSettings* settings = scene->GetCameraSettings();
  EXPECT_TRUE(settings->SetDefaultCamera("Camera Switcher"));  // accepted without a switcher
  EXPECT_STREQ(settings->GetDefaultCamera(), "Camera Switcher");
  EXPECT_TRUE(settings->SetDefaultCamera("Producer Left"));

  // No node of this name exists yet. The same call succeeds further down, once the node hangs
  // below the root.
  EXPECT_FALSE(settings->SetDefaultCamera("Shot 1"));
  EXPECT_STREQ(settings->GetLastErrorString(), "Unknown camera name.");
  EXPECT_EQ(settings->GetLastErrorID(), KFbxSceneCameraSettings::eUnknownCameraName);
  EXPECT_STREQ(settings->GetDefaultCamera(), "Producer Left");
  EXPECT_FALSE(settings->SetDefaultCamera("producer left"));  // exact comparison

  // The node gets no camera attribute, so a scene node with the right name is all that the setter
  // asks for.
  KFbxNode* shot = KFbxNode::Create(mManager, "Shot 1");
  scene->GetRootNode()->AddChild(shot);
  EXPECT_TRUE(settings->SetDefaultCamera("Shot 1"));
  EXPECT_STREQ(settings->GetDefaultCamera(), "Shot 1");

  // Null has its own error text, distinct from an unknown name, and "Shot 1" stays the default.
  EXPECT_FALSE(settings->SetDefaultCamera(nullptr));
  EXPECT_STREQ(settings->GetLastErrorString(), "Null parameter.");
  EXPECT_STREQ(settings->GetDefaultCamera(), "Shot 1");

  // The mode is stored without a range check: -3 goes in and -3 comes out.
  settings->SetDefaultViewingMode(-3);
  EXPECT_EQ(settings->GetDefaultViewingMode(), -3);
  settings->RestoreDefaultSettings();
  EXPECT_STREQ(settings->GetDefaultCamera(), "Producer Perspective");
  EXPECT_EQ(settings->GetDefaultViewingMode(), 0);
}

TEST_F(KitCameraSettingsTest, CopiesIntoProducerCamerasByNodeName) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxSceneCameraSettings* settings = scene->GetCameraSettings();
  KFbxCamera* read = KFbxCamera::Create(mManager, "read");
  // 42 differs from both default near planes, 10 for the perspective camera and 1 for the others,
  // so a camera that received the copy stands out.
  read->SetNearPlane(42.0);
  read->SetBackgroundMediaName("plate");

  // An unmatched name or a null source is refused, and the loop below shows that no near plane
  // changed on the way.
  EXPECT_FALSE(settings->CopyProducerCameras("Producer Sideways", read));
  EXPECT_FALSE(settings->CopyProducerCameras("", read));
  EXPECT_FALSE(settings->CopyProducerCameras("Producer Left", nullptr));
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(Producer(*settings, i)->GetNearPlane(), i == 0 ? 10.0 : 1.0) << i;

  // The copy reaches only the camera whose node has this name; Right keeps 1 and the perspective
  // camera keeps 10.
  EXPECT_TRUE(settings->CopyProducerCameras("Producer Left", read));
  EXPECT_EQ(settings->GetCameraProducerLeft()->GetNearPlane(), 42.0);
  EXPECT_STREQ(settings->GetCameraProducerLeft()->GetBackgroundMediaName(), "plate");
  EXPECT_EQ(settings->GetCameraProducerRight()->GetNearPlane(), 1.0);
  EXPECT_EQ(settings->GetCameraProducerPerspective()->GetNearPlane(), 10.0);

  // Assign: name, mode and every producer camera's values.
  KFbxScene* other = KFbxScene::Create(mManager, "other");
  KFbxSceneCameraSettings* copy = other->GetCameraSettings();
  settings->SetDefaultCamera("Producer Top");
  settings->SetDefaultViewingMode(2);
  // Assign copies values into the cameras the target already owns. The pointers of the two scenes
  // stay different, so neither scene depends on the other's cameras.
  copy->Assign(*settings);
  EXPECT_STREQ(copy->GetDefaultCamera(), "Producer Top");
  EXPECT_EQ(copy->GetDefaultViewingMode(), 2);
  EXPECT_EQ(copy->GetCameraProducerLeft()->GetNearPlane(), 42.0);
  EXPECT_NE(copy->GetCameraProducerLeft(), settings->GetCameraProducerLeft());
}

TEST_F(KitCameraSettingsTest, SettingsLiveAndDieWithTheScene) {
  // Taken before the first scene exists, so the final comparison covers everything the three
  // scenes bring with them.
  const int before = mManager->GetObjectCount();
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxSceneCameraSettings* settings = scene->GetCameraSettings();
  KFbxCamera* left = settings->GetCameraProducerLeft();
  settings->SetDefaultCamera("Producer Back");
  // The "far" camera belongs to the manager, not to a scene, and serves only as a source of
  // values. It outlives the scenes and is the one extra object in the last count.
  settings->CopyProducerCameras("Producer Left", KFbxCamera::Create(mManager, "far"));

  // Copy and construction from a source scene carry the settings over.
  KFbxScene* copy = KFbxScene::Create(mManager, "copy");
  copy->Copy(*scene);
  EXPECT_STREQ(copy->GetCameraSettings()->GetDefaultCamera(), "Producer Back");
  KFbxScene* clone = static_cast<KFbxScene*>(scene->Clone(1));
  ASSERT_NE(clone, nullptr);
  EXPECT_STREQ(clone->GetCameraSettings()->GetDefaultCamera(), "Producer Back");

  // Clear resets the values and keeps the cameras.
  left->SetFarPlane(50.0);
  EXPECT_TRUE(scene->Clear());
  // Clear keeps the settings object and its cameras, so pointers taken earlier remain valid; only
  // values go back, here the far plane from 50 to 30000.
  EXPECT_EQ(scene->GetCameraSettings(), settings);
  EXPECT_EQ(settings->GetCameraProducerLeft(), left);
  EXPECT_EQ(left->GetFarPlane(), 30000.0);
  EXPECT_STREQ(settings->GetDefaultCamera(), "Producer Perspective");

  // Destroying the scenes leaves no producer camera or node behind.
  clone->Delete(true, false);
  copy->Delete(true, false);
  scene->Delete(true, false);
  EXPECT_EQ(mManager->GetObjectCount(), before + 1);  // the camera named "far"
  EXPECT_EQ(KFbxKitManager::GetNodeCount(mManager), 0);
}

}  // namespace
