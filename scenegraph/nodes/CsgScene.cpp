// CsgScene: notifications, picking and the selection (GL-free).
#include "scenegraph/nodes/CsgScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnDatabaseNotifiers.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnProject.h"
#include "framework/qt/CdnQglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMappingGroup.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgPhotoTextureCache.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgManip.h"
#include "scenegraph/nodes/CsgNotifiers.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {
constexpr std::int32_t kSceneDatabaseLoaded = DatabaseLoaded, kSceneDatabaseEmptied = DatabaseEmptied;
// The texture store's budget until the application scene applies its preference.
constexpr std::int64_t kSceneTextureBudgetMiB = 256;

// Does nothing on a null database, so callers can pass GetDatabase() straight in. A return inside
// the callback only moves on to the next entity; it does not end the walk.
template <class F> void ForEachEntity(CdnDatabase* db, F&& f) {
  if (!db) return;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    f(it.Current());
}

template <class F> void ForEachMaterial(CdnDatabase* db, F&& f) {
  if (!db) return;
  for (auto it = db->GetMaterialIterator(); !it.IsDone(); it.Next())
    f(it.Current());
}
}  // namespace

// The base class gets the database that is current at construction, while GetDatabase() asks the
// project again on each call. The subscriptions below match the sub ids OnNotify acts on, so a new
// case there needs its own Subscribe here.
CsgScene::CsgScene(CdnProject* project)
    : CsgMaterialMgr(project ? project->GetCurrentDatabase() : nullptr),
      project(project),
      textureStore(std::make_unique<CdnTexturePool>()) {
  textureStore->SetBudget(kSceneTextureBudgetMiB);
  Subscribe(kDatabaseNotification, kSceneDatabaseEmptied);
  Subscribe(kDatabaseNotification, kSceneDatabaseLoaded);
  Subscribe(CsgNotifier::kType, CsgAddEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgBeforeRemoveEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgRemoveEntityNotifier::kSubId);
  Subscribe(CsgNotifier::kType, CsgUpdateEntityNotifier::kSubId);
}

CsgScene::~CsgScene() = default;

CdnDatabase* CsgScene::GetDatabase() const { return project ? project->GetCurrentDatabase() : nullptr; }

// Without a database the notifier keeps the values it was built with.
void CsgScene::TakeSelectionSnapshot(CdnSelectionChangeNotifier& notifier, bool after) const {
  if (CdnDatabase* db = GetDatabase()) notifier.TakeSnapshot(*db, after);
}

