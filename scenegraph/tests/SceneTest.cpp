// The scene without a display: notifications, picking among nodes and the
// selection. A small scene derived from CsgScene stands for the editor's.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnProject.h"
#include "framework/qt/CdnQglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zp;

namespace scene_test {

using Vec = CdnVect3<double>;

class TestScene : public CsgScene {
public:
  using CsgScene::CsgScene;
};

// Counts the selection notifications and keeps the last change record.
class SelectionWatch : public CdnSubscriber {
public:
  SelectionWatch() {
    Subscribe(CdnSelectionChangeNotifier::kType, 0);
    Subscribe(CsgNotifier::kType, CsgSelectionChangedNotifier::kSubId);
    Subscribe(CsgNotifier::kType, CsgSelectionModeChangedNotifier::kSubId);
  }
  void OnNotify(CdnNotifier* n) override {
    if (auto* c = dynamic_cast<CdnSelectionChangeNotifier*>(n)) {
      ++changes;
      lastBefore = c->idsBefore;
      lastAfter = c->idsAfter;
      lastKind = c->changeKind;
    } else if (n->GetSubId() == CsgSelectionChangedNotifier::kSubId) {
      ++selected;
    } else {
      ++modes;
    }
  }
  int changes = 0, selected = 0, modes = 0, lastKind = -1;
  std::set<std::int32_t> lastBefore, lastAfter;
};

// A project with two box meshes, two locators and a free view at the
// origin looking down -z (90 degrees, 100 x 100 pixels).
struct World {
  CdnProject project;
  CdnDatabase& db = *project.GetCurrentDatabase();
  TestScene scene{&project};
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  CsgMesh* near = nullptr;
  CsgMesh* far = nullptr;
  World() {
    CsgMesh::SetPickMethod(CsgMesh::PickCpu);
    camera.SetAspectRatio(1);
    CsgFreeCamEditor(&camera).SetFieldOfView(90);
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(100, 100);
    ctx->SetSnappingTolerance(4);
    ctx->SetDrawLocators(true);
    ctx->SetDraw3dObjects(true);
    near = AddBox({0, 0, -5});
    far = AddBox({0, 0, -9});
  }
  CsgMesh* AddBox(const Vec& at) {
    auto* m = new CsgMesh;
    CdnTopoMeshCreator(&m->GetTopoMesh()).CreateBox(2.0f, 2, 2, 2);
    m->GetTransform().SetTranslation(at);
    db.AddEntity(m, false);
    return m;
  }
  CsgLocator* AddLocator(const Vec& at) {
    auto* l = new CdnLocator;
    l->hasPosition = true;
    l->position = at;
    l->type = 2;
    auto* node = new CsgLocator(&db);
    node->SetLocatorId(db.AddLocator(l, false));
    node->GetTransform().SetTranslation(at);
    db.AddEntity(node, false);
    return node;
  }
};

TEST(Scene, PicksTheNearestHitAndKeepsTheHoverNode) {
  World w;
  CsgTransformed* node = nullptr;
  Vec hit;
  std::int32_t sub = -1;
  int kind = 3;
  ASSERT_TRUE(w.scene.Pick({50, 50}, w.ctx.get(), &node, &hit, &kind, &sub, nullptr, nullptr));
  EXPECT_EQ(node, w.near);
  EXPECT_NEAR(hit.z, -4, 1e-9);
  EXPECT_EQ(w.scene.GetHoverNode(), w.near);
  // Excluding the near box gives the far one.
  ASSERT_TRUE(w.scene.Pick({50, 50}, w.ctx.get(), &node, &hit, &kind, &sub, w.near, nullptr));
  EXPECT_EQ(node, w.far);
  // A kind-3 pick that hits nothing clears the hover node.
  EXPECT_FALSE(w.scene.Pick({2, 2}, w.ctx.get(), &node, &hit, &kind, &sub, nullptr, nullptr));
  EXPECT_EQ(w.scene.GetHoverNode(), nullptr);
  // Without 3D objects meshes are not picked, locators still are.
  CsgLocator* a = w.AddLocator({1, 0.5, -3});  // pixel (66, 58)
  w.ctx->SetDraw3dObjects(false);
  EXPECT_FALSE(w.scene.Pick({50, 50}, w.ctx.get(), &node, &hit, &kind, &sub, nullptr, nullptr));
  ASSERT_TRUE(w.scene.Pick({66, 58}, w.ctx.get(), &node, &hit, &kind, &sub, nullptr, nullptr));
  EXPECT_EQ(node, a);
  std::vector<CsgTransformed*> nodes;
  std::vector<std::int32_t> subs;
  kind = 0;
  EXPECT_TRUE(w.scene.PickInRect({0, 0, 100, 100}, w.ctx.get(), nodes, &kind, subs, nullptr, nullptr));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0], a);
}

