// The scene content's loading side: a document saved by the database with a
// group holding a group, a compact mesh, a textured colour material and a
// free camera is loaded into a fresh database and saved again. (The saver
// writes compact meshes at the top level only: a group's children are
// written when they are groups.)
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseLinks.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnXreference.h"
#include "database/io/CdnSaveWriters.h"
#include "framework/CdnMissingHook.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/drawing/CsgTexture.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/nodes/CsgSceneContent.h"
#include "scenegraph/tests/SceneTestDatabase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace zp;

namespace scene_content_load_test {

namespace fs = std::filesystem;

// Stands for the mesh node's reader, which materials wait for; the
// documents here hold no full meshes.
CdnEntity* ReadNoMesh(const CdnmlMesh*, CdnDatabase*, std::int32_t) { return nullptr; }

// A database with the scene graph's content and material manager installed.
struct SceneDatabase : scene_test::SceneTestDatabase {
  SceneDatabase() : SceneTestDatabase(&ReadNoMesh) {}
  // The first entity with this name decides the result: if it is not a T, the cast gives null and
  // the search ends, even when a later entity of the right type has the same name. The names
  // looked up here must therefore be unique over all entity types, not just within one.
  template <class T> T* Find(const CdnString& name) {
    for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
      if (it.Current()->GetName() == name) return dynamic_cast<T*>(it.Current());
    return nullptr;
  }
};

class TempDir {
public:
  // mkdtemp replaces the six X's in place, so it needs the writable buffer that data() gives. If
  // it fails, path stays empty, and the test checks that before it builds any file name from it.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sgloadXXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  // Runs on each way out of the test, early returns from ASSERT macros included. The error_code
  // overload keeps a failed removal from throwing out of the destructor, and an empty path means
  // there is nothing to remove.
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  std::string path;
};

// The hooks that must answer during the round trip without a missing-hook report. The position in
// this array pairs each name with its count in reportsBefore, so both are walked in the same
// order.
constexpr const char* kLoadHooks[] = {
    "CdnSceneContent_Itf::CreateGroup",        "CdnSceneContent_Itf::CreateCompactMesh",
    "CdnSceneContent_Itf::CreateFreeCamera",   "CdnSceneContent_Itf::SetTransform",
    "CdnSceneContent_Itf::AddChild",           "CdnSceneContent_Itf::CreateColorMaterial",
    "CdnSceneContent_Itf::CreateFileTexture",  "CdnSceneContent_Itf::GetTextureNode",
    "CdnSceneContent_Itf::SetMaterialTexture", "CdnSceneContent_Itf::CreateMappingGroup"};

TEST(SceneContentLoad, SavedLoadedAndSavedAgainIsByteIdentical) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string path = dir.path + "/site.3dp";
  // The counts are looked up by name alone and may already hold reports from tests that ran
  // earlier in the process. The check at the end therefore compares with this snapshot and does
  // not expect zero.
  std::vector<int> reportsBefore;
  for (const char* hook : kLoadHooks)
    reportsBefore.push_back(CdnMissingHookReports(hook));

