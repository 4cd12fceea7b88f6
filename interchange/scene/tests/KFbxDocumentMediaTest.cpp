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

#include <string>
#include <thread>

namespace {

using KitDocumentMediaTest = KitSceneTest;

// Returns null both for no video and for more than one, so a non-null result proves that the slot
// has exactly one.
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
  // The media name wins over the texture's own name, so this video is called "clip". The next
  // texture has no media name and its video takes the name "stone".
  named->SetMediaName("clip");
  KFbxFileTexture* plain = KFbxFileTexture::Create(scene, "stone");
  plain->SetFileName("/tmp/stone.png");
  KFbxFileTexture* empty = KFbxFileTexture::Create(scene, "none");
  KFbxFileTexture* kept = KFbxFileTexture::Create(scene, "kept");
  kept->SetFileName("/tmp/kept.png");
  KFbxVideo* own = KFbxVideo::Create(scene, "own");
  // This texture has both a file and a video already connected, so the pass must leave it with
  // that same video.
  kept->ConnectSrcObject(own);

  KFbxLight* light = KFbxLight::Create(scene, "lamp");
  const KString gobo("/maps/gobo.tif");
  light->FileName.SetValue(&gobo, eKFbxString);
  KFbxNode* lamp = KFbxNode::Create(scene, "lampNode");
  // The light holds the file name, but the checks below look for the video on the node that
  // carries the light. It is named after the last part of the path: /maps/gobo.tif gives gobo.tif.
  lamp->SetNodeAttribute(light);
  scene->GetRootNode()->AddChild(lamp);

  KFbxBindingTable* table = KFbxBindingTable::Create(scene, "shader");
  const KString description("/fx/shader.fx");
  table->DescAbsoluteURL.SetValue(&description, eKFbxString);
  // A list of files is written by the table itself.
  KFbxBindingTable* listed = KFbxBindingTable::Create(scene, "listed");
  const KString files("/fx/a.fx|/fx/b.fx");
  listed->DescAbsoluteURL.SetValue(&files, eKFbxString);

  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  // The count already includes the video made by hand above. The four new ones belong to wood,
  // stone, the light and the single shader file; the texture without a file, the one already
  // served and the table with a list add none.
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
  EXPECT_EQ(VideoOf(listed->DescAbsoluteURL), nullptr);

  // A second pass finds every owner served.
  KFbxCreateMediaVideos(scene);
  EXPECT_EQ(scene->GetSrcObjectCount(&videoClass), before + 4);
  // A null scene must be accepted quietly, and the direct call with null for its third and fourth
  // arguments must return null.
  KFbxCreateMediaVideos(nullptr);
  EXPECT_EQ(KFbxCreateVideoForFile(scene, plain, nullptr, nullptr, "x", "y"), nullptr);
}

// Two writers of one scene run the pass at once: every texture ends with one
// video.
TEST_F(KitDocumentMediaTest, PassesOnOneSceneAtOnceMakeEachVideoOnce) {
  KFbxScene* scene = KFbxScene::Create(mManager, "scene");
  constexpr int kTextures = 200;
  for (int i = 0; i < kTextures; ++i) {
    const std::string name = "t" + std::to_string(i);
    // Each texture gets its own name and file, so no two of them could share a video on account of
    // equal paths.
    KFbxFileTexture::Create(scene, name.c_str())->SetFileName(("/maps/" + name + ".png").c_str());
  }
  std::thread first(KFbxCreateMediaVideos, scene);
  std::thread second(KFbxCreateMediaVideos, scene);
  // Both threads must finish before anything is counted, since the checks read the same scene the
  // passes are changing.
  first.join();
  second.join();
  const KFbxClassHandle videoClass = KFbxVideo::ClassId();
  const KFbxClassHandle textureClass = KFbxFileTexture::ClassId();
  // If both passes served every texture there would be 400 videos. The total alone could still
  // hide one texture with two and another with none, so the loop below also checks them one by
  // one.
  EXPECT_EQ(scene->GetSrcObjectCount(&videoClass), kTextures);
  for (int i = 0; i < scene->GetSrcObjectCount(&textureClass); ++i)
    EXPECT_NE(VideoOf(scene->GetSrcObject(&textureClass, i)->RootProperty()), nullptr) << i;
}

}  // namespace