TEST(Scene, EqualDistancesGoToTheFirstInEntityOrder) {
  World w;
  // Two locators on one pixel at the same distance: (0, 0, -3) twice.
  CsgLocator* first = w.AddLocator({0, 0, -3});
  w.AddLocator({0, 0, -3});
  CsgTransformed* node = nullptr;
  int kind = 9;
  ASSERT_TRUE(w.scene.Pick({50, 50}, w.ctx.get(), &node, nullptr, &kind, nullptr, nullptr, nullptr));
  EXPECT_EQ(node, first);
}

// Cameras are picked by rectangle among the camera entities, and only in a
// scene that has a camera material, as by point.
TEST(Scene, CamerasInARectangleNeedTheCameraMaterial) {
  World w;
  auto* inside = new CsgCamera;  // the viewport centre
  inside->GetTransform().SetTranslation({0, 0, -4});
  w.db.AddEntity(inside, false);
  auto* aside = new CsgCamera;
  aside->GetTransform().SetTranslation({3, 3, -4});  // pixel (87, 87)
  w.db.AddEntity(aside, false);
  std::vector<CsgTransformed*> nodes;
  std::vector<std::int32_t> subs;
  int kind = 0;
  const CsgPickRect rect{40, 40, 60, 60};
  EXPECT_FALSE(w.scene.PickCamerasInRect(rect, w.ctx.get(), nodes, &kind, subs, nullptr, nullptr));
  EXPECT_TRUE(nodes.empty());
  w.db.AddMaterial(new CsgCameraMaterial, false);
  w.scene.BindMaterials(w.ctx.get());
  ASSERT_TRUE(w.scene.PickCamerasInRect(rect, w.ctx.get(), nodes, &kind, subs, nullptr, nullptr));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0], inside);
  EXPECT_EQ(subs, std::vector<std::int32_t>{0});
  nodes.clear();
  subs.clear();
  EXPECT_FALSE(w.scene.PickCamerasInRect(rect, w.ctx.get(), nodes, &kind, subs, inside, nullptr));
}

// Removing the hovered node: the scene forgets it (it would otherwise be
// highlighted, through a dangling pointer, on the next frame).
TEST(Scene, StructuralChangesDropActiveAndHoverNodes) {
  World w;
  CsgTransformed* node = nullptr;
  int kind = 3;
  ASSERT_TRUE(w.scene.Pick({50, 50}, w.ctx.get(), &node, nullptr, &kind, nullptr, nullptr, nullptr));
  w.scene.SetActiveNode(w.far);
  ASSERT_EQ(w.scene.GetHoverNode(), w.near);
  delete w.db.RemoveEntity(w.near->GetId(), false);
  CsgRemoveEntityNotifier removed;
  CdnPublisher::Publish(&removed);
  EXPECT_EQ(w.scene.GetHoverNode(), nullptr);
  EXPECT_EQ(w.scene.GetActiveNode(), nullptr);
  EXPECT_TRUE(w.scene.IsSceneChanged());
  // Updates invalidate the named meshes' caches only.
  w.far->ConsumeMaterialsChanged();
  CsgUpdateEntityNotifier updated;
  updated.GetIds().insert(w.far->GetId());
  CdnPublisher::Publish(&updated);
  EXPECT_TRUE(w.far->ConsumeMaterialsChanged());
}

// The scene owns its texture store from construction, at 256 MiB until the
// application scene applies its preference.
TEST(Scene, OwnsATextureStoreOf256MiB) {
  CdnProject project;
  TestScene scene(&project);
  ASSERT_NE(scene.GetTextureStore(), nullptr);
  EXPECT_EQ(scene.GetTextureStore()->GetBudget(), std::int64_t(256) << 20);
  scene.GetTextureStore()->SetBudget(1024);
  EXPECT_EQ(scene.GetTextureStore()->GetBudget(), std::int64_t(1024) << 20);
}