  CdnString first;
  // These outlive the source database, which is destroyed at the end of the inner block. Only
  // plain numbers and the saved text cross over to the loading half, so nothing there can lean on
  // the source objects.
  std::int32_t groupId = -1, meshId = -1, roomId = -1;
  {
    SceneDatabase source;
    // The reference goes into the database before the mesh is set up, because the mesh stores no
    // pointer to it, only the id read from it below.
    auto* xref = new CdnXreference(2);
    xref->SetUrl(CdnString(u"2.1.0/XREF/scan.cmesh"));
    xref->SetRefProject(CdnString(u"scan-ref"));
    source.db.AddXreference(xref, false);

    auto* site = new CsgGroup;
    site->SetName(CdnString(u"Site"));
    site->GetTransform().SetRotation({0.5, 0, -0.25});
    site->GetTransform().SetTranslation({1, 2, 3});
    auto* scan = new CsgCompactMesh;
    scan->SetName(CdnString(u"Scan"));
    scan->SetXrefId(xref->GetId());
    scan->SetQuality(2);
    scan->SetBValue(CdnString(u"scan-base"));
    scan->GetTransform().SetScale({2, 2, 2});
    auto* room = new CsgGroup;
    room->SetName(CdnString(u"Room"));
    room->GetTransform().SetScale({1, 0.5, 1});
    // Linking a child and registering it are separate steps: the room hangs under the site here
    // and still gets its own AddEntity call below, which yields the id checked after the load.
    site->AddChild(room);
    auto* camera = new CsgCamera;
    camera->SetName(CdnString(u"Overview"));
    camera->SetFieldOfView(45);
    camera->GetTransform().SetTranslation({0, -10, 4});
    // Free cameras are read before the scene objects and take new ids:
    // made first, the camera keeps the objects' ids in place.
    source.db.AddEntity(camera, false);
    groupId = source.db.AddEntity(site, false);
    roomId = source.db.AddEntity(room, false);
    meshId = source.db.AddEntity(scan, false);

    auto image = std::make_unique<CdnImageColor>(4, 2, 0);
    // 60 * x gives 0, 60, 120 and 180 along a row, and 100 * y gives 0 or 100, so the eight pixels
    // all differ and no cast cuts off a value above 255.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x)
        image->At(x, y) = {static_cast<std::uint8_t>(60 * x), 90, static_cast<std::uint8_t>(100 * y)};
    // release() gives up this test's hold on the image, so from here on it belongs with the
    // texture and must not be freed here.
    auto* texture = new CsgFileTexture(image.release());
    auto* brick = new CsgTexturableColorMaterial;
    brick->SetName(CdnString(u"Brick"));
    brick->SetTransparency(0.25);
    brick->SetColor(0x204060);
    brick->SetTexture(texture);
    auto* plain = new CsgTexturableColorMaterial;
    plain->SetName(CdnString(u"Plain"));
    plain->SetColor(0x0A141E);
    source.db.AddMaterial(brick, false);
    source.db.AddMaterial(plain, false);
    // Attaching the texture to its material does not replace this call: the texture is also an
    // entity in its own right, and the loaded one is looked up by its id in the same way below.
    source.db.AddEntity(texture, false);
    ASSERT_TRUE(source.db.SaveToFile(CdnString::FromUtf8(path), TexturePng, -1, false, true, &first, true));
  }
  // Two documents that both lack an element would still be equal, so the byte comparison means
  // something only once each kind of element is known to be in the first one.
  for (const char* part : {"<SOBJ", "<CMESH", "<CFRM", "<MTL", "<MAP", "<XREF"})
    ASSERT_NE(first.ToUtf8().find(part), std::string::npos) << part;
  // The compact mesh's file, where the loader looks for it.
  fs::create_directories(dir.path + "/site");
  // The directory is the document's name without its extension, and the file has the base name
  // from the reference's URL without .cmesh. The temporary stream closes at the end of the
  // statement, so the content is on disk before LoadDocument runs.
  std::ofstream(dir.path + "/site/scan") << "mesh";

  SceneDatabase target;
  ASSERT_TRUE(target.db.LoadDocument(CdnString::FromUtf8(path), -1, nullptr));
  CdnString second;
  // Saving under the same path overwrites the first document, which does no harm because the
  // comparison uses the texts captured in first and second. Keeping the path also rules out a
  // difference that stems from the file name.
  ASSERT_TRUE(target.db.SaveToFile(CdnString::FromUtf8(path), TexturePng, -1, false, true, &second, true));
  EXPECT_EQ(first.ToUtf8(), second.ToUtf8());