// Three groups of events are told apart: entities about to be removed, structural changes that
// reset what the scene remembers about its nodes, and entity updates that only drop the caches of
// the meshes named.
void CsgScene::OnNotify(CdnNotifier* notifier) {
  const std::int32_t type = notifier->GetType(), sub = notifier->GetSubId();
  if (type == CsgNotifier::kType && sub == CsgBeforeRemoveEntityNotifier::kSubId) {
    // A camera leaving the scene (its shot deleted) no longer waits for its
    // photo: a load still running or a photo not yet handed over would stay
    // locked in the memory cache with no one left to release it.
    CdnDatabase* db = GetDatabase();
    // Nothing can be released without the id list and a database to turn ids into cameras, so
    // either one missing ends the handling here.
    auto* ids = dynamic_cast<CsgIdsNotifier*>(notifier);
    if (!db || !ids) return;
    CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
    for (std::int32_t id : ids->GetIds()) {
      auto* camera = dynamic_cast<CsgCamera*>(db->GetEntity(id));
      if (!camera) continue;
      // A cubic camera is forgotten under its own shot id and then under that of each face camera.
      // A shot id of -1 is passed over in both places.
      if (camera->GetShotId() != -1) loader.Forget(camera->GetShotId());
      if (auto* cubic = dynamic_cast<CsgCubicCamera*>(camera))
        for (int i = 0; i < cubic->GetFaceCameraCount(); ++i)
          if (CsgCamera* face = cubic->GetFaceCamera(i); face && face->GetShotId() != -1)
            loader.Forget(face->GetShotId());
    }
    return;
  }
  // The type has to be tested along with the sub id, because sub ids repeat between types:
  // CsgAddEntityNotifier and the selection-change notification both use 0.
  const bool structural =
      (type == kDatabaseNotification && (sub == kSceneDatabaseEmptied || sub == kSceneDatabaseLoaded)) ||
      (type == CsgNotifier::kType && (sub == CsgAddEntityNotifier::kSubId || sub == CsgRemoveEntityNotifier::kSubId));
  // The reset is the same for all four events, so adding an entity also drops the active and hover
  // nodes, even though no node has left.
  if (structural) {
    if (defaultMaterial) defaultMaterial->SetFacesChanged(true);
    needsRefresh = true;
    sceneChanged = true;
    activeNode = nullptr;
    // The node under the pointer may be the one that left: drop it with
    // activeNode; the next pick of kind 3 sets it again.
    hoverNode = nullptr;
    // GetCameras reads this list, so after a structural change it finds no cameras until the
    // material is filled again.
    if (cameraMaterial) cameraMaterial->ClearEntities();
    // Photos in transfer belong to the cameras that left with the project.
    if (type == kDatabaseNotification && sub == kSceneDatabaseEmptied) CsgPhotoTextureCache::ClearIfBuilt();
    return;
  }
  if (type == CsgNotifier::kType && sub == CsgUpdateEntityNotifier::kSubId) {
    CdnDatabase* db = GetDatabase();
    if (!db) return;
    // The static cast relies on publishers using this sub id only with a class derived from
    // CsgIdsNotifier. Ids that do not resolve to a mesh are passed over.
    for (std::int32_t id : static_cast<CsgIdsNotifier*>(notifier)->GetIds())
      if (auto* mesh = dynamic_cast<CsgMesh*>(db->GetEntity(id))) mesh->InvalidateCaches();
  }
}

// Reads the camera material's list instead of walking the database. It appends to out without
// clearing it, and adds nothing while there is no camera material.
void CsgScene::GetCameras(std::vector<CsgCamera*>& out) const {
  if (!cameraMaterial) return;
  for (CdnEntity* e : cameraMaterial->GetEntities().Values())
    if (auto* c = dynamic_cast<CsgCamera*>(e)) out.push_back(c);
}

// A linear search over the cameras GetCameras returns; if several share the shot, the first in
// that order wins.
CsgCamera* CsgScene::FindCameraOfShot(std::int32_t shotId) const {
  std::vector<CsgCamera*> cameras;
  GetCameras(cameras);
  for (CsgCamera* c : cameras)
    if (CsgShotCamEditor(c).GetShotId() == shotId) return c;
  return nullptr;
}

// The owner is a mapping group id, as a face holds it. Both -1 and 0 select the default material.
// A group without a material, or with one that is not a CsgMaterial, gives null, so callers must
// be ready for that.
CsgMaterial* CsgScene::MaterialOfOwner(std::int32_t owner) const {
  if (owner == -1 || owner == 0) return defaultMaterial;
  CdnDatabase* db = GetDatabase();
  const std::int32_t material = GetMaterialOfMappingGroup(owner);
  return db && material != -1 ? dynamic_cast<CsgMaterial*>(db->GetMaterial(material)) : nullptr;
}

// Meshes and materials each keep derived data of their own, so two walks are needed: one drops the
// mesh caches, the other marks the materials' faces as changed and invalidates their face drawers.
void CsgScene::InvalidateAll() {
  CdnDatabase* db = GetDatabase();
  ForEachEntity(db, [](CdnEntity* e) {
    if (auto* mesh = dynamic_cast<CsgMesh*>(e)) mesh->InvalidateCaches();
  });
  ForEachMaterial(db, [](CdnMaterial* m) {
    if (auto* material = dynamic_cast<CsgMaterial*>(m)) {
      material->SetFacesChanged(true);
      material->GetFaceDrawer().Invalidate();
    }
  });
}

// ---- Picking

