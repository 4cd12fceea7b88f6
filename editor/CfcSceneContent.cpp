// CfcScene: the content built when a project has been loaded (locator
// nodes, the world space, shot cameras) and the look-ups around it.
#include "editor/CfcScene.h"

#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcDocumentCommands.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "framework/CdnPath.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/nodes/CsgTransformed.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "kernel/mapping/CdnMappingKernel.h"
#include "kernel/scenegraph/CsgKernel.h"

#include <QtCore/QDebug>

#include <map>
#include <set>
#include <utility>

namespace zp {
inline namespace editor {

CsgCompactMesh* CfcScene::GetCompactMesh() {
  // The cache is tested before the drawer, so whoever installs a drawer or changes the content
  // must clear it, as SetSplatDrawer and BuildSceneContent do. A search that finds nothing is not
  // remembered and runs again at the next call.
  if (m_compactMesh) return m_compactMesh;
  if (m_splatDrawer) return nullptr;
  CdnDatabase* db = GetDatabase();
  if (!db) return nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current())) return m_compactMesh = mesh;
  return nullptr;
}

// Walks all entities on each call, so its cost grows with the size of the project. The first node
// showing the locator wins; -1 means "no locator" and is turned away before the walk.
CsgLocator* CfcScene::FindLocatorNode(std::int32_t locatorId) const {
  CdnDatabase* db = GetDatabase();
  if (!db || locatorId == -1) return nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current()); node && node->GetLocatorId() == locatorId) return node;
  return nullptr;
}

std::int32_t CfcScene::LocatorIdToEntityId(std::int32_t locatorId) const {
  const CsgLocator* node = FindLocatorNode(locatorId);
  return node ? node->GetId() : -1;
}

void CfcScene::UpdateMappingGroupResolutions() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // Only a negative resolution is measured, so a group that already has one keeps it. Without a
  // kernel nothing is measured, yet the stitch display mode below is still updated.
  const CdnCollection<CsgMappingGroup*> groups = CsgMaterialMgr(db).GetMappingGroups();
  if (m_kernel)
    for (CsgMappingGroup* group : groups.Values())
      if (group && group->GetTextureResolution() < 0)
        group->SetTextureResolution(float(m_kernel->Mapping().MeasureTextureResolution(group, db)));
  // A selected stitch switches the drawing and clipping to the stitch display.
  m_stitchDisplayMode = db->HasSelection(2);
}

void CfcScene::SynchronizeShotCameras() {
  CdnDatabase* db = GetDatabase();
  if (!db || !m_kernel) return;
  std::vector<std::pair<std::int32_t, CdnCamParam>> cameras;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    CdnCamParam first;
    // A failed read falls back to a freshly constructed record, so the shot still gets an entry in
    // the list and nothing half-filled is passed on.
    if (!shot->GetCamera().GetCamParam(first, kFirstElementId)) first = CdnCamParam();
    cameras.emplace_back(shot->GetId() & kElementSerialMask, first);
  }
  m_kernel->SceneGraph().SynchronizeShotCameras(cameras);
}

void CfcScene::BuildSceneContent() {
  // The cached mesh may belong to the content shown before; it is looked up anew when next asked
  // for.
  m_compactMesh = nullptr;
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  UpdateMappingGroupResolutions();
  const bool wait = m_editor.HasWindow();
  if (wait) BeginWaitCursor();
  // The locator nodes come first: resolving the ids and binding the world space both search for
  // these nodes, and would find -1 for locators whose nodes were not yet made.
  BuildLocatorNodes();
  // Point constraints and loaded world spaces name locators until the nodes
  // exist: they now name the nodes (-1 where no node shows the locator).
  db->ResolveLocatorNodeIds();
  BindWorldSpace();
  BuildShotCameras(true);
  m_contentChanged = true;
  m_gridCached = false;
  if (Cfc3DView* view = GetActive3DView()) view->GetDrawContext()->MarkNeedsRebuild();
  if (CfcViewSplitter* splitter = EditorSplitter()) splitter->SetSplitMode(false);
  IfcDocumentCommands* commands = IfcDocumentCommands::Get();
  if (!commands || !commands->RefreshState()) qInfo() << "project loaded: no command handler state refresh installed";
  // Runs after BuildShotCameras, which can add first-frame records and replace panoramic shots; an
  // earlier call would hand over the cameras as they were before that.
  SynchronizeShotCameras();
  if (wait) EndWaitCursor();
}

