// A 6.1 write sees the objects of sub-documents as objects of the written
// document named "<sub-document>::<name>"; afterwards they are back.

#include "KitFbxWriterFixture.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/fbx/v6/KFbx6DocumentFlattening.h"
#include "interchange/scene/materials/KFbxSurfaceMaterial.h"

#include <gtest/gtest.h>

namespace {

// Builds two levels of sub-documents, the scene holding Lib and Lib holding Inner, so that both
// the move and the way back are tested across nesting.
TEST_F(KitFbxWriterTest, SubDocumentObjectsAreFlattenedAndRestored) {
  KFbxScene* scene = kitfbx::MakeTreeScene(mManager);
  KFbxDocument* library = KFbxDocument::Create(mManager, "Lib");
  scene->ConnectSrcObject(library);
  KFbxSurfacePhong* chair = KFbxSurfacePhong::Create(mManager, "Chair");
  library->ConnectSrcObject(chair);
  KFbxDocument* inner = KFbxDocument::Create(mManager, "Document::Inner");
  library->ConnectSrcObject(inner);
  KFbxSurfacePhong* table = KFbxSurfacePhong::Create(mManager, "Table");
  inner->ConnectSrcObject(table);
  // Taken after Lib was connected, so the count already includes it. Flattening moves the contents
  // of Lib but leaves Lib in the scene.
  const int before = scene->GetSrcObjectCount();

  KFbx6DocumentFlattening flattening;
  flattening.Flatten(scene);
  EXPECT_EQ(flattening.GetMovedCount(), 3);  // Chair, Inner, and Table from Inner
  EXPECT_STREQ(chair->GetName(), "Lib::Chair");
  // The prefix is the name of the direct parent only, without its own "Document::" part: not
  // "Lib::Inner::Table".
  EXPECT_STREQ(table->GetName(), "Inner::Table");
  EXPECT_STREQ(inner->GetName(), "Lib::Document::Inner");
  EXPECT_EQ(chair->GetDstObject(nullptr, 0), scene);
  EXPECT_EQ(library->GetSrcObjectCount(), 0);
  EXPECT_EQ(scene->GetSrcObjectCount(), before + 3);

  flattening.Restore();
  EXPECT_EQ(flattening.GetMovedCount(), 0);
  EXPECT_STREQ(chair->GetName(), "Chair");
  // The initial name must come back along with the current one.
  EXPECT_STREQ(chair->GetInitialName(), "Chair");
  EXPECT_STREQ(table->GetName(), "Table");
  EXPECT_STREQ(inner->GetName(), "Document::Inner");
  EXPECT_EQ(chair->GetDstObject(nullptr, 0), library);
  EXPECT_EQ(table->GetDstObject(nullptr, 0), inner);
  EXPECT_EQ(scene->GetSrcObjectCount(), before);
  // Chair and Inner are back in Lib; Table belongs to Inner and is not counted here.
  EXPECT_EQ(library->GetSrcObjectCount(), 2);
}

}  // namespace