bool CsgScene::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, CsgTransformed** nodeOut, Vec* hitPointOut,
                    int* pickKind, std::int32_t* subIdOut, const CsgTransformed* exclude1,
                    const CsgTransformed* exclude2) {
  // The two optional nodes become a set so that both forms of the pick share one search; null
  // arguments are left out of it.
  std::set<const CsgTransformed*> excluded;
  if (exclude1) excluded.insert(exclude1);
  if (exclude2) excluded.insert(exclude2);
  return PickExcluding(point, ctx, nodeOut, hitPointOut, pickKind, subIdOut, excluded);
}

// Gathers a hit from each node that passes the filter, then reports the one nearest to the eye.
// Each output pointer may be null, and outputs are left untouched when nothing is chosen.
bool CsgScene::PickExcluding(const CdnVect2<int>& point, CsgDrawContext* ctx, CsgTransformed** nodeOut,
                             Vec* hitPointOut, int* pickKind, std::int32_t* subIdOut,
                             const std::set<const CsgTransformed*>& excluded) {
  struct Hit {
    CsgTransformed* node;
    std::int32_t sub;
    Vec point;
  };
  std::vector<Hit> hits;
  // Read once before the walk, with null counting as 0. Each node's Pick receives the pointer
  // itself, so a value written there does not change the filter for the nodes that follow.
  const int kind = pickKind ? *pickKind : 0;
  CdnDatabase* db = GetDatabase();
  // Kinds 9 to 11 consider locators alone and find nothing when the context does not draw them.
  if (kind >= 9 && kind <= 11) {
    if (ctx->GetDrawLocators())
      ForEachEntity(db, [&](CdnEntity* e) {
        auto* node = dynamic_cast<CsgLocator*>(e);
        if (!node || !node->IsShownInHierarchy()) return;
        Vec hit(0, 0, 0);
        std::int32_t sub = 0;
        if (node->Pick(point, ctx, &hit, pickKind, &sub)) hits.push_back({node, sub, hit});
      });
  } else {
    ForEachEntity(db, [&](CdnEntity* e) {
      auto* node = dynamic_cast<CsgTransformed*>(e);
      if (!node || !node->IsShownInHierarchy() || excluded.count(node)) return;
      auto* mesh = dynamic_cast<CsgMesh*>(node);
      const bool manip = dynamic_cast<CsgManip*>(node) != nullptr;
      // A return turns the node away and a break keeps it as a candidate. Kinds 4 to 6 admit
      // meshes and lines, kind 7 meshes alone, and a kind not listed, such as 0, filters nothing.
      switch (kind) {
        case 1:
          if (!manip) return;
          break;
        case 2:
          if (!node->IsLine()) return;
          break;
        case 3:
          if (!node->IsPickable()) return;
          break;
        case 4:
        case 5:
        case 6:
          if (!mesh && !node->IsLine()) return;
          break;
        case 7:
          if (!mesh) return;
          break;
        case 8:
          if (manip) return;
          break;
        default: break;
      }
      // A mesh must be drawn and pass IsHit before its Pick is asked; nodes of other classes go
      // straight to Pick.
      if (mesh && (!ctx->GetDraw3dObjects() || !mesh->IsHit(point, ctx))) return;
      Vec hit(0, 0, 0);
      std::int32_t sub = 0;
      if (node->Pick(point, ctx, &hit, pickKind, &sub)) hits.push_back({node, sub, hit});
    });
  }
  const Hit* chosen = nullptr;
  if (!hits.empty()) {
    // The camera's local origin taken to world space, where the hit points are compared. Without a
    // camera, distances are measured from the world origin.
    const Vec eye = ctx->GetCamera() ? ctx->GetCamera()->PointToWorld({0, 0, 0}) : Vec(0, 0, 0);
    double best = 3.4028234663852886e38;
    for (const Hit& h : hits) {
      const Vec d = h.point - eye;
      const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // Strictly less, so the earlier of two equally distant hits stays: distances 5, 3, 3 choose
      // the second hit.
      if (distance < best) {
        best = distance;
        chosen = &h;
      }
    }
    // Still null when no distance compared below the starting value, as happens with a NaN
    // coordinate, so a non-empty list alone is not enough here.
    if (chosen) {
      if (hitPointOut) *hitPointOut = chosen->point;
      if (nodeOut) *nodeOut = chosen->node;
      if (subIdOut) *subIdOut = chosen->sub;
    }
  }
  // Picks of other kinds leave the hover node alone. A miss of kind 3 clears it, so a node the
  // pointer has left does not stay hovered.
  if (kind == 3) hoverNode = chosen ? chosen->node : nullptr;
  return !hits.empty();
}