  // The loaded objects are the scene graph's own.
  auto* site = target.Find<CsgGroup>(CdnString(u"Site"));
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->GetId(), groupId);
  // Angles are stored in degrees with six significant digits: 0.5 radians is 28.64789 degrees, is
  // written as 28.6479 and comes back about 2e-7 too large. The translations and scales used here
  // are short decimals that survive exactly, so those are compared with equality.
  EXPECT_NEAR(site->GetTransform().GetRotation().x, 0.5, 1e-6);
  EXPECT_EQ(site->GetTransform().GetTranslation(), CdnVect3<double>(1, 2, 3));
  // The room is reached through its parent, not by name, so this checks the restored link as well
  // as the object. IsRoot below looks at the same link from the child's side.
  ASSERT_EQ(site->GetChildCount(), 1);
  auto* room = dynamic_cast<CsgGroup*>(site->GetChild(0));
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->GetId(), roomId);
  EXPECT_EQ(room->GetName(), CdnString(u"Room"));
  EXPECT_EQ(room->GetTransform().GetScale(), CdnVect3<double>(1, 0.5, 1));
  EXPECT_FALSE(room->IsRoot());
  auto* scan = target.Find<CsgCompactMesh>(CdnString(u"Scan"));
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->GetId(), meshId);
  EXPECT_EQ(scan->GetName(), CdnString(u"Scan"));
  EXPECT_EQ(scan->GetQuality(), 2);
  EXPECT_EQ(scan->GetBValue(), CdnString(u"scan-base"));
  // The id is resolved in the target database instead of being compared with the source's number:
  // what counts is that the mesh leads to the right reference after loading.
  const CdnXreference* xref = target.db.GetXreference(scan->GetXrefId());
  ASSERT_NE(xref, nullptr);
  EXPECT_EQ(xref->GetRefProject(), CdnString(u"scan-ref"));
  EXPECT_EQ(scan->GetTransform().GetScale(), CdnVect3<double>(2, 2, 2));

  auto* camera = target.Find<CsgCamera>(CdnString(u"Overview"));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->GetShotId(), -1);
  EXPECT_DOUBLE_EQ(camera->GetFieldOfView(), 45.0);
  EXPECT_EQ(camera->GetTransform().GetTranslation(), CdnVect3<double>(0, -10, 4));

  CsgTexturableColorMaterial* brick = nullptr;
  CsgTexturableColorMaterial* plain = nullptr;
  // The conditional below selects which pointer is assigned, so any material not named Brick ends
  // up in plain. Iteration order does not matter, and a material that was not loaded leaves its
  // pointer null for the assertions after the loop.
  for (auto it = target.db.GetMaterialIterator(); !it.IsDone(); it.Next()) {
    auto* m = dynamic_cast<CsgTexturableColorMaterial*>(it.Current());
    ASSERT_NE(m, nullptr) << "only textured colour materials are loaded";
    EXPECT_TRUE(m->TestFlag(FlagSaved));
    (m->GetName() == CdnString(u"Brick") ? brick : plain) = m;
  }
  ASSERT_NE(brick, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_DOUBLE_EQ(brick->GetTransparency(), 0.25);
  // The packed value 0x0A141E comes back as red 10, green 20 and blue 30: red sits in the highest
  // of the three bytes and blue in the lowest. Three different values make swapped channels show.
  const CdnColor colour = plain->GetTexturableColor().GetColor();
  EXPECT_EQ((std::vector<int>{colour.red, colour.green, colour.blue}), (std::vector<int>{0x0A, 0x14, 0x1E}));
  EXPECT_FALSE(plain->GetTexturableColor().HasTexture());
  ASSERT_TRUE(brick->GetTexturableColor().HasTexture());
  CsgTexture* texture = brick->GetTexturableColor().GetTexture();
  auto* file = dynamic_cast<CsgFileTexture*>(texture);
  ASSERT_NE(file, nullptr);
  // A cast to CsgFileTexture would also accept a class derived from it, so the extracted kind is
  // ruled out separately.
  EXPECT_EQ(dynamic_cast<CsgFileTextureExtracted*>(texture), nullptr);
  EXPECT_EQ(file->GetOwner(), brick);
  EXPECT_EQ(target.db.GetEntity(file->GetId()), file) << "the texture is an entity of the database";
  ASSERT_NE(file->GetImage(), nullptr);
  EXPECT_EQ(file->GetImage()->GetWidth(), 4);
  EXPECT_EQ(file->GetImage()->GetHeight(), 2);

  for (std::size_t i = 0; i < std::size(kLoadHooks); ++i)
    EXPECT_EQ(CdnMissingHookReports(kLoadHooks[i]), reportsBefore[i]) << kLoadHooks[i];
}

