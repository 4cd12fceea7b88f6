#include "interchange/io/KFbxExternalsCollapse.h"

#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxImplementation.h"

#include <gtest/gtest.h>

#include "KitIOTestFormats.h"

namespace {

void SetUrl(KFbxDocument* document, const char* url, const char* source) {
  KString a(url), b(source);
  document->GetDocumentInfo()->DocumentUrl.SetValue(&a, eKFbxString);
  document->GetDocumentInfo()->SrcDocumentUrl.SetValue(&b, eKFbxString);
}

// The written document "Scene" holds an instance of an object of the library
// "Lib" (itself inside "Shelf"); the library object depends on a texture of
// its own and uses an implementation kept in a third document.
class KFbxExternalsCollapseTest : public KitIOTest {
protected:
  void SetUp() override {
    KitIOTest::SetUp();
    scene = KFbxDocument::Create(manager, "Scene");
    shelf = KFbxDocument::Create(manager, "Shelf");
    library = KFbxDocument::Create(shelf, "Lib");
    shaders = KFbxDocument::Create(manager, "Shaders");
    SetUrl(scene, "/out/scene.fbx", "/in/scene.fbx");
    SetUrl(library, "/lib/lib.fbx", "/lib/src.fbx");
    asset = KFbxObject::Create(manager, "asset");
    texture = KFbxObject::Create(manager, "texture");
    library->ConnectSrcObject(asset);
    library->ConnectSrcObject(texture);
    asset->ConnectSrcObject(texture);
    implementation = KFbxImplementation::Create(shaders, "shader");
    asset->LinkImplementation(implementation);
    instance = asset->Clone(1, scene);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->GetInstanceSource(), asset);
    ASSERT_EQ(instance->GetDocument(), scene);
  }

  KFbxDocument* scene = nullptr;
  KFbxDocument* shelf = nullptr;
  KFbxDocument* library = nullptr;
  KFbxDocument* shaders = nullptr;
  KFbxObject* asset = nullptr;
  KFbxObject* texture = nullptr;
  KFbxObject* implementation = nullptr;
  KFbxObject* instance = nullptr;
};

TEST_F(KFbxExternalsCollapseTest, ForeignSourcesMoveIntoMirrorsAndBack) {
  KFbxExternalsCollapse collapse;
  ASSERT_TRUE(collapse.Collapse(scene));
  KFbxDocument* externals = collapse.GetExternals();
  ASSERT_NE(externals, nullptr);
  EXPECT_STREQ(externals->GetName(), "Externals");
  EXPECT_EQ(externals->GetDocument(), scene);
  EXPECT_FALSE(collapse.Collapse(scene)) << "one Externals document at a time";

  // The library's mirror lies under the mirror of its own document.
  KFbxDocument* mirror = asset->GetDocument();
  ASSERT_NE(mirror, nullptr);
  EXPECT_STREQ(mirror->GetName(), "Lib");
  ASSERT_NE(mirror->GetDocument(), nullptr);
  EXPECT_STREQ(mirror->GetDocument()->GetName(), "Shelf");
  EXPECT_EQ(mirror->GetDocument()->GetDocument(), externals);
  EXPECT_EQ(mirror->GetRootDocument(), scene);
  EXPECT_EQ(texture->GetDocument(), mirror) << "what the source depends on moves with it";
  KFbxDocument* shaderMirror = implementation->GetDocument();
  ASSERT_NE(shaderMirror, nullptr);
  EXPECT_STREQ(shaderMirror->GetName(), "Shaders");
  EXPECT_EQ(shaderMirror->GetDocument(), externals);
  EXPECT_EQ(collapse.GetMovedCount(), 3);

  // The mirror stands at the written document's place; its own values are kept beside.
  KFbxDocumentInfo* info = mirror->GetDocumentInfo();
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->DocumentUrl.GetString().Text(), "/out/scene.fbx");
  EXPECT_STREQ(info->SrcDocumentUrl.GetString().Text(), "/in/scene.fbx");
  EXPECT_TRUE(info->FindProperty("Original_DocumentUrl").IsValid());
  EXPECT_TRUE(info->FindProperty("Original_SrcDocumentUrl").IsValid());

  collapse.Restore();
  EXPECT_EQ(collapse.GetExternals(), nullptr);
  EXPECT_EQ(asset->GetDocument(), library);
  EXPECT_EQ(texture->GetDocument(), library);
  EXPECT_EQ(implementation->GetDocument(), shaders);
  EXPECT_EQ(instance->GetDocument(), scene);
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  EXPECT_EQ(scene->GetSrcObjectCount(&documentClass), 0) << "no Externals document left behind";
  EXPECT_EQ(shelf->GetSrcObjectCount(&documentClass), 1);
}

// Without foreign instance sources nothing moves and no "Externals" document
// stays; a null document is refused.
TEST_F(KFbxExternalsCollapseTest, ADocumentWithoutForeignSourcesKeepsNoExternals) {
  KFbxExternalsCollapse collapse;
  EXPECT_FALSE(collapse.Collapse(nullptr));
  EXPECT_TRUE(collapse.Collapse(library));
  EXPECT_EQ(collapse.GetExternals(), nullptr);
  EXPECT_EQ(collapse.GetMovedCount(), 0);
  const KFbxClassHandle documentClass = KFbxDocument::ClassId();
  EXPECT_EQ(library->GetSrcObjectCount(&documentClass), 0);
  EXPECT_EQ(asset->GetDocument(), library);
}

// Objects that depend on each other in a ring move once, and the destructor
// restores what a caller left collapsed.
TEST_F(KFbxExternalsCollapseTest, DependencyRingsMoveOnceAndTheDestructorRestores) {
  texture->ConnectSrcObject(asset);
  {
    KFbxExternalsCollapse collapse;
    ASSERT_TRUE(collapse.Collapse(scene));
    EXPECT_EQ(collapse.GetMovedCount(), 3);
    EXPECT_NE(asset->GetDocument(), library);
  }
  EXPECT_EQ(asset->GetDocument(), library);
  EXPECT_EQ(texture->GetDocument(), library);
  texture->DisconnectSrcObject(asset);
}

}  // namespace
