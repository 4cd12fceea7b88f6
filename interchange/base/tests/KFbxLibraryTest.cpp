/*
 * Checks how a library stores its settings, tells assets from other content, clones and imports
 * groups of connected objects, and what a deleted owner takes along. The tests build small graphs
 * by hand and then count sources, destinations or list entries, so one link too many or too few
 * shows as a wrong number. The import and localization tests also write real files to a temporary
 * tree and point KitXRefFolder at it, which has to happen before the library searches for a file.
 */
#include "interchange/base/documents/KFbxCloneSet.h"
#include "interchange/base/documents/KFbxDocument.h"
#include "interchange/base/documents/KFbxDocumentInfo.h"
#include "interchange/base/documents/KFbxProcessor.h"
#include "interchange/base/objects/KFbxMatchCriterion.h"
#include "interchange/base/strings/KFbxTranslationTable.h"

#include "KitShadingStandIns.h"
#include "KitTempTree.h"

#include <string>
#include <vector>

namespace {

using KFbxLibraryTest = KitShadingFixture;

// Keeps one reference of a criteria for the test's scope.
struct HeldCriteria {
  // The struct owns this one reference. A copy of the struct would release it a second time, so
  // the tests build it in place and do not copy it.
  KFbxMatchCriterion* criteria;
  ~HeldCriteria() {
    // Null is allowed, so a test can still report a failed request for a criterion through
    // ASSERT_NE and leave its scope normally.
    if (criteria) criteria->Release();
  }
  // Criteria are matched against properties, so an object is tested through its root property. The
  // criterion must not be null here.
  bool Accepts(KFbxObject* object) const { return criteria->Match(object->RootProperty()); }
};

TEST_F(KFbxLibraryTest, SettingsShadingObjectsAndTheContentFilter) {
  KFbxLibrary* library = KFbxLibrary::Create(manager, "lib");
  ASSERT_NE(library, nullptr);
  KFbxDocumentInfo* info = library->GetDocumentInfo();
  ASSERT_NE(info, nullptr);
  // Both settings are properties of the library's document information, so they exist only as long
  // as the library has one.
  ASSERT_TRUE(info->FindPropertyByName("SystemLibrary").IsValid());
  EXPECT_FALSE(info->FindPropertyByName("SystemLibrary").GetBool());
  EXPECT_TRUE(info->FindPropertyByName("LocalizationPrefix").GetString().IsEmpty());
  EXPECT_FALSE(library->IsSystemLibrary());
  // The stored prefix is empty, as checked above, and the getter then answers with the default
  // "FBXASSET".
  EXPECT_STREQ(library->GetLocalizationPrefix().Text(), "FBXASSET");
  library->SetSystemLibrary(true);
  library->SetLocalizationPrefix("abc");
  EXPECT_TRUE(library->IsSystemLibrary());
  EXPECT_STREQ(library->GetLocalizationPrefix().Text(), "abc");
  // Without document information, the settings read as false and as an empty prefix. The default
  // "FBXASSET" stands in for an empty property, not for a missing one.
  library->SetDocumentInfo(nullptr);
  EXPECT_FALSE(library->IsSystemLibrary());
  EXPECT_STREQ(library->GetLocalizationPrefix().Text(), "");
  library->SetSystemLibrary(true);  // nothing to hold it

  // The manager's libraries.
  EXPECT_STREQ(manager->GetRootLibrary()->GetName(), "Fbx Libraries");
  EXPECT_STREQ(manager->GetSystemLibrary()->GetName(), "Fbx System Libraries");
  EXPECT_STREQ(manager->GetUserLibrary()->GetName(), "Fbx User   Libraries");
  EXPECT_EQ(manager->GetRootLibrary()->GetChildLibraryCount(), 2);
  EXPECT_EQ(manager->GetRootLibrary()->GetChildLibrary(1), manager->GetUserLibrary());
  EXPECT_EQ(manager->GetRootLibrary()->GetChildLibrary(2), nullptr);

  KFbxLibrary* assets = KFbxLibrary::Create(manager, "assets");
  // "shading" is the expected answer of AddShadingObject and "content" that of the filter. Nodes
  // and meshes are content but not shading objects; a scene and the global settings are neither.
  struct ShadingCase {
    EKFbxKernelClass row;
    bool shading;
    bool content;
  } cases[] = {
      {eKFbxClass_KFbxFileTexture, true, true},
      {eKFbxClass_KFbxSurfacePhong, true, true},
      {eKFbxClass_KFbxLight, true, true},
      {eKFbxClass_KFbxNode, false, true},
      {eKFbxClass_KFbxMesh, false, true},
      {eKFbxClass_KFbxScene, false, false},
      {eKFbxClass_KFbxGlobalSettings, false, false},
  };
  HeldCriteria content{KFbxLibrary::GetContentFilter()};
  ASSERT_NE(content.criteria, nullptr);
  for (const ShadingCase& c : cases) {
    KFbxObject* object = Make(c.row, KFbxKernelClassName(c.row));
    ASSERT_NE(object, nullptr) << KFbxKernelClassName(c.row);
    // The call adds the object as well as answering, so after the loop the library holds the
    // texture, the material and the light.
    EXPECT_EQ(assets->AddShadingObject(object), c.shading) << KFbxKernelClassName(c.row);
    EXPECT_EQ(content.Accepts(object), c.content) << KFbxKernelClassName(c.row);
  }
  EXPECT_FALSE(assets->AddShadingObject(nullptr));
  EXPECT_FALSE(content.Accepts(assets)) << "a library is a collection";
  // The child library and the node are connected as sources too, so the asset count below has to
  // pass over them and stay at 3.
  assets->AddSubLibrary(KFbxLibrary::Create(manager, "child"));
  assets->ConnectSrcObject(Make(eKFbxClass_KFbxNode, "node"));
  // Lights, materials and textures only, whatever the filter.
  KFbxImplementationFilter onlyOpenGl("OpenGL", "*", "*", "*");
  EXPECT_EQ(assets->GetAssetCount(), 3);
  // The implementation names no render API, and none of the three assets is an implementation, yet
  // the filter does not lower the count.
  EXPECT_EQ(assets->GetAssetCount(&onlyOpenGl), 3);
  // Assets are numbered in the order they were added: texture, material, light. Index 3 is past
  // the end and gives null.
  EXPECT_STREQ(assets->GetAsset(2)->GetName(), "KFbxLight");
  EXPECT_EQ(assets->GetAsset(3), nullptr);
  EXPECT_EQ(assets->GetChildLibraryCount(), 1);
  EXPECT_TRUE(assets->RemoveShadingObject(assets->GetAsset(0)));
  EXPECT_EQ(assets->GetAssetCount(), 2);
}

TEST_F(KFbxLibraryTest, ImplementationFilterAndShadingCriteria) {
  // Only the render API and the shader language are given values; the versions are left as they
  // were created.
  KFbxObject* implementation = Make(eKFbxClass_KFbxImplementation, "impl");
  SetText(implementation, "RenderAPI", "OpenGL");
  SetText(implementation, "ShaderLanguage", "GLSL");
  KFbxObject* light = Make(eKFbxClass_KFbxLight, "light");
  // "*" accepts any value. The third filter fails on the render API, and the last because the
  // implementation was never given "1.0".
  struct FilterCase {
    KFbxImplementationFilter filter;
    bool acceptsImplementation;
  } cases[] = {
      {KFbxImplementationFilter(), true},
      {KFbxImplementationFilter("OpenGL", "*", "GLSL", "*"), true},
      {KFbxImplementationFilter("DirectX", "*", "*", "*"), false},
      {KFbxImplementationFilter("*", "*", "*", "1.0"), false},
  };
  for (const FilterCase& c : cases) {
    EXPECT_EQ(c.filter.Accept(implementation), c.acceptsImplementation) << c.filter.RenderApi.Text();
    // Even the filter made only of wildcards refuses a light, since it accepts implementations
    // alone, and null is refused in the same way.
    EXPECT_FALSE(c.filter.Accept(light));
    EXPECT_FALSE(c.filter.Accept(nullptr));
    EXPECT_EQ(c.filter.Reject(implementation), !c.acceptsImplementation);
  }
  HeldCriteria shading{KFbxShadingObjectCriteria()};
  ASSERT_NE(shading.criteria, nullptr);
  EXPECT_TRUE(shading.Accepts(light));
  EXPECT_TRUE(shading.Accepts(Make(eKFbxClass_KFbxFileTexture, "t")));
  // An implementation belongs to shading by its purpose but does not count as a shading object;
  // lights, textures and materials do.
  EXPECT_FALSE(shading.Accepts(implementation));
  EXPECT_TRUE(KFbxIsShadingObject(Make(eKFbxClass_KFbxSurfacePhong, "m")));
  EXPECT_FALSE(KFbxIsShadingObject(nullptr));
}

// Node -> material -> texture, plus a property link from the material's
// "Diffuse" to the node's "Tint": the clones link to each other only.
TEST_F(KFbxLibraryTest, CloneAssetLinksClonesToClonesOnly) {
  KFbxObject* node = Make(eKFbxClass_KFbxNode, "node");
  KFbxObject* material = Make(eKFbxClass_KFbxSurfacePhong, "material");
  KFbxObject* texture = Make(eKFbxClass_KFbxFileTexture, "texture");
  // The three links are of different kinds: object to object, object to property, and property to
  // property. Each takes its own path through cloning.
  node->ConnectSrcObject(material);
  material->FindPropertyByName("Diffuse").ConnectSourceObject(texture);
  node->FindPropertyByName("Tint").ConnectSrcProperty(material->FindPropertyByName("Diffuse"));
  KFbxDocument* target = KFbxDocument::Create(manager, "target");
  KFbxLibrary* library = KFbxLibrary::Create(manager, "lib");

  KFbxObject* clone = library->CloneAsset(node, target);
  ASSERT_NE(clone, nullptr);
  ASSERT_NE(clone, node);
  // The clone's first source has to be the new material. Comparing it with the original shows that
  // the link was redirected and not merely copied.
  KFbxObject* materialClone = clone->GetSrcObject(nullptr, 0);
  ASSERT_NE(materialClone, nullptr);
  EXPECT_NE(materialClone, material);
  // Exactly one source: a clone linked to both the old and the new material would give 2.
  EXPECT_EQ(clone->GetSrcObjectCount(), 1);
  KFbxObject* textureClone = materialClone->FindPropertyByName("Diffuse").GetSourceObject(0);
  ASSERT_NE(textureClone, nullptr);
  EXPECT_NE(textureClone, texture);
  EXPECT_EQ(materialClone->FindPropertyByName("Diffuse").CountSourceObjects(), 1);
  const KFbxProperty tint = clone->FindPropertyByName("Tint");
  ASSERT_EQ(tint.CountSrcPlainProperties(), 1);
  // The property link must start from the cloned material's property, so its owner is checked and
  // not only the count.
  EXPECT_EQ(tint.GetSrcPlainProperty(0).GetOwnerObject(), materialClone);
  // The prototypes gained no destinations.
  EXPECT_EQ(material->GetDstObjectCount(), 1);
  EXPECT_EQ(texture->RootProperty().CountDstPlainProperties(), 1);
  EXPECT_EQ(material->FindPropertyByName("Diffuse").CountDstPlainProperties(), 1);
  EXPECT_TRUE(target->IsMember(clone));
  EXPECT_EQ(library->CloneAsset(nullptr, target), nullptr);
}

TEST_F(KFbxLibraryTest, CollectDependentsBoundsDepthAndEndsCycles) {
  // The links form a cycle, a from b and b from a, with c as a second source of b.
  KFbxObject* a = Make(eKFbxClass_KFbxSurfacePhong, "a");
  KFbxObject* b = Make(eKFbxClass_KFbxFileTexture, "b");
  KFbxObject* c = Make(eKFbxClass_KFbxLight, "c");
  a->ConnectSrcObject(b);
  b->ConnectSrcObject(a);
  b->ConnectSrcObject(c);
  // Depths 0, 256 and -1 are out of range and collect nothing. Depth 1 reaches only b. Depth 2
  // adds the sources of b, which are a and c, so the starting object itself enters through the
  // cycle. Depth 255 still gives 3, because objects already in the set are not followed again.
  struct DepthCase {
    int depth;
    int added;
  } cases[] = {{0, 0}, {256, 0}, {-1, 0}, {1, 1}, {2, 3}, {255, 3}};
  for (const DepthCase& d : cases) {
    KFbxObjectSet set;
    EXPECT_EQ(KFbxCollectDependents(set, a, nullptr, d.depth), d.added) << d.depth;
    EXPECT_EQ(set.GetCount(), d.added);
  }
  KFbxObjectSet set;
  KFbxCollectDependents(set, a, nullptr, 255);
  ASSERT_EQ(set.GetCount(), 3);
  // Sources are added as they are met: b from a, then a and c from b. The set keeps that order.
  EXPECT_EQ(set.GetAt(0), b) << "insertion order";
  EXPECT_EQ(set.GetAt(1), a);
  EXPECT_EQ(set.GetAt(2), c);
  KFbxCloneSet clones;
  EXPECT_NE(clones.Add(a, KFbxCloneEntry(2, 0, 1)), nullptr);
  // The second Add for the same object changes nothing, so the link mode stays 2 and does not
  // become 1.
  clones.Add(a, KFbxCloneEntry(1, 1, 0));
  EXPECT_EQ(clones.Find(a)->sourceLinkMode, 2) << "an existing entry is kept";
  EXPECT_EQ(clones.Find(b), nullptr);
  KFbxCloner cloner;
  EXPECT_TRUE(cloner.RelinkClone(a, KFbxCloneEntry(2, 0, 1), clones) == false) << "no clone yet";
}

// The kit's destroy rule, as Destroy applies it: a node takes its child nodes
// when recursive and a node attribute no other node uses.
TEST_F(KFbxLibraryTest, DestroyRuleForConnectedSources) {
  // The rule depends on both classes, the recursive flag and the number of users. A mesh goes with
  // its only node but stays when a second node uses it. A skin goes with a mesh, but not with a
  // light or another skin. A material stays even in a recursive deletion.
  struct RuleCase {
    EKFbxKernelClass owner, source;
    bool recursive;
    int users;  // nodes using the source
    bool destroyed;
  } cases[] = {
      {eKFbxClass_KFbxNode, eKFbxClass_KFbxNode, true, 1, true},
      {eKFbxClass_KFbxNode, eKFbxClass_KFbxNode, false, 1, false},
      {eKFbxClass_KFbxNode, eKFbxClass_KFbxMesh, false, 1, true},
      {eKFbxClass_KFbxNode, eKFbxClass_KFbxMesh, false, 2, false},
      {eKFbxClass_KFbxNode, eKFbxClass_KFbxConstraintAim, false, 1, true},
      {eKFbxClass_KFbxNode, eKFbxClass_KFbxSkin, false, 1, true},
      {eKFbxClass_KFbxNode, eKFbxClass_KFbxSurfacePhong, true, 1, false},
      {eKFbxClass_KFbxMesh, eKFbxClass_KFbxSkin, false, 1, true},
      {eKFbxClass_KFbxMesh, eKFbxClass_KFbxGeometryWeightedMap, false, 1, true},
      {eKFbxClass_KFbxMesh, eKFbxClass_KFbxFileTexture, false, 1, false},
      {eKFbxClass_KFbxLight, eKFbxClass_KFbxSkin, false, 1, false},
      {eKFbxClass_KFbxSkin, eKFbxClass_KFbxCluster, false, 1, true},
      {eKFbxClass_KFbxSkin, eKFbxClass_KFbxSkin, false, 1, false},
      {eKFbxClass_KFbxScene, eKFbxClass_KFbxFileTexture, false, 1, true},
      {eKFbxClass_KFbxSurfacePhong, eKFbxClass_KFbxFileTexture, true, 1, false},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(std::string(KFbxKernelClassName(c.owner)) + " <- " + KFbxKernelClassName(c.source));
    KFbxObject* owner = Make(c.owner, "owner");
    KFbxObject* source = Make(c.source, "source");
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(source, nullptr);
    owner->ConnectSrcObject(source);
    // The second node exists only for cases with two users, and it must be connected before the
    // rule is asked.
    KFbxObject* other = c.users > 1 ? Make(eKFbxClass_KFbxNode, "other") : nullptr;
    if (other) other->ConnectSrcObject(source);
    EXPECT_EQ(KFbxKitManager::ShouldDestroyWith(owner, source, c.recursive), c.destroyed);
    const int before = manager->GetObjectCount();
    owner->Delete(c.recursive, false);
    // The owner always counts as one, and the source as a second if it went along. From 8 objects,
    // for example, 6 or 7 remain. This shows that Delete follows the rule checked just above.
    EXPECT_EQ(manager->GetObjectCount(), before - 1 - (c.destroyed ? 1 : 0));
    // A source that stayed is deleted by hand so that cases do not pile up. One that was destroyed
    // must not be touched again.
    if (!c.destroyed) source->Delete();
    if (other) other->Delete();
  }
  // Without an owner the answer is false, even with the recursive flag set.
  EXPECT_FALSE(KFbxKitManager::ShouldDestroyWith(nullptr, manager->GetRootLibrary(), true));
}

class KFbxLibraryImportTest : public KitShadingFixture {
protected:
  KitTempTree tree;
};

TEST_F(KFbxLibraryImportTest, ImportMovesAssetsAndCopiesTheirMedia) {
  // The folder is where a relative file name such as "a.png" is looked up, so it has to be set
  // before the import.
  KitXRefFolder() = tree.Path("scene");
  tree.Write("scene/a.png", "image a");
  // The media folder is derived from the source name. "lib.fbx" loses its extension and gives
  // "lib.fbm". In "a.b/lib" the dot belongs to the folder, so nothing is cut off and the result is
  // "a.b/lib.fbm".
  struct ImportCase {
    std::string source;       // "SrcDocumentUrl" ("" for none)
    std::string mediaFolder;  // relative to the tree ("" for none)
  } cases[] = {{"", ""}, {"lib.fbx", "lib.fbm"}, {"a.b/lib", "a.b/lib.fbm"}};
  for (const ImportCase& c : cases) {
    KFbxLibrary* library = KFbxLibrary::Create(manager, "lib");
    if (!c.source.empty()) {
      // Writing a file beside the source brings its folder into being, as "a.b" for
      // "a.b/lib.keep". The source file itself is not needed.
      tree.Write(c.source + ".keep", "");
      const KString url(tree.Path(c.source).c_str());
      library->GetDocumentInfo()->SrcDocumentUrl.SetValue(&url, eKFbxString);
    }
    KFbxDocument* scene = KFbxDocument::Create(manager, "scene");
    // An empty scene is a success and not a failure.
    EXPECT_TRUE(library->ImportAssets(scene)) << "nothing to import";
    // Two materials share one texture, which is moved once.
    KFbxObject* texture = Make(eKFbxClass_KFbxFileTexture, "texture");
    SetText(texture, "FileName", "a.png");
    KFbxObject* first = Make(eKFbxClass_KFbxSurfacePhong, "first", scene);
    KFbxObject* second = Make(eKFbxClass_KFbxSurfacePhong, "second", scene);
    first->ConnectSrcObject(texture);
    second->ConnectSrcObject(texture);
    KFbxObject* settings = Make(eKFbxClass_KFbxGlobalSettings, "settings", scene);
    ASSERT_TRUE(library->ImportAssets(scene)) << c.source;
    // Two materials and one texture. Moving the texture once for each material would give 4. It
    // stands right after the first material, through which it was reached.
    EXPECT_EQ(library->GetSrcObjectCount(), 3) << c.source;
    EXPECT_EQ(library->GetSrcObject(nullptr, 0), first);
    EXPECT_EQ(library->GetSrcObject(nullptr, 1), texture);
    EXPECT_EQ(library->GetSrcObject(nullptr, 2), second);
    EXPECT_EQ(scene->GetSrcObjectCount(), 1) << "global settings stay";
    EXPECT_EQ(scene->GetSrcObject(nullptr, 0), settings);
    if (c.mediaFolder.empty()) {
      // Without a source URL there is no media folder, and the file name stays as it was.
      EXPECT_EQ(Text(texture, "FileName"), "a.png");
    } else {
      // The image is copied into the media folder, while the texture goes on naming it by the
      // relative "a.png".
      EXPECT_EQ(tree.Read(c.mediaFolder + "/a.png"), "image a") << c.source;
      EXPECT_EQ(Text(texture, "FileName"), "a.png");
    }
    // Both are removed before the next case, which makes its own library and scene under the same
    // names.
    library->Delete();
    scene->Delete();
  }
}

TEST_F(KFbxLibraryImportTest, LocalizationFolderAndTranslations) {
  KitXRefFolder() = tree.Path("loc");
  tree.Write("loc/abc-fr.xlf",
             "<xliff version=\"1.2\"><file source-language=\"en\" target-language=\"fr\"><body>"
             "<trans-unit id=\"hello\"><source>Hello</source><target>Salut</target></trans-unit>"
             "</body></file></xliff>");
  // This file names no target language, yet it counts as a language of its own: its text "Hi" is
  // the one given before any language is chosen.
  tree.Write("loc/abc-en.xlf",
             "<xliff version=\"1.2\"><file source-language=\"en\"><body>"
             "<trans-unit id=\"hello\"><source>Hello</source><target>Hi</target></trans-unit>"
             "</body></file></xliff>");
  KFbxLibrary* library = KFbxLibrary::Create(manager, "lib");
  KString folder;
  // A hyphen is added only where the prefix lacks one, so "abc" and "abc-" both match
  // "abc-fr.xlf".
  for (const char* prefix : {"abc", "abc-"})
    EXPECT_STREQ(KFbxLibrary::FindLocalizationDirectory(folder, library, prefix).Text(), tree.Path("loc").c_str())
        << prefix;
  // The prefix has to match up to the hyphen: "abcd" finds no file here, and the result is an
  // empty path.
  EXPECT_STREQ(KFbxLibrary::FindLocalizationDirectory(folder, library, "abcd").Text(), "");
  // No hyphen for an empty prefix: any "xlf" file is found.
  EXPECT_STREQ(KFbxLibrary::FindLocalizationDirectory(folder, library, "").Text(), tree.Path("loc").c_str());
  // This library still has the default prefix. With no matching file, Localize returns the text
  // passed as the fallback.
  EXPECT_STREQ(library->Localize("hello", "dflt").Text(), "dflt") << "FBXASSET files do not exist";
  library->Delete();

  library = KFbxLibrary::Create(manager, "lib");
  library->SetLocalizationPrefix("abc");
  // The count is taken before GetLocalization, since that call registers the library's
  // translations with the manager as one more source.
  const int sources = manager->GetTranslationSourceCount();
  KFbxLocalizationManager* localization = library->GetLocalization();
  ASSERT_NE(localization, nullptr);
  EXPECT_EQ(manager->GetTranslationSourceCount(), sources + 1);
  EXPECT_STREQ(localization->GetPrefix().Text(), "abc");
  EXPECT_EQ(localization->GetLanguageCount(), 2);
  EXPECT_STREQ(library->Localize("hello").Text(), "Hi");
  // The manager finds the text too, because the library's translations are now among its sources.
  EXPECT_STREQ(manager->Localize("hello").Text(), "Hi");
  EXPECT_TRUE(localization->SetCurrentLanguage("fr"));
  // The choice of language acts on the library at once, without loading it again.
  EXPECT_STREQ(library->Localize("hello").Text(), "Salut");
  library->Delete();
  // Deleting the library takes its source away again; otherwise the manager would go on asking
  // translations that no longer exist.
  EXPECT_EQ(manager->GetTranslationSourceCount(), sources);
}

}  // namespace