void CfcScene::BuildLocatorNodes() {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // A locator that already has a node (one made by a merge into a group)
  // gets no second one.
  std::set<std::int32_t> shown;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current())) shown.insert(node->GetLocatorId());
  // One notifier gathers the ids of all new nodes, so listeners are told once after the loop
  // instead of once per locator. If no node was made, nothing is published.
  CsgAddEntityNotifier added;
  for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next()) {
    CdnLocator* locator = it.Current();
    if (shown.count(locator->GetId())) continue;
    auto* node = new CsgLocator(db);
    if (locator->hasPosition) node->GetTransform().SetTranslation(locator->position);
    node->SetLocatorId(locator->GetId());
    node->Classify();
    db->AddEntity(node, false);
    // The node is named as its locator, not made unique against it: the
    // name the add recorded is let go again.
    if (db->IsUniqueNaming()) db->GetNameServer().Release(node->GetName());
    node->SetName(locator->GetName());
    added.GetIds().insert(node->GetId());
  }
  if (!added.GetIds().empty()) Publish(&added);
}

void CfcScene::OnWorldSpaceChanged(CsgWorldSpace* worldSpace) {
  if (!m_kernel || !worldSpace) return;
  // The order matters: validation takes no argument and works on the current world space, so the
  // new one must be made current first.
  m_kernel->SceneGraph().SetCurrentWorldSpace(worldSpace);
  m_kernel->SceneGraph().ValidateWorldSpace();
}

void CfcScene::BindWorldSpace() {
  CdnDatabase* db = GetDatabase();
  // A world space that is already current is kept, and the search below does not run. Otherwise
  // the first one met in the entity order is taken, even if a later one would be valid.
  if (!db || !m_kernel || m_kernel->SceneGraph().GetCurrentWorldSpace()) return;
  CsgWorldSpace* space = nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone() && !space; it.Next())
    space = dynamic_cast<CsgWorldSpace*>(it.Current());
  if (!space) return;
  // References still naming database locators now name their nodes (-1
  // where no node shows the locator); node ids stay. The axis codes stay.
  const auto node = [this](std::int32_t id) {
    // The top byte of an id tells its kind. For example (KindLocator << 24) + 5 is looked up and
    // becomes its node's id, while an id with another top byte, such as one already resolved to a
    // node, passes through unchanged, as does -1.
    return id == -1 || (id >> 24) != KindLocator ? id : LocatorIdToEntityId(id);
  };
  space->SetOrigin(node(space->GetOrigin()));
  const CsgWorldSpace::Axis first = space->GetFirst(), second = space->GetSecond();
  space->SetFirstAxis(node(first.tip), node(first.base), node(first.third));
  space->SetSecondAxis(node(second.tip), node(second.base), node(second.third));
  std::int32_t a = -1, b = -1;
  if (space->GetScaleLocators(a, b)) space->SetScaleLocators(node(a), node(b));
  // A space that fails the test stays in the database with its references already translated, but
  // does not become current.
  if (space->IsValid(db, nullptr)) m_kernel->SceneGraph().SetCurrentWorldSpace(space);
}

