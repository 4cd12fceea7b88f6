// Unstitching photos, deleting the selection and point matches, renaming
// points: members of CfcCommandHandler.
#include "commands/CfcCommandHandler.h"
#include "commands/CfcCommandTable.h"

#include "catalog/generated/CatalogIds.h"
#include "framework/CdnMessageServer.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnCollection.h"
#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnMessageBox.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QInputDialog>

#include <algorithm>
#include <set>

namespace zp {
// The members below look up the kernel and database anew on each call and change nothing when
// there is no database. ConfirmAndDeleteConstraints then answers true, while RenamePoints answers
// false.
inline namespace commands {

namespace {

// Markers of points, as the locator kernel files them.
constexpr std::int32_t kUnstitchMarkerCategory = 4;
constexpr std::int32_t kPointKindManual = 2;

// Does nothing when there is no view splitter, so callers need not check for one.
void UnstitchRefreshViews() {
  if (CfcViewSplitter* splitter = GetViewSplitter()) splitter->RefreshViews();
}

// The active view looks through the photo's camera.
bool UnstitchViewShowsPhoto(Cfc3DView* view, std::int32_t photoId) {
  // A null view, or a view with no shot camera, counts as not showing the photo. A true result
  // therefore also tells the caller that the view is not null.
  CsgCamera* camera = view ? view->GetShotCamera() : nullptr;
  return camera && camera->GetShotId() == photoId;
}

bool UnstitchViewShowsAnyPhoto(Cfc3DView* view, const std::vector<std::int32_t>& photoIds) {
  return std::any_of(photoIds.begin(), photoIds.end(),
                     [view](std::int32_t id) { return UnstitchViewShowsPhoto(view, id); });
}

// Copies the ids out of the selection, so callers can delete the listed objects without walking a
// selection that changes under them.
std::vector<std::int32_t> UnstitchSelectedIds(CdnDatabase& db, std::int32_t kind) {
  std::vector<std::int32_t> ids;
  for (auto it = db.GetSelection(kind); !it.IsDone(); it.Next())
    ids.push_back(it.Current());
  return ids;
}

}  // namespace

// Takes the ids by value, so the loop keeps its own list whatever happens to the caller's. The
// photos themselves stay in the database: each loses its pose, its valid flag and the point
// matches that rest on it.
void CfcCommandHandler::UnstitchPhotos(std::vector<std::int32_t> photoIds) {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return;
  bool unstitched = false;
  for (const std::int32_t id : photoIds) {
    CdnShot* shot = db->GetShot(id);
    // Unknown ids and photos whose camera is already invalid are passed over. A list with nothing
    // left to unstitch therefore does not mark the project as modified, and an id listed twice is
    // handled once.
    if (!shot || !shot->GetCamera().IsValid()) continue;
    unstitched = true;
    Cfc3DView* view = GetActive3DView();
    // The active view is released only when it is on this very photo; a view on another photo
    // keeps its camera and tools.
    if (view && view->IsOnShot() && UnstitchViewShowsPhoto(view, id)) {
      StartBirdsEyeView();
      view->BindShotCamera(nullptr);
      UseFreeNavigationTools();
    }
    // Clears the one bit of value 8 and keeps the other load flags: 13 (8+4+1) becomes 5.
    shot->SetLoadFlags(shot->GetLoadFlags() & ~8u);
    CdnCamera& camera = shot->GetCamera();
    // The pose goes back to the origin with the identity rotation before the camera is marked
    // invalid, so no old pose is left behind the flag.
    camera.SetCentre({0, 0, 0}, kFirstElementId);
    camera.SetRotation(CdnMatrix33{1, 0, 0, 0, 1, 0, 0, 0, 1}, kFirstElementId);
    camera.SetValid(false, kFirstElementId);
    // Matches and splats are handled only when the scene has a camera node for the photo. The list
    // passed on holds just this id, so the constraint question may come up once for each photo.
    if (CsgCamera* node = FindCameraOfShot(id, *db)) {
      node->SetCalibrated(false);
      RemoveUnstitchedMatches({id});
      kernel->Scene().RefreshSplatsOfCamera(node->GetId());
    }
    if (Cfc3DView* active = GetActive3DView()) active->Refresh();
  }
  // The photos change outside the undo history: the project is marked
  // modified so that the change is saved or asked about.
  if (unstitched) db->NotifyChanged(true);
  // Runs even when no photo was unstitched, so the thumbnail tool's pick is reset in either case.
  const CfcCommandState state = GatherCommandState(m_editor);
  if (CfcThumbnailTool* thumbnails = state.tools ? state.tools->GetThumbnailTool() : nullptr) thumbnails->ResetPick();
}

// Takes the photos' markers off the automatic points, then deletes the points that have no marker
// left in any photo. With photos 3 and 7 given, a point marked in both survives the pass for 3,
// since 7 still holds it, and is deleted in the pass for 7.
void CfcCommandHandler::RemoveUnstitchedMatches(const std::vector<std::int32_t>& photoIds) {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return;
  CdnMarkerDatabase& markers = db->GetMarkerDatabase();
  for (const std::int32_t photoId : photoIds) {
    // Points are gathered first and deleted after the walk, so the entity iterator never runs over
    // a list that is being shortened. Both lists start empty for each photo, so a notification
    // names the points of one pass.
    std::vector<CsgLocator*> orphans;
    CsgRemoveEntityNotifier removed;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
      auto* node = dynamic_cast<CsgLocator*>(it.Current());
      const CdnLocator* locator = node ? node->GetLocator() : nullptr;
      // Points of the manual kind keep their markers and stay, as do nodes without a locator
      // record.
      if (!locator || locator->type == kPointKindManual) continue;
      // Automatic locators that are not matched are left alone as well.
      if (node->IsAutoLocator() && !node->IsAutoMatched()) continue;
      markers.Remove(kUnstitchMarkerCategory, 0, photoId, node->GetLocatorId());
      // The test is whether any marker remains for the point, so it must follow the removal above;
      // otherwise this photo's own marker would keep the point alive.
      CdnMarkerIterator left;
      markers.IterateShots(left, kUnstitchMarkerCategory, 0, 0, node->GetLocatorId());
      if (left.IsValid()) continue;
      orphans.push_back(node);
      removed.GetIds().insert(node->GetId());
    }
    // Sorted once after the whole walk rather than after each removal, and before any point is
    // deleted.
    markers.Sort();
    // Declined: the points stay (without their markers here) and are not
    // announced as removed.
    // The points go whether selected or not: so do their constraints.
    if (!orphans.empty() && ConfirmAndDeleteConstraints(orphans, false)) {
      kernel->Kernel().Locator().DeleteLocators(orphans);
      CdnPublisher::Publish(&removed);
    }
  }
}

// Returns true when the caller may delete the points: either no constraint uses them or the user
// agreed, in which case the constraints are already deleted on return. With selectedOnly set,
// unselected points are ignored and their constraints stay.
bool CfcCommandHandler::ConfirmAndDeleteConstraints(const std::vector<CsgLocator*>& points, bool selectedOnly) {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return true;
  CsgKernel& graph = kernel->Kernel().SceneGraph();
  // A set, because a constraint between two of the points is found once for each of them but must
  // be deleted once.
  std::set<std::int32_t> constraints;
  bool asked = false;
  for (CsgLocator* node : points) {
    if (!node || (selectedOnly && !node->IsSelected())) continue;
    if (auto* space = dynamic_cast<CsgWorldSpace*>(graph.GetCurrentWorldSpace());
        space && space->UsesLocator(node->GetId()))
      space->Clear();
    for (auto it = db->GetGeometricConstraintIterator(); !it.IsDone(); it.Next())
      if (auto* constraint = dynamic_cast<CdnPointConstraint*>(it.Current());
          constraint && constraint->HasLocator(node->GetId()))
        constraints.insert(it.CurrentId());
    // The question comes at the first point that brings in a constraint, and only once. With three
    // points where the second and third are constrained, it is asked at the second; the third's
    // constraints are added without asking.
    if (constraints.empty() || asked) continue;
    const auto answer =
        CdnMessageBox::Question(m_editor.DialogParent(), QString(),
                                CdnMessageServer::Instance().GetMessage(kMsgDeleteConstraintPointQuestion).ToQString(),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
    // No, Cancel and closing the box all decline. No constraint has been deleted by then, since
    // deletion waits until every point has been looked at.
    if (answer != QMessageBox::Yes) return false;
    asked = true;
  }
  for (const std::int32_t id : constraints)
    kernel->Kernel().Locator().DeleteGeometricConstraint(id, true);
  return true;
}

// Deletes by the current selection kind, one kind per call. Triangles selected in a compact mesh
// are dealt with afterwards, whatever the kind was.
void CfcCommandHandler::DeleteSelection() {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return;
  // Ends a running manipulation before any object it might be working on is deleted.
  if (CfcToolController* tools = GatherCommandState(m_editor).tools) tools->CancelManipulation();
  CfckKernel& k = kernel->Kernel();
  Cfc3DView* view = GetActive3DView();
  // Turns false only for a node selection in a database without entities; the triangle pass and
  // the view refresh are then skipped too.
  bool nodesDone = true;
  switch (db->GetCurrentSelectionKind()) {
    case 1: {
      std::vector<std::int32_t> photos;
      for (const std::int32_t id : UnstitchSelectedIds(*db, 1))
        if (db->GetShot(id)) photos.push_back(id);
      // A view on a photo that goes is put on one that stays.
      const bool showsRemoved = UnstitchViewShowsAnyPhoto(view, photos);
      if (showsRemoved) view->BindShotCamera(nullptr);
      k.Application().RemoveShots(photos);
      if (showsRemoved) LookThroughFirstCalibratedCamera(true);
      // Counted after the removal, so the step changes only when no photo is left.
      if (db->GetShotIterator().Count() == 0) k.Application().SetStep(5);
      break;
    }
    case 13: {
      CdnCollection<CsgMaterial*> materials;
      for (const std::int32_t id : UnstitchSelectedIds(*db, 13))
        if (auto* material = dynamic_cast<CsgMaterial*>(db->GetMaterial(id))) materials.Append(material);
      k.Texture().DeleteMaterials(materials);
      break;
    }
    case 3:
      for (const std::int32_t id : UnstitchSelectedIds(*db, 3)) {
        // A device is kept as soon as one photo refers to it. With devices 2 and 5 selected and
        // only 5 in use, 2 is deleted and 5 brings up the warning; each device in use warns
        // separately.
        if (!db->GetCameraDevice(id)) continue;
        bool used = false;
        for (auto it = db->GetShotIterator(); !it.IsDone() && !used; it.Next())
          used = it.Current()->GetCamera().GetCameraDeviceId() == id;
        if (used) {
          CdnMessageBox::Warning(m_editor.DialogParent(), QString(),
                                 QCoreApplication::translate("FCUI", "You can't erase cameras used by a shot"),
                                 QMessageBox::Ok);
          continue;
        }
        k.Shots().DeleteCameraDevice(id);
      }
      break;
    case 8:
      for (const std::int32_t id : UnstitchSelectedIds(*db, 8))
        if (db->GetGeometricConstraint(id)) k.Locator().DeleteGeometricConstraint(id, true);
      break;
    case 4: {
      if (db->GetEntityIterator().Count() == 0) {
        nodesDone = false;
        break;
      }
      std::vector<CsgLocator*> points;
      std::vector<CdnEntity*> others;
      std::vector<std::int32_t> photos;
      std::vector<CsgMesh*> meshes;
      bool lookAgain = false;
      // Sorts the selection by type first, because each type is deleted through a different call.
      // Nodes of other types are ignored.
      for (const std::int32_t id : UnstitchSelectedIds(*db, 4)) {
        CdnEntity* entity = db->GetEntity(id);
        if (auto* point = dynamic_cast<CsgLocator*>(entity)) {
          points.push_back(point);
        } else if (auto* camera = dynamic_cast<CsgCamera*>(entity); camera && camera->GetShotId() >= 0) {
          const std::int32_t photoId = camera->GetShotId();
          photos.push_back(photoId);
          // Put on a photo that stays once the photos are gone: now the
          // first calibrated one could be among them.
          if (UnstitchViewShowsPhoto(view, photoId)) {
            view->BindShotCamera(nullptr);
            lookAgain = true;
          }
          kernel->Scene().RefreshSplatsOfCamera(camera->GetId());
          if (CdnShot* shot = db->GetShot(photoId)) shot->GetCamera().SetValid(false, kFirstElementId);
          camera->SetCalibrated(false);
        } else if (dynamic_cast<CsgCamera*>(entity) || dynamic_cast<CsgRuler*>(entity) ||
                   dynamic_cast<CsgLine*>(entity)) {
          // Cameras land here only with a negative shot id; those of photos were caught above and
          // go through the photo removal.
          others.push_back(entity);
        } else if (auto* mesh = dynamic_cast<CsgMesh*>(entity)) {
          meshes.push_back(mesh);
        }
      }
      // Leaves before an empty action group is opened. Only the switch ends here, so the triangle
      // pass below still runs.
      if (points.empty() && others.empty() && photos.empty() && meshes.empty()) break;
      // Everything deleted from this selection shares one action group. No path returns before it
      // is closed, so an early exit added in between would leave it open.
      k.Application().BeginActionGroup(CdnString(""));
      // Declining keeps the points only; the other entities, photos and faces are still deleted.
      if (!points.empty() && ConfirmAndDeleteConstraints(points)) k.Locator().DeleteLocators(points);
      if (!others.empty()) k.SceneGraph().DeleteEntities(others);
      if (!photos.empty()) {
        // Each call asks about constraints for itself, so the question can appear again here after
        // being answered for the selected points.
        RemoveUnstitchedMatches(photos);
        k.Application().RemoveShots(photos);
      }
      for (CsgMesh* mesh : meshes) {
        // The selected faces are listed before the first is deleted, since deletion alters the
        // mesh they are read from.
        std::vector<CdnFace*> faces;
        mesh->GetTopoMesh().GetSelectedFaces(faces);
        // Each face is a deletion pass of its own (a fresh stamp), as the mesh's
        // deletion by index makes it: records of an earlier pass, or of a load
        // that left every stamp equal to the mesh's, would refuse the face.
        CdnTopoMesh& topo = mesh->GetTopoMesh();
        for (CdnFace* face : faces) {
          face->selected = 0;
          ++topo.stamp;
          topo.DeleteFace(face);
        }
        // Once per mesh, after its last face, so the caches are not dropped for each deletion.
        mesh->InvalidateCaches();
      }
      k.Application().EndActionGroup();
      if (lookAgain) LookThroughFirstCalibratedCamera(true);
      break;
    }
    default: break;
  }
  if (!nodesDone) return;
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  // Tests a single bit, so combined modes count too: 12 & 8 is 8, while 4 & 8 is 0.
  if (ctx && (ctx->GetSelectionMode() & 8)) {
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
      auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current());
      if (!mesh) continue;
      k.Application().BeginActionGroup(CdnString(""));
      // The project is marked as modified only if triangles really went. The walk ends at the
      // first compact mesh, whether or not it had any selected.
      if (mesh->DeleteSelectedTriangles()) db->NotifyChanged(true);
      k.Application().EndActionGroup();
      break;
    }
  }
  UnstitchRefreshViews();
}

