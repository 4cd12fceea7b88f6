// End to end through the database: a project with an editable mesh whose
// faces belong to mapping groups, located locators with their nodes and a
// world space survives save, load and save byte-identical, with the mesh's
// topology, its mapping groups and the world space intact.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/io/CdnSaveWriters.h"
#include "documents/scene/generated/CdnmlSceneObjects.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgMappingGroup.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgSceneContent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace zp;

namespace scene_mesh_document_test {

namespace fs = std::filesystem;

// The member order matters: the manager is built on the address of db and goes before it, and the
// content outlives the database that points to it. The constructor must install all the links
// before anything is loaded or saved.
struct MeshDatabase {
  CsgSceneContent content;
  CdnDatabase db{true};
  CsgMaterialMgr manager{&db};
  MeshDatabase() {
    db.SetSceneContent(&content);
    db.SetSceneLink(&manager);
    db.SetMeshReader(&CsgMesh::ReadFromDocument);
    db.SetApplicationName(CdnString(u"Test"));
  }
  template <class T> std::vector<T*> All() {
    std::vector<T*> out;
    for (auto it = db.GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* t = dynamic_cast<T*>(it.Current())) out.push_back(t);
    return out;
  }
  // What the application scene does after a load: one node per locator,
  // then the world space's locator ids become node ids.
  void MakeLocatorNodes() {
    // The ids are copied out first so that the loop which adds entities does not change the
    // database under a live iterator.
    std::vector<std::int32_t> ids;
    for (auto it = db.GetLocatorIterator(); !it.IsDone(); it.Next())
      ids.push_back(it.Current()->GetId());
    for (std::int32_t id : ids) {
      auto* node = new CsgLocator(&db);
      node->SetLocatorId(id);
      node->GetTransform().SetTranslation(db.GetLocator(id)->position);
      db.AddEntity(node, false);
    }
    // Has to follow the loop: a locator id can be turned into a node id only once a node carrying
    // that locator exists.
    db.ResolveLocatorNodeIds();
  }
};

struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "sgmeshXXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  std::string path;
};