// One pair (node, 0) when the node reports no sub ids, else one pair per id.
bool CsgScene::AppendRectHits(CsgTransformed* node, const CsgPickRect& rect, CsgDrawContext* ctx, int* pickKind,
                              std::vector<CsgTransformed*>& nodesOut, std::vector<std::int32_t>& subIdsOut) {
  std::vector<std::int32_t> subs;
  if (!node->IsInRect(rect, ctx, pickKind, &subs)) return false;
  if (subs.empty()) subs.push_back(0);
  // The two output vectors run in parallel and must grow together: a node reporting sub ids 4 and
  // 7 is appended twice, paired with 4 and then with 7.
  for (std::int32_t s : subs) {
    nodesOut.push_back(node);
    subIdsOut.push_back(s);
  }
  return true;
}

// Keeps each hit in entity order, with no comparison of distance. The filter differs from that of
// the point pick: kinds 4 to 7 admit meshes alone, whereas the point pick also takes lines for 4
// to 6.
bool CsgScene::PickInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                          int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                          const CsgTransformed* exclude2) {
  const int kind = pickKind ? *pickKind : 0;
  bool any = false;
  ForEachEntity(GetDatabase(), [&](CdnEntity* e) {
    auto* node = dynamic_cast<CsgTransformed*>(e);
    if (!node || !node->IsShownInHierarchy() || node == exclude1 || node == exclude2) return;
    const bool mesh = dynamic_cast<CsgMesh*>(node) != nullptr;
    const bool manip = dynamic_cast<CsgManip*>(node) != nullptr;
    if ((kind == 1 && !manip) || (kind == 8 && manip)) return;
    if (kind >= 4 && kind <= 7 && !mesh) return;
    if (mesh && !ctx->GetDraw3dObjects()) return;
    if (dynamic_cast<CsgLocator*>(node) && !ctx->GetDrawLocators()) return;
    // AppendRectHits stands to the left of || so that it runs for each node. With the operands
    // swapped, the walk would stop collecting after the first hit.
    any = AppendRectHits(node, rect, ctx, pickKind, nodesOut, subIdsOut) || any;
  });
  return any;
}

namespace {
// Asks every node Pick; the last hit's element id goes to idOut. A hidden
// node is not drawn, so it is not picked either.
template <class Node> bool PickEachNode(const std::vector<Node*>& nodes, const CdnVect2<int>& point,
                                        CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut) {
  bool any = false;
  for (Node* node : nodes) {
    if (!node->IsShownInHierarchy()) continue;
    CsgTransformed::Vec hit(0, 0, 0);
    std::int32_t sub = 0;
    if (node->Pick(point, ctx, &hit, pickKind, &sub)) {
      any = true;
      // No distance is compared, so a later hit overwrites an earlier one: hits on ids 3 and then
      // 8 leave 8.
      if (idOut) *idOut = node->GetId();
    }
  }
  return any;
}
}  // namespace

bool CsgScene::PickCameras(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut) {
  // When cameras are not drawn, the answer is false and idOut is not written.
  if (!ctx->GetDrawCameras()) return false;
  std::vector<CsgCamera*> cameras;
  GetCameras(cameras);
  return PickEachNode(cameras, point, ctx, pickKind, idOut);
}

// The body is in this source file, so it serves the callers below, with CsgLine and CsgRuler as
// Node. Matching nodes are gathered first so that PickEachNode can treat them just as it treats
// the camera list.
template <class Node>
bool CsgScene::PickClass(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut) {
  std::vector<Node*> nodes;
  ForEachEntity(GetDatabase(), [&](CdnEntity* e) {
    if (auto* node = dynamic_cast<Node*>(e)) nodes.push_back(node);
  });
  return PickEachNode(nodes, point, ctx, pickKind, idOut);
}