void CfcScene::BuildShotCameras(bool publish) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  // The ids are collected before any work because converting a panorama adds a shot to the
  // database while the loop runs. Each shot is then looked up again by id, and one that is gone is
  // skipped.
  std::vector<std::int32_t> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.Current()->GetId());
  CsgAddEntityNotifier added;
  std::vector<std::int32_t> converted;
  for (std::int32_t id : shots) {
    CdnShot* shot = db->GetShot(id);
    if (!shot) continue;
    const std::int32_t kind = shot->GetKind();
    if (kind == ShotPlain || kind == ShotPlane) {
      // A shot with two or more frames gets no camera here, and neither does one that already has
      // its camera, so running this again makes no duplicates.
      if (shot->GetFrameCount() >= 2 || zp::FindCameraOfShot(id, *db)) continue;
      auto* camera = new CsgCamera;
      camera->SetName(GetFileTitle(shot->GetImageFile()));
      // Makes sure a frame record exists before the pose and validity are read or written below;
      // an existing record is left alone.
      if (!shot->GetCamera().HasFrame(kFirstElementId)) shot->GetCamera().SetFrameParam(shot->GetFirstFrame(), {});
      if (m_rootGroup) m_rootGroup->AddChild(camera);
      // Binding the photo needs its pixel size. With a zero width or height the camera only takes
      // the pose, and the shot is not marked as placed.
      if (shot->GetWidth() > 0 && shot->GetHeight() > 0) {
        CsgShotCamEditor(camera).BindShot(*shot);
        shot->SetPlaced(true);
        shot->GetCamera().SetValid(camera->IsCalibrated(), kFirstElementId);
      } else {
        CsgFreeCamEditor(camera).SetPose(shot->GetCamera());
        // Still the camera of this photo, so that a reload finds it.
        double l, r, b, t;
        camera->GetImageWindow(l, r, b, t);
        camera->BindImage(shot->GetImageFile(), l, r, b, t, 0, 0, id);
      }
      db->AddEntity(camera, false);
      if (m_importGroup) m_importGroup->AddChild(camera);
      added.GetIds().insert(camera->GetId());
    } else if (kind >= 2 && kind <= 4) {
      if (!m_kernel) {
        qWarning() << "panoramic shot" << id << "left without a camera: no kernel";
        continue;
      }
      BeginWaitCursor();
      // The conversion adds a shot, moves markers and changes stitches; the group makes these one
      // undoable action. It is closed before the result is tested, so a failure does not leave it
      // open.
      m_kernel->Application().BeginActionGroup(CdnString());
      const std::int32_t cubic = ConvertPanoramicShot(*shot);
      m_kernel->Application().EndActionGroup();
      EndWaitCursor();
      if (cubic < 0) {
        // The project cannot be shown without its panorama: it is closed.
        qWarning() << "panoramic shot" << id << "cannot become a cubical shot: the project is closed";
        m_kernel->Empty();
        // Leaves without removing shots or publishing: the ids gathered so far belong to the
        // project just emptied.
        return;
      }
      // An already cubical shot comes back under its own id and must stay; only a shot replaced by
      // a new one is listed for removal.
      if (cubic != id) converted.push_back(id);
    }
  }
  // The old shots go only after the loop, when their markers and stitch links have moved. The
  // kernel is not null here, since an id enters the list only past the kernel test above.
  if (!converted.empty()) m_kernel->Application().RemoveShots(converted);
  if (publish && !added.GetIds().empty()) Publish(&added);
}

void CfcScene::MoveStitchMembership(CdnShot& from, CdnShot& to) {
  CdnDatabase* db = GetDatabase();
  if (!db) return;
  const std::int32_t oldId = from.GetId(), newId = to.GetId();
  for (auto it = db->GetStitchIterator(); !it.IsDone(); it.Next()) {
    CdnStitch* stitch = it.Current();
    // erase returns 0 when the stitch does not hold the old shot, and that stitch is left
    // untouched.
    if (!stitch || !stitch->shots.erase(oldId)) continue;
    stitch->shots[newId] = &to;
    // The links name the new shot, on both of their ends.
    if (auto own = stitch->links.extract(oldId)) {
      // With old id 7 and new id 12, links {7: {3: true}, 3: {7: true}} become {12: {3: true}, 3:
      // {12: true}}. The shot's own entry is moved here, and the loop below renames 7 in the
      // entries of its partners.
      std::map<std::int32_t, bool> partners = std::move(own.mapped());
      // A link of the shot to itself has the old id on both ends, so the inner one is renamed
      // here; the loop below skips the new shot's entry.
      if (auto self = partners.extract(oldId)) partners[newId] = self.mapped();
      stitch->links[newId] = std::move(partners);
    }
    for (auto& [id, partners] : stitch->links)
      if (id != newId)
        if (auto link = partners.extract(oldId)) partners[newId] = link.mapped();
  }
  to.SetGroup(from.GetGroup());
  // Load flags the new shot already has win; the old ones are taken over only when it has none.
  if (to.GetLoadFlags() == 0) to.SetLoadFlags(from.GetLoadFlags());
}