TEST(SceneMeshDocument, SaveLoadSaveIsByteIdentical) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const std::string path = dir.path + "/house.3dp";
  CdnString first;
  std::int32_t meshId = -1, spaceId = -1;
  int edges = 0, vertices = 0;
  {
    MeshDatabase source;
    // A mesh as a loaded project holds it: its vertices listed in the order
    // its faces first use them (a freshly built box lists them in lattice
    // order, which the first save renumbers).
    CsgMesh built;
    // Two divisions along one axis and one along the others give 2 + 2 + 2 + 2 + 1 + 1 = 10 faces,
    // the count expected after the load.
    ASSERT_TRUE(CdnTopoMeshCreator(&built.GetTopoMesh()).CreateBox(2.0f, 2, 1, 1));
    CdnmlMesh element;
    ASSERT_TRUE(built.SaveToElement(&element, false));
    auto* mesh = new CsgMesh;
    ASSERT_TRUE(mesh->LoadFromElement(&element));
    mesh->SetName(CdnString(u"House"));
    mesh->GetTransform().SetTranslation({0, 0, 1});
    // The box has right angles at its edges and flat joints where a side is divided, so a limit of
    // 60 degrees separates the two.
    mesh->SetSharpEdgesByAngle(60);
    meshId = source.db.AddEntity(mesh, false);
    // Counted on the mesh read from the element, not on the built one, as this is the mesh that
    // gets saved.
    edges = int(mesh->GetEdges().size());
    vertices = int(mesh->GetVertices().size());
    auto* brick = new CsgTexturableColorMaterial;
    brick->SetName(CdnString(u"Brick"));
    brick->SetColor(0x804020);
    source.db.AddMaterial(brick, false);
    // Takes the faces at positions 0 to 3. The content numbers faces from 1, which is why the
    // loaded group reports 1, 2, 3 and 4.
    std::vector<CdnFace*> walls(mesh->GetFaces().begin(), mesh->GetFaces().begin() + 4);
    source.manager.CreateMappingGroupForFaces(mesh, brick, walls, CdnString(u"Walls"));

    std::vector<std::int32_t> nodes;
    const CdnVect3<double> points[] = {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}, {0, 0, 2}};
    for (const auto& p : points) {
      auto* l = new CdnLocator;
      l->type = 2;
      l->hasPosition = true;
      l->position = p;
      // The locator must be in the database first, since the node refers to it by id. The list
      // collects the ids of the nodes, not of the locators, because the world space is defined by
      // nodes.
      const std::int32_t id = source.db.AddLocator(l, false);
      auto* node = new CsgLocator(&source.db);
      node->SetLocatorId(id);
      node->GetTransform().SetTranslation(p);
      nodes.push_back(source.db.AddEntity(node, false));
    }
    auto* space = new CsgWorldSpace;
    space->SetOrigin(nodes[0]);
    space->SetFirstAxis(nodes[1], -1, -1);
    space->SetSecondAxis(nodes[2], -1, -1);
    space->SetAxisCodes(1, 2);
    // These two nodes stand at x = 0 and x = 4, so the distance of 4 given twice below matches
    // their real distance.
    space->SetScaleLocators(nodes[0], nodes[1]);
    space->SetValidatedDistance(4);
    space->SetReferenceDistance(4);
    spaceId = source.db.AddEntity(space, false);
    // Validity is established before saving, so a space found invalid after the load must have
    // been damaged on the way.
    ASSERT_TRUE(source.content.IsWorldSpaceValid(&source.db, space));
    ASSERT_TRUE(source.db.SaveToFile(CdnString::FromUtf8(path), TexturePng, -1, false, true, &first, true));
  }
  for (const char* part : {"<MESH", "<MGRP", "<RSYS", "<RDST", "<RAXIS"})
    EXPECT_NE(first.ToUtf8().find(part), std::string::npos) << part;

  MeshDatabase target;
  ASSERT_TRUE(target.db.LoadDocument(CdnString::FromUtf8(path), -1, nullptr));
  // Belongs between the load and the second save: until it has run, the world space holds locator
  // ids, and the locators have no nodes to be written from.
  target.MakeLocatorNodes();
  CdnString second;
  ASSERT_TRUE(target.db.SaveToFile(CdnString::FromUtf8(path), TexturePng, -1, false, true, &second, true));
  EXPECT_EQ(first.ToUtf8(), second.ToUtf8());

  const std::vector<CsgMesh*> meshes = target.All<CsgMesh>();
  ASSERT_EQ(meshes.size(), 1u);
  CsgMesh* mesh = meshes[0];
  EXPECT_EQ(mesh->GetId(), meshId);
  EXPECT_EQ(int(mesh->GetVertices().size()), vertices);
  EXPECT_EQ(int(mesh->GetEdges().size()), edges);
  EXPECT_EQ(mesh->GetFaceCount(), 10);
  // The mapping group owns the four walls again.
  const std::vector<CdnMappingGroup*> groups = target.content.GetMappingGroupsOfMesh(&target.manager, meshId);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(target.content.GetFacesOfGroup(mesh, groups[0]), (std::vector<std::int32_t>{1, 2, 3, 4}));
  // The world space names the new locator nodes and is valid.
  const std::vector<CsgWorldSpace*> spaces = target.All<CsgWorldSpace>();
  ASSERT_EQ(spaces.size(), 1u);
  EXPECT_EQ(spaces[0]->GetId(), spaceId);
  EXPECT_TRUE(spaces[0]->IsDefined());
  EXPECT_TRUE(spaces[0]->HasScale());
  EXPECT_TRUE(spaces[0]->IsValid(&target.db, nullptr));
  EXPECT_DOUBLE_EQ(spaces[0]->GetReferenceDistance(), 4);
  EXPECT_DOUBLE_EQ(spaces[0]->GetValidatedDistance(), 4);
  // The origin takes two lookups: the space names a node, and the node in turn names its locator,
  // which holds the position.
  auto* origin = dynamic_cast<CsgLocator*>(target.db.GetEntity(spaces[0]->GetOrigin()));
  ASSERT_NE(origin, nullptr);
  EXPECT_EQ(target.db.GetLocator(origin->GetLocatorId())->position.x, 0);
}

TEST(SceneMeshDocument, FaceOwnersAndDetachedMaterials) {
  MeshDatabase s;
  auto* mesh = new CsgMesh;
  ASSERT_TRUE(CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateGrid(1.0f, 2, 2));
  s.db.AddEntity(mesh, false);
  EXPECT_EQ(s.content.GetFaceCount(mesh), 4);
  EXPECT_EQ(s.content.GetNodeKind(mesh), CdnSceneContent_Itf::NodeMesh);
  auto* paint = new CsgTexturableColorMaterial;
  s.db.AddMaterial(paint, false);
  const std::int32_t group = s.manager.CreateMappingGroup(mesh, paint, CdnString(u"G"));
  // Face numbers start at 1, so 2 and 4 mean the faces at index 1 and 3. The grid has 2 * 2 = 4
  // faces, so 9 matches none; it is passed over and the call still succeeds.
  ASSERT_TRUE(s.content.SetFacesOwner(mesh, {2, 4, 9}, group));
  EXPECT_EQ(mesh->GetFace(1)->owner, group);
  EXPECT_EQ(mesh->GetFace(3)->owner, group);
  EXPECT_EQ(mesh->GetFace(0)->owner, -1);
  CsgGroup plain;
  EXPECT_FALSE(s.content.SetFacesOwner(&plain, {1}, group));
  EXPECT_EQ(s.content.GetFaceCount(&plain), 0);
  // Detaching reaches the faces through the material's mapping group: the two it owned fall back
  // to -1, the value of a face without an owner, which the other two had all along.
  s.content.DetachMaterial(&s.db, paint);
  for (const CdnFace* f : mesh->GetFaces())
    EXPECT_EQ(f->owner, -1);
}

}  // namespace scene_mesh_document_test