// The class given as Node is the filter here; pickKind is only handed on to each node's IsInRect.
// Hits from all matching nodes are appended, as in PickInRect.
template <class Node> bool CsgScene::PickClassInRect(const CsgPickRect& rect, CsgDrawContext* ctx,
                                                     std::vector<CsgTransformed*>& nodesOut, int* pickKind,
                                                     std::vector<std::int32_t>& subIdsOut,
                                                     const CsgTransformed* exclude1, const CsgTransformed* exclude2) {
  bool any = false;
  ForEachEntity(GetDatabase(), [&](CdnEntity* e) {
    auto* node = dynamic_cast<Node*>(e);
    if (!node || !node->IsShownInHierarchy() || node == exclude1 || node == exclude2) return;
    any = AppendRectHits(node, rect, ctx, pickKind, nodesOut, subIdsOut) || any;
  });
  return any;
}

// With user lines not drawn, && ends the test before any node is asked, so idOut keeps its value.
bool CsgScene::PickLines(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut) {
  return ctx->GetDrawUserLines() && PickClass<CsgLine>(point, ctx, pickKind, idOut);
}

// Rulers have no switch of their own here: they follow the one for user lines.
bool CsgScene::PickRulers(const CdnVect2<int>& point, CsgDrawContext* ctx, int* pickKind, std::int32_t* idOut) {
  return ctx->GetDrawUserLines() && PickClass<CsgRuler>(point, ctx, pickKind, idOut);
}

bool CsgScene::PickCamerasInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                                 int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                                 const CsgTransformed* exclude2) {
  // As the point pick: cameras are found only in a scene that draws them.
  return cameraMaterial && PickClassInRect<CsgCamera>(rect, ctx, nodesOut, pickKind, subIdsOut, exclude1, exclude2);
}

bool CsgScene::PickLinesInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                               int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                               const CsgTransformed* exclude2) {
  return PickClassInRect<CsgLine>(rect, ctx, nodesOut, pickKind, subIdsOut, exclude1, exclude2);
}

bool CsgScene::PickRulersInRect(const CsgPickRect& rect, CsgDrawContext* ctx, std::vector<CsgTransformed*>& nodesOut,
                                int* pickKind, std::vector<std::int32_t>& subIdsOut, const CsgTransformed* exclude1,
                                const CsgTransformed* exclude2) {
  return PickClassInRect<CsgRuler>(rect, ctx, nodesOut, pickKind, subIdsOut, exclude1, exclude2);
}

// ---- Selection

namespace {
// Keeps two records in step: the flag on each element and the database's list of selected ids. An
// empty list or a missing database ends the call before anything is published or the changed flag
// is set.
template <class T, class Sel, class Unsel> void EditSelection(CdnDatabase* db, const std::vector<T*>& elements,
                                                              bool select, bool publish, bool& changedFlag,
                                                              Sel isSelected, Unsel setSelected) {
  if (elements.empty() || !db) return;
  CdnSelectionChangeNotifier change(select ? CdnSelectionChangeNotifier::Added : CdnSelectionChangeNotifier::Removed);
  // The snapshots must enclose the loop: this one before the first edit, the other after the last
  // edit and before publishing, so that subscribers can compare the two states.
  if (publish) change.TakeSnapshot(*db, false);
  for (T* e : elements) {
    if (!e) continue;
    if (select) {
      // An element already selected is skipped, so its id is not added to the database a second
      // time. Deselecting makes no such test and clears both records for each non-null element.
      if (isSelected(e)) continue;
      setSelected(e, true);
      db->AddToSelection(e->GetId());
    } else {
      setSelected(e, false);
      db->RemoveFromSelection(e->GetId());
    }
  }
  if (publish) {
    change.TakeSnapshot(*db, true);
    // The detailed change goes out first, then the scene-graph notification, which carries no ids.
    // Both objects live on this stack frame, so a subscriber must not keep a pointer to them.
    CdnPublisher::Publish(&change);
    CsgSelectionChangedNotifier changed;
    CdnPublisher::Publish(&changed);
  }
  // Set whether or not the edit was published, and even if each element was already in the wanted
  // state. It records that an edit ran, not that something differs.
  changedFlag = true;
}
}  // namespace