// Removes the selected points' markers in the photo the active view shows; the points and their
// markers in other photos are not part of the request. Without a photo in view only the refresh
// happens.
void CfcCommandHandler::DeletePointMatches() {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  Cfc3DView* view = GetActive3DView();
  if (!db || !view) return;
  if (db->GetCurrentSelectionKind() == 4) {
    std::vector<CsgLocator*> points;
    for (const std::int32_t id : UnstitchSelectedIds(*db, 4))
      if (auto* point = dynamic_cast<CsgLocator*>(db->GetEntity(id))) points.push_back(point);
    CsgCamera* camera = view->GetCamera();
    // -1 stands for no photo, both for a missing camera and for one whose shot id is -1.
    const std::int32_t photoId = camera ? camera->GetShotId() : -1;
    if (photoId != -1 && !points.empty()) kernel->Kernel().Locator().DeleteMarkers(points, photoId);
  }
  UnstitchRefreshViews();
}

// Gives one entered label to all selected points. False means no database, an empty selection or a
// cancelled dialog; true means the dialog was accepted, even if no selected entity was a point.
bool CfcCommandHandler::RenamePoints() {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (!db) return false;
  std::vector<CdnEntity*> selected;
  kernel->Scene().CollectSelectedEntities(selected);
  if (selected.empty()) return false;
  QString proposal = QStringLiteral("Point");
  // The first selected entity supplies the proposed text if it is a point; otherwise "Point" is
  // offered.
  if (auto* first = dynamic_cast<CsgLocator*>(selected.front())) proposal = first->GetLabel().ToQString();
  bool ok = false;
  const QString text =
      QInputDialog::getText(m_editor.DialogParent(), QStringLiteral("Point label"), QStringLiteral("Enter Label:"),
                            QLineEdit::Normal, proposal, &ok, Qt::WindowFlags(9));
  if (!ok) return false;
  for (CdnEntity* entity : selected) {
    auto* node = dynamic_cast<CsgLocator*>(entity);
    if (!node) continue;
    // The point gives up its former name: renamed to it again it keeps it.
    db->GetNameServer().Release(node->GetLabel());
    // Made unique point by point, since all get the same text. With points A and B renamed to "B",
    // A comes first and finds the name still held by the second point, so it gets a variant; the
    // second then releases "B" and can take it again.
    const CdnString name = db->GetNameServer().MakeUnique(CdnString(text.toLocal8Bit().toStdString()));
    node->SetName(name);
    // The name is held by both the scene node and its locator record, so both are set to keep them
    // equal.
    if (CdnLocator* locator = node->GetLocator()) locator->SetName(name);
  }
  return true;
}

}  // namespace commands
}  // namespace zp
