// Life cycles of images, previews, thumbnails and plug-in holders under
// AddressSanitizer and LeakSanitizer: everything a manager was given is
// released by its destruction.
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/images/KFbxImage.h"
#include "interchange/base/images/KFbxThumbnail.h"
#include "interchange/base/images/KFbxThumbnailGenerator.h"
#include "interchange/base/objects/KFbxKitManager.h"
#include "interchange/base/tests/KitTestPlugins.h"

#include <gtest/gtest.h>

namespace {

// Most objects made here are not released one by one, so the manager's destruction has to free
// them. The second cycle shows that a new manager works after the first is gone.
TEST(KitImagesAndPluginsLifeTest, ManagerDestructionReleasesHoldersPluginsAndPictures) {
  for (int cycle = 0; cycle < 2; ++cycle) {
    // The log outlives the manager, so it is emptied to keep the first cycle's entries out of the
    // second comparison.
    KitPluginLog().clear();
    KFbxKitManager* manager = KFbxKitManager::Create();
    ASSERT_NE(manager, nullptr);
    manager->AddPluginLoader(
        KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{{"A", "1", true}, {"B", "1", false}}));
    manager->AddPluginLoader(KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{{"C", "1", false}}));
    manager->AddPluginLoader(KFbxNew<KitProcessHolder>(std::vector<KitPluginSpec>{}));
    // Three holders name three plug-ins, but just A is marked true; B and C do not count, and the
    // last holder is empty.
    ASSERT_EQ(manager->GetPluginCount(), 1);

    KFbxDocument* document = KFbxDocument::Create(manager, "doc");
    KFbxThumbnail* thumbnail = KFbxThumbnail::Create(document, "thumb");
    thumbnail->SetDataFormat(KFbxThumbnail::eRGBA_32);
    thumbnail->SetSize(KFbxThumbnail::e128x128);
    document->GetDocumentInfo()->SetThumbnail(thumbnail);
    KFbxObjectThumbnailGenerator* generator =
        KFbxObjectThumbnailGenerator::CreateForObject(document, KFbxThumbnailPreviewKind());
    // This preview is never handed back, unlike the second one below, so both ways of ending a
    // preview's life are covered.
    KFbxImage* kept = generator->GeneratePreview();
    ASSERT_NE(kept, nullptr);
    kept->LockWrite()[0] = 1;
    ASSERT_TRUE(generator->ReleasePreview(generator->GeneratePreview()));
    ASSERT_TRUE(kept->ResizeWidth(33, KFbxImage::eGaussian));
    // Created on the manager rather than in the document, and resized so that its pixels are
    // replaced before teardown.
    KFbxTiledImage* tiled = KFbxTiledImage::Create(manager, "tiled");
    tiled->CopyPixels(*kept);
    ASSERT_TRUE(tiled->ResizeHeight(250, KFbxImage::eTriangle));

    manager->Destroy();
    // The holder whose only plug-in failed is left alone; the others stop
    // and dispose of theirs.
    EXPECT_EQ(KitPluginLog(), (std::vector<std::string>{"dispose B", "dispose C", "stop A", "dispose A", "close",
                                                        "close", "close", "close"}));
  }
}

}  // namespace