// The two lambdas give EditSelection access to the flag, which lets the same code serve entities,
// materials and mapping groups.
void CsgScene::SelectEntities(const std::vector<CdnEntity*>& entities, bool publish) {
  EditSelection(
      GetDatabase(), entities, true, publish, selectionChanged, [](CdnEntity* e) { return e->IsSelected(); },
      [](CdnEntity* e, bool v) { e->SetSelected(v); });
}

void CsgScene::DeselectEntities(const std::vector<CdnEntity*>& entities, bool publish) {
  EditSelection(
      GetDatabase(), entities, false, publish, selectionChanged, [](CdnEntity* e) { return e->IsSelected(); },
      [](CdnEntity* e, bool v) { e->SetSelected(v); });
}

void CsgScene::SelectMaterials(const std::vector<CdnMaterial*>& materials, bool publish) {
  EditSelection(
      GetDatabase(), materials, true, publish, selectionChanged, [](CdnMaterial* m) { return m->IsSelected(); },
      [](CdnMaterial* m, bool v) { m->SetSelected(v); });
}

void CsgScene::DeselectMaterials(const std::vector<CdnMaterial*>& materials, bool publish) {
  EditSelection(
      GetDatabase(), materials, false, publish, selectionChanged, [](CdnMaterial* m) { return m->IsSelected(); },
      [](CdnMaterial* m, bool v) { m->SetSelected(v); });
}

void CsgScene::DeselectMappingGroups(const std::vector<CdnMappingGroup*>& groups, bool publish) {
  EditSelection(
      GetDatabase(), groups, false, publish, selectionChanged, [](CdnMappingGroup* g) { return g->IsSelected(); },
      [](CdnMappingGroup* g, bool v) { g->SetSelected(v); });
}

// SelectAll shows what some modes work on: 2 vertices, 4 edges, 8 faces, 16 and 32 whole meshes,
// 128 materials.
void CsgScene::SetSelectionMode(int mode) {
  const int old = selectionMode;
  selectionMode = mode;
  // Clears on the way from 2 to 4, from 2 or 4 to 8, and on entering 16 or 64 from another mode.
  // Going back from 8 to 4 clears nothing, nor does setting the current mode again.
  const bool clear = (mode == 16 && old != 16) || (mode == 8 && (old == 4 || old == 2)) || (mode == 4 && old == 2) ||
                     (mode == 64 && old != 64);
  if (clear) {
    std::vector<CsgMesh*> meshes;
    GetSelectedMeshes(meshes);
    for (CsgMesh* m : meshes)
      m->ClearSelection();
  }
  // Published even if the mode is the same as before. It comes last, so subscribers find the new
  // mode stored and any clearing done.
  CsgSelectionModeChangedNotifier changed;
  Publish(&changed);
}

// What gets selected depends on the mode: each mesh, each scene material, or the faces, edges or
// vertices of those meshes that are already selected.
void CsgScene::SelectAll() {
  CdnDatabase* db = GetDatabase();
  if (selectionMode == 16 || selectionMode == 32) {
    ForEachEntity(db, [](CdnEntity* e) {
      if (dynamic_cast<CsgMesh*>(e)) e->SetSelected(true);
    });
    return;
  }
  if (selectionMode == 128) {
    ForEachMaterial(db, [](CdnMaterial* m) {
      if (dynamic_cast<CsgMaterial*>(m)) m->SetSelected(true);
    });
    return;
  }
  ForEachEntity(db, [&](CdnEntity* e) {
    auto* mesh = dynamic_cast<CsgMesh*>(e);
    if (!mesh || !mesh->IsSelected()) return;
    CdnTopoMesh& topo = mesh->GetTopoMesh();
    // A mode other than 8, 4 or 2 that gets this far, such as 64, marks no elements, but the mesh
    // still goes through the two calls after the loops.
    if (selectionMode == 8)
      for (CdnFace* f : topo.faces)
        f->selected = 1;
    else if (selectionMode == 4)
      for (CdnEdge* edge : topo.edges)
        edge->selected = 1;
    else if (selectionMode == 2)
      for (CdnVertex* v : topo.vertices)
        v->selected = 1;
    mesh->SetSelected(true);
    // The flags were written straight into the topology, past the mesh itself, so it has to be
    // told that its caches are out of date.
    mesh->InvalidateCaches();
  });
}