// The hooks' answers for what they cannot take, and the ones that go
// through the material manager.
TEST(SceneContentLoad, HooksRefuseWhatIsNotTheirKind) {
  // Declared first and so destroyed last: the nodes, materials and textures below are locals or
  // held by unique_ptr, and all of them are gone before the database is.
  SceneDatabase s;
  CsgSceneContent& content = s.content;
  CdnEntity plainEntity;
  CsgTransformed plainNode;
  CsgGroup group;
  CsgCamera camera;
  CdnSceneTransform t;
  t.translation = {4, 5, 6};
  EXPECT_FALSE(content.SetTransform(&plainEntity, t));
  ASSERT_TRUE(content.SetTransform(&camera, t));
  EXPECT_EQ(camera.GetTransform().GetTranslation(), CdnVect3<double>(4, 5, 6));
  EXPECT_FALSE(content.AddChild(&plainNode, &camera)) << "not a group";
  EXPECT_FALSE(content.AddChild(&group, &plainEntity)) << "not a node";
  // A group is refused as its own child, since that would close a cycle in the hierarchy. The
  // camera is accepted on the next line although it was refused under a node that is not a group.
  EXPECT_FALSE(content.AddChild(&group, &group));
  ASSERT_TRUE(content.AddChild(&group, &camera));
  EXPECT_EQ(group.GetChild(0), &camera);
  EXPECT_EQ(content.GetGroupNode(&group), &group);
  EXPECT_EQ(content.GetFaceCount(&group), 0);
  EXPECT_FALSE(content.SetFacesOwner(&group, {1}, 1));

  std::unique_ptr<CdnMaterial> colour(content.CreateColorMaterial({0.5, true, nullptr, 1, 2, 3}));
  CsgDefaultMaterial fixed;
  CdnMaterial other;
  // Both material classes of the scene graph count, the texturable one and the fixed default one,
  // while a bare CdnMaterial does not.
  EXPECT_TRUE(content.IsSceneMaterial(colour.get()));
  EXPECT_TRUE(content.IsSceneMaterial(&fixed));
  EXPECT_FALSE(content.IsSceneMaterial(&other));
  EXPECT_FALSE(dynamic_cast<CsgTexturableColorMaterial&>(*colour).GetTexturableColor().HasTexture())
      << "the texture fields are not read";
  std::unique_ptr<CsgTexture> texture(content.CreateFileTexture());
  // The default material takes no texture. As the call is refused, the texture stays with its
  // unique_ptr and can be used again on the next line.
  EXPECT_FALSE(content.SetMaterialTexture(&fixed, texture.get()));
  EXPECT_EQ(content.GetTextureNode(texture.get()), texture.get());
  const int detachReports = CdnMissingHookReports("CdnSceneContent_Itf::DetachMaterial");
  // The material is not in the database yet, so there is nothing to detach. The point is that the
  // call is answered by the scene content and raises no missing-hook report.
  content.DetachMaterial(&s.db, colour.get());
  EXPECT_EQ(CdnMissingHookReports("CdnSceneContent_Itf::DetachMaterial"), detachReports);

  CdnShot first, second;
  // The shots are passed in the opposite order to their declaration, so a result sorted by address
  // or by creation would show up: the order given is the order returned.
  std::unique_ptr<CsgTexture> extracted(content.CreateExtractedTexture({&second, &first}));
  EXPECT_EQ(content.GetTextureKind(extracted.get()), CdnSceneContent_Itf::TextureFileExtracted);
  EXPECT_EQ(content.GetTextureSourceShots(extracted.get()), (std::vector<CdnShot*>{&second, &first}));

  // Mapping groups are made by the manager, named after the mesh.
  EXPECT_EQ(content.CreateMappingGroup(nullptr, &group, colour.get()), -1);
  // The name has to be set before the mapping group is created, because the group's name is built
  // from it at that moment: Wall becomes Wall_MG.
  group.SetName(CdnString(u"Wall"));
  s.db.AddMaterial(colour.get(), false);
  const std::int32_t id = content.CreateMappingGroup(&s.manager, &group, colour.get());
  const CsgMappingGroup* made = s.manager.GetMappingGroup(id);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetMaterialId(), colour->GetId());
  EXPECT_EQ(made->GetMeshId(), group.GetId());
  EXPECT_EQ(made->GetName(), CdnString(u"Wall_MG"));
  // The unique_ptr still owns the material and frees it before the database is destroyed. Without
  // this removal the database would be left with a pointer to a deleted object.
  s.db.RemoveMaterial(colour->GetId(), false);
}

}  // namespace scene_content_load_test