std::int32_t CfcScene::ConvertPanoramicShot(CdnShot& shot) {
  CdnDatabase* db = GetDatabase();
  if (!db || !m_kernel) return -1;
  auto* cubic = dynamic_cast<CdnCubicShot*>(&shot);
  if (!cubic) {
    std::int32_t deviceId = -1;
    if (CdnCameraDevice* device = db->GetCameraDevice(shot.GetCamera().GetCameraDeviceId())) {
      device->SetLensType(kCameraTypeSpherical);
      deviceId = device->GetId();
    }
    const std::int32_t made =
        m_kernel->Application().AddPanoramaShot(shot.GetKind(), shot.GetImageFile(), shot.GetName(), deviceId);
    // The kernel's negative result is passed on as it is; BuildShotCameras takes any negative
    // value as a failure and closes the project.
    if (made < 0) return made;
    cubic = dynamic_cast<CdnCubicShot*>(db->GetShot(made));
    if (!cubic) return -1;
    cubic->SetName(shot.GetName());
    // The panorama keeps the pose and validity the old shot had.
    CdnCamParam pose;
    if (shot.GetCamera().GetCamParam(pose, kFirstElementId)) {
      cubic->GetCamera().SetCamParam(pose, kFirstElementId);
      // Follows the pose just set, so that the face cameras match it; without a stored pose both
      // steps are skipped.
      cubic->UpdateFaceCameras();
    }
    cubic->SetPlaced(true);
    bool valid = false;
    if (shot.GetCamera().GetValid(valid, kFirstElementId)) cubic->GetCamera().SetValid(valid, kFirstElementId);
  }
  auto* camera = new CsgCubicCamera;
  Cfc3DView* view = GetActive3DView();
  CsgShotCamEditor(camera).SetCubicShot(view ? view->GetDrawContext() : nullptr, *cubic);
  m_kernel->SceneGraph().AddObject(camera, false, false);
  // A shot that was cubical from the start only needed its camera node: its markers, stitches and
  // views already name it.
  if (cubic == &shot) return cubic->GetId();

  // The client markers move over to the cubical shot under their locators.
  std::vector<std::pair<std::int32_t, CdnMarker>> markers;
  CdnMarkerIterator it;
  // The markers are copied out first because AddMarker below writes to the same category and sub
  // index of the database this iterator walks.
  db->GetMarkerDatabase().IterateDimension4(it, kClientMarkerCategory, kClientMarkerSub, shot.GetId(), 0);
  for (; it.IsValid(); it.Next())
    markers.emplace_back(it.Key(DimLocator), it.Current());
  for (const auto& [locator, marker] : markers)
    db->AddMarker(marker, kClientMarkerCategory, kClientMarkerSub, cubic->GetId(), locator);
  MoveStitchMembership(shot, *cubic);
  // Views on the old shot are sent to the new one now, while the old shot still exists;
  // BuildShotCameras removes it later.
  if (IfcDocumentCommands* commands = IfcDocumentCommands::Get()) commands->RemapViewShot(shot.GetId(), cubic->GetId());
  return cubic->GetId();
}

}  // namespace editor
}  // namespace zp
