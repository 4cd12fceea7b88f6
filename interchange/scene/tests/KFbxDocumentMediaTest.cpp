// The videos a document gets before it is written: one per file texture,
// light file and shader description that names a file, none for an owner
// that has one already.

#include "interchange/base/documents/KFbxImplementation.h"
#include "interchange/scene/document/KFbxDocumentMedia.h"
#include "interchange/scene/document/KFbxScene.h"
#include "interchange/scene/materials/KFbxTexture.h"
#include "interchange/scene/materials/KFbxVideo.h"
#include "interchange/scene/nodes/KFbxLight.h"
#include "interchange/scene/nodes/KFbxNode.h"
#include "interchange/scene/tests/KFbxSceneTestFixture.h"

namespace {

using KitDocumentMediaTest = KitSceneTest;

KFbxVideo* VideoOf(const KFbxProperty& slot) {
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  return slot.CountSourceObjects(&videoClass) == 1 ? static_cast<KFbxVideo*>(slot.GetSourceObject(&videoClass, 0))
                                                   : nullptr;
}

TEST_F(KitDocumentMediaTest, FilesOfTexturesLightsAndDescriptionsGetAVideo) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  KFbxFileTexture* named = KFbxFileTexture::Create(scene, "wood");
  named->SetFileName("/tmp/wood.png");
  named->SetRelativeFileName("wood.png");
  named->SetMediaName("clip");
  KFbxFileTexture* plain = KFbxFileTexture::Create(scene, "stone");
  plain->SetFileName("/tmp/stone.png");
  KFbxFileTexture* empty = KFbxFileTexture::Create(scene, "none");
  KFbxFileTexture* kept = KFbxFileTexture::Create(scene, "kept");
  kept->SetFileName("/tmp/kept.png");
  KFbxVideo* own = KFbxVideo::Create(scene, "own");
  kept->ConnectSrcObject(own);

  KFbxLight* light = KFbxLight::Create(scene, "lamp");
  const KString gobo("/maps/gobo.tif");
  light->FileName.SetValue(&gobo, eKFbxString);
  KFbxNode* lamp = KFbxNode::Create(scene, "lampNode");
  lamp->SetNodeAttribute(light);
  scene->GetRootNode()->AddChild(lamp);

  KFbxBindingTable* table = KFbxBindingTable::Create(scene, "shader");
  const KString description("/fx/shader.fx");
  table->DescAbsoluteURL.SetValue(&description, eKFbxString);

  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  const int before = scene->GetSrcObjectCount(&videoClass);
  KFbxCreateMediaVideos(scene);
  EXPECT_EQ(scene->GetSrcObjectCount(&videoClass), before + 4);

  KFbxVideo* clip = VideoOf(named->RootProperty());
  ASSERT_NE(clip, nullptr);
  EXPECT_STREQ(clip->GetName(), "clip");
  EXPECT_STREQ(clip->GetFileName().Text(), "/tmp/wood.png");
  EXPECT_STREQ(clip->GetRelativeFileName(), "wood.png");
  ASSERT_NE(VideoOf(plain->RootProperty()), nullptr);
  EXPECT_STREQ(VideoOf(plain->RootProperty())->GetName(), "stone");
  EXPECT_EQ(VideoOf(empty->RootProperty()), nullptr);
  EXPECT_EQ(VideoOf(kept->RootProperty()), own);
  ASSERT_NE(VideoOf(lamp->RootProperty()), nullptr);
  EXPECT_STREQ(VideoOf(lamp->RootProperty())->GetName(), "gobo.tif");
  ASSERT_NE(VideoOf(table->DescAbsoluteURL), nullptr);
  EXPECT_STREQ(VideoOf(table->DescAbsoluteURL)->GetFileName().Text(), "/fx/shader.fx");

  // A second pass finds every owner served.
  KFbxCreateMediaVideos(scene);
  EXPECT_EQ(scene->GetSrcObjectCount(&videoClass), before + 4);
  KFbxCreateMediaVideos(nullptr);
  EXPECT_EQ(KFbxCreateVideoForFile(scene, plain, nullptr, nullptr, "x", "y"), nullptr);
}

}  // namespace
