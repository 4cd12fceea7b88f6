// The kernel over the scene graph's own scene, meshes, locators and world
// spaces (CsgSceneKernelLink): edits of every kind on real nodes, undone back
// to the first state.
#include "SgKernelFixture.h"

#include "database/elements/CdnDatabase.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "kernel/scenegraph/CsgPropertyActions.h"
#include "kernel/scenegraph/CsgSceneKernelLink.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgScene.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

TEST(SgSceneLink, KernelEditsTheRealSceneAndUndoesEverything) {
  SgTestKernel kernel;
  CsgScene scene(&kernel.Main().GetProject());
  CsgSceneKernelLink link(&scene);
  // Replaces the scene that SgTestKernel installed. link and scene are declared after the kernel
  // and die before it, so each test sets the scene back to null at its end.
  kernel.Sg().SetScene(&link);
  const std::string first = DumpScene(kernel.Db(), link);

  auto* mesh = new CsgMesh;
  // A grid of 2 by 2 cells gives four faces, numbered 0 to 3, which the calls below pick by index.
  CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateGrid(1.0f, 2, 2);
  kernel.Sg().AddObject(mesh, true, false);
  EXPECT_TRUE(mesh->IsSelected());
  auto* locator = new CsgLocator(&kernel.Db());
  kernel.Sg().AddObject(locator, false, false);
  // In mode 32 selecting everything takes the locator and drops the mesh, although the mesh was
  // selected when it was added.
  scene.SetSelectionMode(32);
  kernel.Sg().SelectAllOfMode();
  EXPECT_TRUE(locator->IsSelected());
  EXPECT_FALSE(mesh->IsSelected());

  scene.SetSelectionMode(8);
  // The two lists run in parallel: entry i names a mesh and the index of a face on it. The mesh is
  // therefore repeated for each of its faces.
  kernel.Sg().NewFacesSelection({mesh, mesh}, {0, 1});
  EXPECT_TRUE(mesh->GetTopoMesh().GetFace(1)->selected);
  const double up = mesh->GetTopoMesh().GetFace(0)->GetNormal().y;
  kernel.Sg().InvertNormals({mesh});
  EXPECT_EQ(mesh->GetTopoMesh().GetFace(0)->GetNormal().y, -up);
  kernel.Sg().CreateMappingGroup(mesh, nullptr, {mesh->GetTopoMesh().GetFace(2)}, 1, 1);
  // The call takes the group selection before and after as bit sets. Here it goes from no bits to
  // bit 0, the only group so far.
  CdnBitVector none, one(1);
  one.Set(0, true);
  kernel.Sg().NewMappingGroupSelection(none, one);
  EXPECT_EQ(link.GetSelectedMappingGroups().size(), 1u);
  kernel.Sg().SelectOnly(mesh);
  EXPECT_TRUE(link.GetSelectedMappingGroups().empty());
  EXPECT_TRUE(mesh->IsSelected());
  kernel.Sg().MergeUV(mesh, {mesh->GetTopoMesh().GetFace(0), mesh->GetTopoMesh().GetFace(1)});
  kernel.Sg().DuplicateObjects({mesh}, CdnVect3<double>(2, 0, 0));
  EXPECT_EQ(CheckAllMeshes(kernel.Db(), link), "");

  auto* ws = new CsgWorldSpace;
  kernel.Sg().AddObject(ws, false, false);
  kernel.Sg().SetCurrentWorldSpace(ws);
  // Built only to read what it takes from the current world space; it is not handed to the undo
  // history here.
  CsgValidateWorldSpaceAction validate(&kernel.Sg());
  EXPECT_EQ(validate.GetWorldSpace(), ws);
  EXPECT_EQ(validate.GetScaleRatio(), ws->GetReferenceDistance() / ws->GetValidatedDistance());

  kernel.Sg().DeleteEntities({mesh, locator});
  // One undo may take back several actions, so the loop runs until the count is zero instead of
  // counting the edits made above.
  while (kernel.UndoCount() > 0)
    kernel.Undo();
  EXPECT_EQ(DumpScene(kernel.Db(), link), first);
  kernel.Sg().SetScene(nullptr);
}

// Face selection by the kernel's actions shows at once: the mesh's
// selected-face triangles follow every new selection, reset, undo and redo.
TEST(SgSceneLink, FaceSelectionActionsKeepTheSelectedFaceDrawingInStep) {
  SgTestKernel kernel;
  CsgScene scene(&kernel.Main().GetProject());
  CsgSceneKernelLink link(&scene);
  kernel.Sg().SetScene(&link);
  auto* mesh = new CsgMesh;
  CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateGrid(1.0f, 2, 2);
  kernel.Sg().AddObject(mesh, true, false);
  scene.SetSelectionMode(8);
  // Reads the drawer anew at each call, so every check sees the triangles as they are at that
  // moment.
  const auto triangles = [mesh] { return mesh->GetSelectedFaceDrawer().GetCount(); };
  ASSERT_EQ(triangles(), 0);

  kernel.Sg().NewFacesSelection({mesh, mesh}, {0, 3});
  const int two = triangles();
  EXPECT_GT(two, 0);
  std::vector<CdnHalfEdge*> corners;
  mesh->GetTopoMesh().GetFace(3)->CollectHalfEdges(corners);
  for (CdnHalfEdge* h : corners)
    if (h->GetUV()) { EXPECT_TRUE(h->GetUV()->IsSelected()); }
  kernel.Sg().NewFacesSelection({mesh}, {1});
  // The new selection replaces the old one. Grid faces are alike, so one face draws half as many
  // triangles as two.
  EXPECT_EQ(triangles(), two / 2);
  kernel.Undo();
  EXPECT_EQ(triangles(), two);
  kernel.Sg().ResetFacesSelection();
  EXPECT_FALSE(mesh->HasSelectedFaces());
  EXPECT_EQ(triangles(), 0);
  // Undoing the reset must bring back the face flags and the drawn triangles together; checking
  // one alone could miss the other falling behind.
  kernel.Undo();
  EXPECT_TRUE(mesh->GetTopoMesh().GetFace(0)->selected);
  EXPECT_EQ(triangles(), two);
  kernel.Redo();
  EXPECT_EQ(triangles(), 0);
  kernel.Sg().SetScene(nullptr);
}

}  // namespace