// Works through the levels in turn: elements inside selected meshes, the meshes, locators,
// materials, and last the mapping groups through the material manager.
void CsgScene::ClearSelection() {
  CdnDatabase* db = GetDatabase();
  ForEachEntity(db, [](CdnEntity* e) {
    if (auto* mesh = dynamic_cast<CsgMesh*>(e); mesh && mesh->IsSelected()) {
      // Must happen while the mesh still counts as selected. Once its flag is off, the test above
      // would pass it over on a later call and its inner selection would remain.
      mesh->ClearSelection();
      mesh->SetSelected(false);
    } else if (dynamic_cast<CsgLocator*>(e)) {
      e->SetSelected(false);
    }
  });
  ForEachMaterial(db, [](CdnMaterial* m) {
    if (dynamic_cast<CsgMaterial*>(m)) m->SetSelected(false);
  });
  ClearMappingGroupSelection();
  currentChoice = -1;
}

// ---- Queries

void CsgScene::GetSelectedMaterials(std::vector<CdnMaterial*>& out) const {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // Ids listed under selection kind 13 are looked up as materials, just as the next two methods
  // use 14 for mapping groups and 4 for entities. An id that resolves to nothing is skipped.
  for (auto it = db->GetSelection(13); !it.IsDone(); it.Next())
    if (CdnMaterial* m = db->GetMaterial(it.Current())) out.push_back(m);
}

void CsgScene::GetSelectedMappingGroups(std::vector<CdnMappingGroup*>& out) const {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  for (auto it = db->GetSelection(14); !it.IsDone(); it.Next())
    if (CdnMappingGroup* g = db->GetMappingGroup(it.Current())) out.push_back(g);
}

// Starts from the selected entities and keeps those that are meshes, so the result can be shorter
// than the database's list. SetSelectionMode and GetMappingGroupsToEdit build on it.
void CsgScene::GetSelectedMeshes(std::vector<CsgMesh*>& out) const {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  for (auto it = db->GetSelection(4); !it.IsDone(); it.Next())
    if (auto* m = dynamic_cast<CsgMesh*>(db->GetEntity(it.Current()))) out.push_back(m);
}

// Goes by the flag on each entity, not by the database's selection list that GetSelectedMeshes
// reads, so the results come in entity order.
void CsgScene::CollectSelectedEntities(std::vector<CdnEntity*>& out) const {
  ForEachEntity(GetDatabase(), [&](CdnEntity* e) {
    if (e->IsSelected()) out.push_back(e);
  });
}

// Looks at the first selected material alone: if that one is of another class the result is null,
// even when a later one would fit.
CsgTexturableColorMaterial* CsgScene::GetSelectedTexturableColorMaterial() const {
  CdnDatabase* db = GetDatabase();
  if (!db) return nullptr;
  auto it = db->GetSelection(13);
  return it.IsDone() ? nullptr : dynamic_cast<CsgTexturableColorMaterial*>(db->GetMaterial(it.Current()));
}

// Appends to out and returns only the number added: a vector that held 3 faces and ends with 10
// gives 7.
int CsgScene::CollectFacesOfMappingGroup(std::int32_t groupId, std::vector<CdnFace*>& out) const {
  const std::size_t before = out.size();
  ForEachEntity(GetDatabase(), [&](CdnEntity* e) {
    if (auto* mesh = dynamic_cast<CsgMesh*>(e)) mesh->GetFacesOfGroup(groupId, out);
  });
  return static_cast<int>(out.size() - before);
}