TEST(Scene, SelectionModeClearsComponentsOnTheWayUp) {
  struct Case {
    int from, to;
    bool cleared;
  } cases[] = {{8, 4, false},   {4, 8, true},  {2, 8, true},    {2, 4, true},  {8, 16, true},
               {16, 16, false}, {8, 64, true}, {64, 64, false}, {16, 8, false}};
  for (const Case& c : cases) {
    World w;
    SelectionWatch watch;
    w.scene.SelectEntity(w.near, false);
    w.scene.SetSelectionMode(c.from);
    w.near->SelectFace(0, true);
    w.scene.SetSelectionMode(c.to);
    EXPECT_EQ(!w.near->HasSelectedFaces(), c.cleared) << c.from << " -> " << c.to;
    EXPECT_EQ(watch.modes, 2);
  }
}

TEST(Scene, SelectionEditsPublishSnapshots) {
  World w;
  SelectionWatch watch;
  w.scene.SelectEntities({}, true);
  EXPECT_EQ(watch.changes, 0);
  EXPECT_FALSE(w.scene.IsSelectionChanged());
  w.scene.SelectEntities({w.near, w.far}, true);
  EXPECT_EQ(watch.changes, 1);
  EXPECT_EQ(watch.selected, 1);
  EXPECT_EQ(watch.lastKind, CdnSelectionChangeNotifier::Added);
  EXPECT_TRUE(watch.lastBefore.empty());
  EXPECT_EQ(watch.lastAfter.size(), 2u);
  // Selecting them again changes nothing but still publishes equal snapshots.
  w.scene.SelectEntities({w.near}, true);
  EXPECT_EQ(watch.changes, 2);
  EXPECT_EQ(watch.lastBefore, watch.lastAfter);
  std::vector<CsgMesh*> meshes;
  w.scene.GetSelectedMeshes(meshes);
  EXPECT_EQ(meshes.size(), 2u);
  // Deselecting one that is not selected still publishes.
  w.scene.DeselectEntity(w.far, true);
  w.scene.DeselectEntity(w.far, true);
  EXPECT_EQ(watch.changes, 4);
  EXPECT_EQ(watch.lastKind, CdnSelectionChangeNotifier::Removed);
  EXPECT_FALSE(w.far->IsSelected());
  EXPECT_TRUE(w.scene.IsSelectionChanged());

  // SelectAll in face mode selects every face of the selected meshes only.
  w.scene.SetSelectionMode(8);
  w.scene.SelectAll();
  std::vector<CdnFace*> faces;
  w.near->GetSelectedFaces(faces);
  EXPECT_EQ(int(faces.size()), w.near->GetFaceCount());
  EXPECT_FALSE(w.far->HasSelectedFaces());
  w.scene.SetCurrentChoice(2);
  w.scene.ClearSelection();
  EXPECT_FALSE(w.near->IsSelected());
  EXPECT_FALSE(w.near->HasSelectedFaces());
  EXPECT_EQ(w.scene.GetCurrentChoice(), -1);
  // Objects mode: every mesh.
  w.scene.SetSelectionMode(16);
  w.scene.SelectAll();
  EXPECT_TRUE(w.far->IsSelected());
  std::vector<CdnEntity*> all;
  w.scene.CollectSelectedEntities(all);
  EXPECT_EQ(all.size(), 2u);
}

TEST(Scene, FacesAndMeshesOfMaterials) {
  World w;
  auto* paint = new CsgTexturableColorMaterial;
  w.db.AddMaterial(paint, false);
  std::vector<CdnFace*> some(w.far->GetFaces().begin(), w.far->GetFaces().begin() + 3);
  const std::int32_t group = w.scene.CreateMappingGroupForFaces(w.far, paint, some, CdnString(u"P"));
  std::vector<CdnFace*> faces;
  EXPECT_EQ(w.scene.CollectFacesOfMappingGroup(group, faces), 3);
  faces.clear();
  w.scene.CollectFacesOfMaterial(paint, faces);
  EXPECT_EQ(faces.size(), 3u);
  std::vector<CsgMesh*> meshes;
  w.scene.CollectMeshesWithMaterial(paint, meshes);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0], w.far);
  // Mapping groups to edit: those of the selected mesh.
  w.scene.SelectEntity(w.far, false);
  EXPECT_EQ(w.scene.GetFirstMappingGroupToEdit(), group);
  w.scene.DeselectEntity(w.far, false);
  EXPECT_EQ(w.scene.GetFirstMappingGroupToEdit(), 0);
}

}  // namespace scene_test