// Faces refer to mapping groups, not to materials, so the material is first resolved to its group
// ids and the mesh is then asked for the faces of each group.
void CsgScene::CollectFacesOfMaterialOnMesh(CsgMesh* mesh, const CdnMaterial* material,
                                            std::vector<CdnFace*>& out) const {
  if (!mesh || !material) return;
  std::vector<std::int32_t> groups;
  CollectMappingGroupIdsOfMaterial(material, groups);
  for (std::int32_t g : groups)
    mesh->GetFacesOfGroup(g, out);
}

// Takes the same route through group ids, but searches the meshes of the whole database for each
// group.
void CsgScene::CollectFacesOfMaterial(const CdnMaterial* material, std::vector<CdnFace*>& out) const {
  if (!material) return;
  std::vector<std::int32_t> groups;
  CollectMappingGroupIdsOfMaterial(material, groups);
  for (std::int32_t g : groups)
    CollectFacesOfMappingGroup(g, out);
}

void CsgScene::CollectMeshesWithMaterial(const CdnMaterial* material, std::vector<CsgMesh*>& out) const {
  ForEachEntity(GetDatabase(), [&](CdnEntity* e) {
    auto* mesh = dynamic_cast<CsgMesh*>(e);
    if (!mesh) return;
    // Must be a new vector for each mesh: faces left from an earlier one would make each later
    // mesh count as a match. A null material collects no faces, so no mesh is reported.
    std::vector<CdnFace*> faces;
    CollectFacesOfMaterialOnMesh(mesh, material, faces);
    if (!faces.empty()) out.push_back(mesh);
  });
}

// Tries four sources and stops at the first that yields a group: the selected groups, the selected
// faces, the selected material, then the selected meshes. Pass out empty, because the tests
// between the steps look at the whole vector and earlier contents would end the search after the
// first source.
void CsgScene::GetMappingGroupsToEdit(std::vector<CdnMappingGroup*>& out) const {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  const CdnCollection<CsgMappingGroup*> selected = CsgMaterialMgr::GetSelectedMappingGroups();
  for (CsgMappingGroup* g : selected.Values())
    out.push_back(g);
  if (!out.empty()) return;
  // Gathered ahead of the face step because the last step needs the same list.
  std::vector<CsgMesh*> meshes;
  GetSelectedMeshes(meshes);
  if (selectionMode == 8 && !meshes.empty()) {
    std::vector<CdnFace*> faces;
    meshes[0]->GetSelectedFaces(faces);
    // Many faces can share one group, and the search through out keeps each group once: faces
    // owned by 5, 5 and 9 give 5 and 9. Faces whose owner is not a known group add nothing.
    for (const CdnFace* f : faces)
      if (CdnMappingGroup* g = db->GetMappingGroup(f->owner); g && std::find(out.begin(), out.end(), g) == out.end())
        out.push_back(g);
    if (!out.empty()) return;
  }
  // Uses the first selected material, and only if it is a texturable colour material; otherwise
  // the search goes on to the meshes.
  if (const CsgTexturableColorMaterial* m = GetSelectedTexturableColorMaterial()) {
    const CdnCollection<CsgMappingGroup*> ofMaterial = GetMappingGroupsOfMaterial(m->GetId());
    for (CsgMappingGroup* g : ofMaterial.Values())
      out.push_back(g);
    if (!out.empty()) return;
  }
  // The last resort covers all selected meshes, unlike the face step, which reads the first one
  // alone. With no mesh selected, out stays empty.
  for (CsgMesh* mesh : meshes) {
    const CdnCollection<CsgMappingGroup*> ofMesh = GetMappingGroupsOfMesh(mesh->GetId());
    for (CsgMappingGroup* g : ofMesh.Values())
      out.push_back(g);
  }
}

// Returns 0 when there is nothing to edit, a value that MaterialOfOwner treats as having no
// mapping group.
std::int32_t CsgScene::GetFirstMappingGroupToEdit() const {
  std::vector<CdnMappingGroup*> groups;
  GetMappingGroupsToEdit(groups);
  return groups.empty() ? 0 : groups.front()->GetId();
}

}  // namespace scenegraph
}  // namespace zp
