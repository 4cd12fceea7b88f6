/*
 * Answers commands from a table whose rows pair an id and a sub-id with an enabled test, a checked
 * test and an action. A caller finds a row with FindUnboundCommandRow and passes its functions a
 * CfcCommandState; the tests only read that state, while the actions reach the kernel, tools, view
 * or window through it. Null pointers in a row mean that the command has no check mark or no
 * action. Beside the table stand a tool that stores cameras and selections and puts them back, a
 * slots object that polls a key point job by timer until it ends, and free functions that open web
 * pages, add a camera device and count locators.
 */
#include "commands/CfcUnboundCommands.h"

#include "catalog/generated/CatalogIds.h"
#include "commands/CfcExportCommands.h"
#include "commands/CfcCommandHandler.h"
#include "commands/CfcConstraintCommands.h"
#include "commands/CfcSceneContentCommands.h"
#include "commands/IfcCommandWizard.h"
#include "commands/CfcKeyPointJob.h"
#include "editor/CfcCommandIds.h"
#include "framework/CdnSettingsFile.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "cloud/storage/CkvCloudConnection.h"
#include "cloud/storage/CkvCloudNames.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "framework/CdnMessageServer.h"
#include "framework/qt/CdnMessageBox.h"
#include "kernel/application/CfckKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "kernel/calibration/CdnCalibrationKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"
#include "kernel/main/CdnKernel.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSettings>
#include <QtCore/QSysInfo>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QMenuBar>

#include <charconv>
#include <cmath>
#include <typeinfo>

namespace zp {
inline namespace commands {

namespace {

// The wildcard sub-id: FindUnboundCommandRow falls back to such a row only when no row of the same
// id names the sub exactly.
constexpr std::int32_t kUbAny = CfcCommandRow::kAnySub;

// Null when the state has no kernel as well as when the kernel has no database, so a non-null
// result also proves that s.kernel can be used. Several actions below rely on that instead of
// testing the kernel again.
CdnDatabase* UbDatabase(const CfcCommandState& s) { return s.kernel ? s.kernel->Database() : nullptr; }

bool UbPointSelected(const CfcCommandState& s) { return s.selectedPoint; }
bool UbMeshSelected(const CfcCommandState& s) { return s.selectedMesh; }
bool UbCameraSelected(const CfcCommandState& s) { return s.selectedCamera; }

// Asks only whether the shot iterator has a first element, so the cost does not grow with the
// number of photos.
bool UbHasPhotos(const CfcCommandState& s) {
  CdnDatabase* db = UbDatabase(s);
  return db && !db->GetShotIterator().IsDone();
}

bool UbStitchSelected(const CfcCommandState& s) { return s.stitchSelected; }

// The functions with an unused sub parameter have it to fit the row's signature; the one-argument
// ones above are helpers and cannot be put in a row.
bool UbAlways(const CfcCommandState&, std::int32_t) { return true; }
bool UbNever(const CfcCommandState&, std::int32_t) { return false; }
// Later tests use s.kernel without a null check once workflowReady holds (UbUndo, UbFitScene,
// UbCalibSubEnabled), so whoever fills the state must not set this flag without a kernel.
bool UbWorkflow(const CfcCommandState& s, std::int32_t) { return s.workflowReady; }
bool UbNoStitch(const CfcCommandState& s, std::int32_t) { return !UbStitchSelected(s); }
bool UbStitchW(const CfcCommandState& s, std::int32_t) { return s.workflowReady && UbStitchSelected(s); }
bool UbStitch(const CfcCommandState& s, std::int32_t) { return UbStitchSelected(s); }
// Looks at the step alone, not at workflowReady, unlike most of its neighbours.
bool UbCalibrating(const CfcCommandState& s, std::int32_t) { return s.step == 2; }

// A selected mesh alone does not enable the export; a point, a camera or a line must be selected.
bool UbExportSelection(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && (UbPointSelected(s) || UbCameraSelected(s) || s.selectedLine);
}
// Photo-locked, and the view's photo camera has its image loaded.
bool UbPhotoShown(const CfcCommandState& s, std::int32_t) {
  // The shot camera is tested before its texture is asked for, and a texture of 0 counts as an
  // image that is not loaded.
  return s.workflowReady && s.view && s.photoLocked && s.view->GetShotCamera() &&
         s.view->GetShotCamera()->GetTexture() != 0;
}
// As "Next Photo": the view looks through its photo.
bool UbOnShot(const CfcCommandState& s, std::int32_t) {
  // A shot id of -1 means that the camera belongs to no photo, so a free camera fails here even
  // while photoLocked is set.
  return s.workflowReady && s.view && s.photoLocked && s.view->GetCamera() && s.view->GetCamera()->GetShotId() != -1;
}
// Without a usable camera only selected points can be framed. With one, meshes count too, and a
// selected camera counts only while the view is not locked to a photo.
bool UbFrameSelection(const CfcCommandState& s, std::int32_t) {
  if (!s.workflowReady) return false;
  if (!s.cameraUsable) return UbPointSelected(s);
  return UbMeshSelected(s) || UbPointSelected(s) || (UbCameraSelected(s) && !s.photoLocked);
}
// While the view is photo-locked, a scene that holds nothing but cameras does not enable the
// command; a mesh or a locator does in either state.
bool UbFitScene(const CfcCommandState& s, std::int32_t) {
  if (!s.workflowReady || !s.cameraUsable) return false;
  CfcScene& scene = s.kernel->Scene();
  return scene.HasMesh() || scene.HasLocator() || (scene.HasCamera() && !s.photoLocked);
}
bool UbMeshSelectedW(const CfcCommandState& s, std::int32_t) { return s.workflowReady && UbMeshSelected(s); }
bool UbUndo(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && s.kernel->Main().GetActionManager().GetUndoCount() > 0;
}
bool UbRedo(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && s.kernel->Main().GetActionManager().GetRedoCount() > 0;
}
// A shot of status 0 or 1 with at most one frame and a valid camera, or
// the first shot of status 2 or 6 whose camera is flagged valid.
bool UbValidCamera(const CfcCommandState& s) {
  CdnDatabase* db = UbDatabase(s);
  if (!db) return false;
  // The walk stops at the first shot that decides. A shot of status 0 or 1 can only answer yes,
  // and the walk goes on when it fails its test. For example, a status 0 shot with three frames is
  // passed over, and a later status 1 shot with one frame and a valid camera gives true.
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    CdnShot* shot = it.Current();
    const int status = shot->GetKind();
    if ((status == 0 || status == 1) && shot->GetFrameCount() <= 1 && shot->GetCamera().IsValid()) return true;
    if (status == 2 || status == 6) {
      bool valid = false;
      // Needs both the call to succeed and the flag it fills to be set; valid starts as false, so
      // a failed call cannot be read as a yes.
      return shot->GetCamera().GetValid(valid, -1) && valid;
    }
  }
  return false;
}
bool UbRecompute(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && UbPointSelected(s) && UbValidCamera(s);
}
bool UbShowHide(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  // Selection mode 128 rules out both show commands, whatever is selected.
  if (!db || s.kernel->Scene().GetSelectionMode() == 128) return false;
  // Selection kind 4 holds ids that are looked up with GetEntity, while kind 1, used by the Tf
  // functions, holds ids looked up with GetShot. The two must not be mixed.
  auto it = db->GetSelection(4);
  if (it.IsDone()) return false;
  std::int32_t last = 0;
  // The last selected entity alone decides. With 5, 9 and 12 selected in that order only 12 has to
  // be hideable, and UbActShowHide then skips those of the others that are not.
  for (; !it.IsDone(); it.Next())
    last = it.Current();
  // The cast also covers an id that no longer has an entity: a null pointer stays null and the
  // command is disabled.
  auto* node = dynamic_cast<CsgTransformed*>(db->GetEntity(last));
  return node && node->IsHideable();
}
// Any selected entity is enough, hideable or not. This test matters to UbActShowOnly, which with
// nothing selected would hide every hideable node.
bool UbShowOnly(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  return db && s.kernel->Scene().GetSelectionMode() != 128 && !db->GetSelection(4).IsDone();
}
// As "Delete": something is selected.
bool UbDeleteLike(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  return s.workflowReady && db && !db->GetSelection(4).IsDone();
}
bool UbTfEnabled(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  return db && !db->GetSelection(1).IsDone();
}
// The check mark shows the flag of the first selected shot only, although the action flips the
// flag of each selected shot.
bool UbTfChecked(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!db) return false;
  auto it = db->GetSelection(1);
  CdnShot* shot = it.IsDone() ? nullptr : db->GetShot(it.Current());
  return shot && shot->GetTfFlag();
}
bool UbPhotosW(const CfcCommandState& s, std::int32_t) { return s.workflowReady && UbHasPhotos(s); }
bool UbAutoPointsChecked(const CfcCommandState& s, std::int32_t) {
  return s.context && s.context->GetDrawAutoLocators();
}
bool UbDuplicate(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && CfcSceneContentCommands::CanDuplicate(s.editor);
}
// Exactly two points, since a distance runs between two; UbOnePoint wants exactly one and
// UbManyPoints two or more.
bool UbTwoPoints(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  return s.workflowReady && db && CfcConstraintCommands::CountSelectedPointNodes(*db) == 2;
}
bool UbOnePoint(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  return s.workflowReady && db && CfcConstraintCommands::CountSelectedPointNodes(*db) == 1;
}
bool UbManyPoints(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  return s.workflowReady && db && CfcConstraintCommands::CountSelectedPointNodes(*db) > 1;
}
// Walks all entities and counts the cameras by their own selected flag. No selected camera and two
// selected cameras both give false.
bool UbOneCamera(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!s.workflowReady || !db) return false;
  int cameras = 0;
  bool nodes = false;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    nodes = nodes || dynamic_cast<CsgTransformed*>(it.Current());
    if (dynamic_cast<CsgCamera*>(it.Current()) && it.Current()->IsSelected()) ++cameras;
  }
  return nodes && cameras == 1;
}
bool UbPointSelectedW(const CfcCommandState& s, std::int32_t) { return s.workflowReady && UbPointSelected(s); }
// At least three locators in the whole database, selected or not.
bool UbMoreThanTwoLocators(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && CfcUnboundCommands::CountLocators(s.editor) > 2;
}
bool UbPhotosAndLocators(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && UbHasPhotos(s) && CfcUnboundCommands::CountLocators(s.editor) > 2;
}
bool UbMarkerPoint(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!db) return false;
  // Reads the first selected entity, where UbShowHide reads the last. It must be a locator node
  // whose locator is marked in at least one photo, as the filter would otherwise have nothing to
  // list.
  auto it = db->GetSelection(4);
  if (it.IsDone()) return false;
  auto* node = dynamic_cast<CsgLocator*>(db->GetEntity(it.Current()));
  CdnLocator* locator = node ? node->GetLocator() : nullptr;
  return locator && !locator->shots.empty();
}
// Every selected mesh that is not a ruler has selected edges (faces).
template <bool Faces> bool UbElementsSelected(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!s.workflowReady || !db) return false;
  // Keeps an empty case from passing: with no selected mesh, or only rulers selected, the loop
  // never fails but the result is still false.
  bool any = false;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* mesh = dynamic_cast<CsgMesh*>(it.Current());
    if (!mesh || !mesh->IsSelected() || dynamic_cast<CsgRuler*>(mesh)) continue;
    any = true;
    bool has = false;
    if (Faces) {
      has = mesh->HasSelectedFaces();
    } else {
      for (const CdnEdge* e : mesh->GetEdges())
        has = has || e->selected;
    }
    // One mesh without selected elements is enough to refuse. With two meshes selected, one having
    // three selected edges and the other none, the edge test gives false.
    if (!has) return false;
  }
  return any;
}

// ---- Actions

void UbSelectTool(const CfcCommandState& s, const std::type_info& type) {
  if (s.tools) s.tools->SelectToolByType(type);
}

// kCmdSnapOrbitStepForward / Backward: the snap orbit tool's step forward (2) or backward (3)
// along the view's line of sight.
template <int Direction> void UbActStepDirection(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  // The orbit tool is fetched and used directly, without being selected, so the user's current
  // tool stays as it is. A missing controller, tool or view ends the command quietly.
  auto* orbit = s.tools ? dynamic_cast<CfcSnapOrbitTool*>(s.tools->GetTool(typeid(CfcSnapOrbitTool))) : nullptr;
  if (!orbit || !s.view) return;
  CdnToolEvent event(s.view, 0, 0, 0);
  orbit->StepToShotInDirection(event, Direction, false);
}
void SnapOrbitStepForward(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t id) {
  UbActStepDirection<2>(h, s, id);
}
void SnapOrbitStepBackward(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t id) {
  UbActStepDirection<3>(h, s, id);
}
void UbActFitPhoto(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { FitPhotoInView(s); }
void UbActLookAtFace(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.view) s.view->AlignToSelectedFace();
}
// kCmdShowPointPhotos: the strip lists the photos in which the selected point is marked.
void UbActPointPhotos(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr) {
    // The value 3 is the one UbPointPhotosChecked compares with, so both must change together. The
    // filter is set before the list is invalidated, so that the list made next follows it. Running
    // the command again sets 3 again and does not switch the filter off.
    strip->SetPhotoFilter(3);
    strip->InvalidatePhotoList();
  }
}
bool UbPointPhotosChecked(const CfcCommandState& s, std::int32_t) {
  const CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  return strip && strip->GetPhotoFilter() == 3;
}
// The layout commands: single view, vertical split, and the primary view.
void UbActSingleView(CfcCommandHandler&, const CfcCommandState&, std::int32_t) {
  // The splitter is asked for at every call and may be null, in which case the three layout
  // commands do nothing.
  if (CfcViewSplitter* splitter = GetViewSplitter()) splitter->ToggleSplitLayout();
}
void UbActVerticalSplit(CfcCommandHandler&, const CfcCommandState&, std::int32_t) {
  if (CfcViewSplitter* splitter = GetViewSplitter()) splitter->RestoreSplitLayout();
}
void UbActShowViewport(CfcCommandHandler&, const CfcCommandState&, std::int32_t) {
  if (CfcViewSplitter* splitter = GetViewSplitter()) splitter->ShowMainViewport();
}
// kCmdPolylineProjection: the polyline tool's projection pass over the calibrated photos.
bool UbPolylineProjectionChecked(const CfcCommandState& s, std::int32_t) {
  // Works on the active tool only. With another tool active the cast gives null, the command shows
  // no check mark and its action changes nothing, though UbWorkflow keeps it enabled.
  auto* tool = s.tools ? dynamic_cast<CfcCreatePolylineTool*>(s.tools->GetActiveTool()) : nullptr;
  return tool && tool->GetAutoSolve();
}
void UbActPolylineProjection(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (auto* tool = s.tools ? dynamic_cast<CfcCreatePolylineTool*>(s.tools->GetActiveTool()) : nullptr)
    tool->SetAutoSolve(!tool->GetAutoSolve());
}
// A new free camera for the view, its scene data rebuilt at the next paint.
void UbActFreeCamera(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.view) s.view->ResetView();
}
// Joins the boxes of all selected nodes into one and has the view frame it. Hidden nodes are not
// left out here, since only the selected flag is tested.
void FrameSelection(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.kernel || !s.view) return;
  CfcScene& scene = s.kernel->Scene();
  CdnDatabase* db = UbDatabase(s);
  if (!db) return;
  CdnBox3D box;
  bool any = false;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgTransformed*>(it.Current());
    if (!node || !node->IsSelected()) continue;
    CdnBox3D b = node->GetBoundingBox(true);
    if (auto* locator = dynamic_cast<CsgLocator*>(node)) {
      CsgLocator::Vec p;
      // A locator with a point is framed by a box made around that point in world coordinates.
      // Without a local point, the node's own bounding box from the line above stays in use.
      if (locator->GetLocalPoint(p)) b = CfcScene::PointBox(locator->PointToWorld(p));
    }
    box.Extend(b);
    any = true;
  }
  (void)scene;
  // With nothing selected the box was never extended and says nothing about the scene, so the view
  // is left alone.
  if (any) s.view->FrameBox(box, false);
}
void UbActFitScene(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { FitSceneInView(s); }
void UbActFullScreen(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.window) s.window->toggleFullScreen(false);
}
void UbActResetRotation(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.view || !s.view->GetCamera()) return;
  // Only the rotation of the view's camera is set to zero; the rest of its transform is not
  // touched. The repaint is needed because this path does not go through RefreshViews.
  s.view->GetCamera()->GetTransform().SetRotation({0, 0, 0});
  s.view->repaint();
}
// The scene-graph kernel's point-cloud item inverts the flag.
void UbActAutoPoints(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  // The action goes through the kernel's item while the check mark reads the draw context, so the
  // mark follows only if both end at the same flag.
  if (s.kernel) s.kernel->Server().ExecuteById(CsgKernel::kDrawAutomaticPointsItem, -1);
}
// One body for both commands, told apart by the template argument. The selected tool is restarted
// before the scene changes, so it does not carry half-done work over to a scene in another state.
// The views are refreshed last, when the undo or redo has run.
template <bool Undo> void UbActUndo(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.tools)
    if (auto* tool = dynamic_cast<CfcTool*>(s.tools->GetSelectedTool())) tool->Restart();
  if (!s.kernel) return;
  // The main kernel's undo and redo items, through the widget server when
  // the application has one (no item answers for the command ids
  // themselves: they stay enabled).
  const std::int32_t item = Undo ? CdnKernel::kUndoCommand : CdnKernel::kRedoCommand;
  // Must be paired with EndWaitCursor below; an early return put between the two would leave the
  // wait cursor on.
  BeginWaitCursor();
  if (CdnWidgetServer* widgets = CdnApplication::GetApplicationWidgetServer(); widgets && widgets->HasDataServer())
    widgets->ExecuteById(item, -1);
  else
    s.kernel->Server().ExecuteById(item, -1);
  EndWaitCursor();
  RefreshViews();
}
void UbActRecompute(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!db || db->GetEntityIterator().IsDone()) return;
  std::vector<CsgLocator*> nodes;
  // The selected locators are gathered first and triangulated afterwards, so no database iterator
  // is open while the kernel changes the points.
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgLocator*>(it.Current()); node && node->IsSelected()) nodes.push_back(node);
  CfckKernel& k = s.kernel->Kernel();
  // The group encloses the whole triangulation, so its actions are recorded together. Begin and
  // end must stay paired on every path.
  k.Application().BeginActionGroup();
  k.Locator().TriangulateLocators(nodes);
  k.Application().EndActionGroup();
}
void UbActShowHide(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!db) return;
  // What the selection looks like so far: -1 no hideable node yet, 0 all shown, 1 all hidden, 2
  // mixed. Once at 2 it stays there, since both later tests ask for 0 or 1.
  int w = -1;
  std::vector<CsgTransformed*> nodes;
  for (auto it = db->GetSelection(4); !it.IsDone(); it.Next()) {
    auto* node = dynamic_cast<CsgTransformed*>(db->GetEntity(it.Current()));
    if (!node || !node->IsHideable()) continue;
    nodes.push_back(node);
    if (w == -1)
      w = node->IsShown() ? 0 : 1;
    else if ((w == 1 && node->IsShown()) || (w == 0 && !node->IsShown()))
      w = 2;
  }
  // A second pass is needed because the choice depends on all nodes. Only a fully shown selection
  // is hidden: shown, shown ends at 0 and hides both, while shown, hidden ends at 2 and shows
  // both. Afterwards all the nodes agree, so the next call flips them together.
  for (CsgTransformed* node : nodes)
    node->SetShown(w != 0);
  CsgShowHideTransformedNotifier notifier;
  CdnPublisher::Publish(&notifier);
}
void UbActShowOnly(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!db) return;
  // Sets each hideable node shown or hidden by its selected flag, so a selected node that was
  // hidden appears again. Nodes that are not hideable keep their state.
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* node = dynamic_cast<CsgTransformed*>(it.Current()); node && node->IsHideable())
      node->SetShown(node->IsSelected());
  // Published once after all nodes are set, so subscribers see the finished state and not one
  // change at a time.
  CsgShowHideTransformedNotifier notifier;
  CdnPublisher::Publish(&notifier);
}
void SelectAllInMode(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.kernel) return;
  CfcScene& scene = s.kernel->Scene();
  const int mode = scene.GetSelectionMode();
  // Modes 2, 4 and 8 are vertices, edges and faces, as the switch in DeselectAllInMode shows;
  // these go to the scene. Every other mode goes to the scene-graph kernel inside an action group.
  if ((mode == 2 || mode == 4 || mode == 8) && UbDatabase(s)) {
    // The scene's own walk also rebuilds each mesh's drawing of its selection.
    scene.SelectAll();
    // Drops the current choice, as DeselectAllInMode does, so that it does not point at an element
    // picked before the whole selection changed.
    scene.SetCurrentChoice(-1);
  } else {
    s.kernel->Kernel().Application().BeginActionGroup();
    s.kernel->Kernel().SceneGraph().SelectAllOfMode();
    s.kernel->Kernel().Application().EndActionGroup();
  }
  RefreshViews();
}
void DeselectAllInMode(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.kernel) return;
  CsgKernel& sg = s.kernel->Kernel().SceneGraph();
  // Each mode clears only its own kind of element; 16 and 32 share the object selection. Any other
  // mode, 128 for example, returns at once without touching the current choice or the views.
  switch (s.kernel->Scene().GetSelectionMode()) {
    case 2: sg.ResetVerticesSelection(); break;
    case 4: sg.ResetEdgesSelection(); break;
    case 8: sg.ResetFacesSelection(); break;
    case 16:
    case 32: sg.ResetObjectsSelection(); break;
    default: return;
  }
  s.kernel->Scene().SetCurrentChoice(-1);
  RefreshViews();
}
void UbActTf(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = UbDatabase(s);
  if (!db) return;
  // The ids are copied before any flag is set, so the selection is not being iterated while the
  // shots change. Each shot is flipped by itself: flags on, off become off, on, and a mixed
  // selection stays mixed.
  std::vector<std::int32_t> ids;
  for (auto it = db->GetSelection(1); !it.IsDone(); it.Next())
    ids.push_back(it.Current());
  for (std::int32_t id : ids)
    if (CdnShot* shot = db->GetShot(id)) shot->SetTfFlag(!shot->GetTfFlag());
}
void UbActCameraDevice(CfcCommandHandler&, const CfcCommandState& state, std::int32_t) {
  CfcUnboundCommands::AddDefaultCameraDevice(state.editor);
}
// The handler's context is the state's (GatherCommandState).
void UbActDuplicate(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) { handler.DuplicateSelection(); }
void UbActDistance(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) {
  handler.AddDistanceConstraint();
}
void UbActCamera(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) { handler.AddCameraConstraint(); }
void UbActSurvey(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) { handler.AddSurveyPoint(); }
// Axis counts from 1: the rows use 1, 2 and 3 for the X, Y and Z commands.
template <int Axis> void UbActPlanar(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) {
  handler.AddPlanarConstraint(Axis);
}
void UbActPointKind(CfcCommandHandler& handler, const CfcCommandState&, std::int32_t) { handler.TogglePointKind(); }
void UbActPatch(CfcCommandHandler&, const CfcCommandState& state, std::int32_t) {
  CfcUnboundCommands::OpenPatchPage(state.editor);
}
void UbActStart(CfcCommandHandler&, const CfcCommandState&, std::int32_t) {
  CfcUnboundCommands::OpenInstalledStartPage();
}
void UbActTutorials(CfcCommandHandler&, const CfcCommandState&, std::int32_t) {
  CfcUnboundCommands::OpenInstalledTutorials();
}
void UbActProduct(CfcCommandHandler&, const CfcCommandState&, std::int32_t) {
  CfcUnboundCommands::OpenProductCenterPage();
}
void UbActMenuBar(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.window && s.window->menuBar()) s.window->menuBar()->repaint();
}
void UbActSelectionTool(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  UbSelectTool(s, typeid(CfcSelectionTool));
}
// Selection mode 16, the kernel's selection choice 0 and its widgets.
void UbNodeSelectionMode(const CfcCommandState& s) {
  if (!s.kernel) return;
  // The mode is set before the refresh, so that the selection filter's widgets are brought up to
  // date with the new mode and not the former one.
  s.kernel->Scene().SetSelectionMode(16);
  s.kernel->Server().RefreshCommand(CfckFacetorKernel::kCmdSelectionFilter, 31);
}
// Selects the tool that goes with the sub-id and does the extra work some of them need. An unknown
// sub-id does nothing.
void UbActToolSub(CfcCommandHandler&, const CfcCommandState& s, std::int32_t sub) {
  switch (sub) {
    case kSubSelectionTool: UbSelectTool(s, typeid(CfcSelectionTool)); break;
    case kSubPlacementSelection:
      // The tool items are refreshed before the selection tool is chosen, and the views are
      // redrawn last.
      if (s.kernel) s.kernel->App().RefreshToolItems(5);
      UbSelectTool(s, typeid(CfcSelectionTool));
      RefreshViews();
      break;
    case kSubSelectionRefresh:
    case kSubSelectionRefresh2:
      UbSelectTool(s, typeid(CfcSelectionTool));
      RefreshViews();
      break;
    case kSubNodeSelection:
      UbNodeSelectionMode(s);
      UbSelectTool(s, typeid(CfcSelectionTool));
      break;
    case kSubSelectionTool2: UbSelectTool(s, typeid(CfcSelectionTool)); break;
    case kSubMarkerTool: UbSelectTool(s, typeid(CfcMarkerTool)); break;
    case kSubCubicPlacement:
      // The tool is made the selected one first and only then told to start placing; the cast
      // guards against a controller that does not hold it.
      UbSelectTool(s, typeid(CfcCubicObjectPlacementTool));
      if (s.tools)
        if (auto* tool =
                dynamic_cast<CfcCubicObjectPlacementTool*>(s.tools->GetTool(typeid(CfcCubicObjectPlacementTool))))
          tool->StartPlacement(0);
      break;
    case kSubCreateFace: UbSelectTool(s, typeid(CfcCreateFaceTool)); break;
    case kSubSplit: {
      UbSelectTool(s, typeid(CfcSplitTool));
      // The split tool works with nodes, edges or faces, so modes 16, 4 and 8 are kept and
      // anything else becomes 16: mode 2 changes to 16, mode 4 stays. Without a kernel the value
      // 16 stands in, and no change is tried.
      const int mode = s.kernel ? s.kernel->Scene().GetSelectionMode() : 16;
      if (mode != 16 && mode != 4 && mode != 8) UbNodeSelectionMode(s);
      break;
    }
    default: break;
  }
}
void UbActCalibSub(CfcCommandHandler&, const CfcCommandState& s, std::int32_t sub) {
  // Only the two marker placements have an action; the other calibration sub-ids share this row
  // for the sake of their enabled test. Returning here keeps them from changing the selection
  // mode.
  if (sub != kSubCalibPlaceMarker && sub != kSubCalibPlaceCorner) return;
  if (s.kernel) s.kernel->Scene().SetSelectionMode(16);
  UbSelectTool(s, sub == kSubCalibPlaceMarker ? typeid(CfcCalibMarkerTool) : typeid(CfcCornerCalibMarkerTool));
}
// One test for every calibration sub-id, since a single wildcard row serves them all. A sub-id
// that is not listed is disabled.
bool UbCalibSubEnabled(const CfcCommandState& s, std::int32_t sub) {
  switch (sub) {
    case kSubCalibPlaceMarker:
    case kSubCalibWorkflow: return s.workflowReady;
    case kSubCalibPlaceCorner: return UbMoreThanTwoLocators(s, sub);
    case kSubCalibWithPhotos:
    case kSubCalibWithPhotos2:
    case kSubCalibWithPhotos3: return UbPhotosW(s, sub);
    case kSubCalibWithPoints: return UbPhotosAndLocators(s, sub);
    case kSubCalibReady: return s.workflowReady && s.kernel->Kernel().Calibration().CanCalibrate();
    case kSubCalibWithEdges:
    case kSubCalibWithEdges2:
    case kSubCalibWithEdges3: {
      // Comes before the kernel is used: it includes workflowReady, on which the access below
      // depends.
      if (!UbPhotosW(s, sub)) return false;
      CdnCalibrationKernel& calibration = s.kernel->Kernel().Calibration();
      // Filled only because the call needs somewhere to put the edges. What counts is that the
      // call succeeds and that a trihedron exists as well.
      std::vector<CdnCalibEdge*> edges;
      return calibration.GetCalibrationEdges(edges) && calibration.GetCalibrationTriedron();
    }
    case kSubCalibWithTrihedron: return UbPhotosW(s, sub) && s.kernel->Kernel().Calibration().GetCalibrationTriedron();
    default: return false;
  }
}
// Only kSubMarkerTool is offered: off a selected stitch, on a photo of the scene at
// its photo's viewpoint.
bool UbToolSubEnabled(const CfcCommandState& s, std::int32_t sub) {
  // The order matters: the scene is reached through s.kernel only after workflowReady has been
  // found true.
  if (sub != kSubMarkerTool || !s.workflowReady || s.stitchSelected || !s.kernel->Scene().HasCamera() || !s.photoLocked)
    return false;
  return s.view && s.view->GetCamera() && s.view->GetCamera()->IsOnShot();
}
// Marks the marker tool's item only, and only while that tool is the active one and not merely
// known to the controller.
bool UbToolSubChecked(const CfcCommandState& s, std::int32_t sub) {
  return sub == kSubMarkerTool && s.tools && dynamic_cast<CfcMarkerTool*>(s.tools->GetActiveTool());
}
// The bookmark commands: the controller holds no bookmark tool, so they
// end with the common tail alone.
void UbActBookmark(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.tools) return;
  (void)s.tools->GetTool(typeid(CfcBookmarkTool));
}

const std::vector<CfcCommandRow>& UnboundRows() {
  // Built at the first call and never changed afterwards, so the row pointers given out by
  // FindUnboundCommandRow stay valid. The fields are id, sub-id, enabled test, checked test and
  // action. Two rows with the same id must differ in their sub-id, as the first exact match is
  // taken and a second would never be reached.
  static const std::vector<CfcCommandRow> rows = {
      // Project, cloud and export.
      {kCmdExportSelection, -1, UbExportSelection, nullptr, ActExportSelection},
      // Views and cameras.
      {kCmdLayoutSingleView, -1, UbNoStitch, nullptr, UbActSingleView},
      {kCmdLayoutVerticalSplit, -1, UbAlways, nullptr, UbActVerticalSplit},
      {kCmdLayoutPrimaryView, -1, UbNoStitch, nullptr, UbActShowViewport},
      {kCmdLayoutPrimaryViewAny, -1, UbAlways, nullptr, UbActShowViewport},
      {kCmdSnapOrbitStepForward, -1, UbOnShot, nullptr, SnapOrbitStepForward},
      {kCmdSnapOrbitStepBackward, -1, UbOnShot, nullptr, SnapOrbitStepBackward},
      {kCmdFreeCamera, -1, UbPhotoShown, nullptr, UbActFreeCamera},
      {kCmdFitPhoto, -1, UbPhotoShown, nullptr, UbActFitPhoto},
      {kCmdFrameSelection, -1, UbFrameSelection, nullptr, FrameSelection},
      {kCmdFitScene, -1, UbFitScene, nullptr, UbActFitScene},
      {kCmdLookAtSelectedFace, -1, UbMeshSelectedW, nullptr, UbActLookAtFace},
      {kCmdToggleFullScreen, -1, UbAlways, nullptr, UbActFullScreen},
      {kCmdResetStitchRotation, -1, UbStitchW, nullptr, UbActResetRotation},
      {kCmdShowPointPhotos, -1, UbMarkerPoint, UbPointPhotosChecked, UbActPointPhotos},
      {kCmdRepaintMenuBar, -1, UbWorkflow, nullptr, UbActMenuBar},
      // Display, undo, selection and points.
      {kCmdDisplayAutomaticPoints, -1, UbAlways, UbAutoPointsChecked, UbActAutoPoints},
      {kCmdUndo, -1, UbUndo, nullptr, UbActUndo<true>},
      {kCmdRedo, -1, UbRedo, nullptr, UbActUndo<false>},
      {kCmdRecomputePoints, -1, UbRecompute, nullptr, UbActRecompute},
      {kCmdShowHideSelection, -1, UbShowHide, nullptr, UbActShowHide},
      {kCmdShowOnlySelection, -1, UbShowOnly, nullptr, UbActShowOnly},
      {kCmdSelectAllInMode, -1, UbDeleteLike, nullptr, SelectAllInMode},
      {kCmdDeselectAllInMode, -1, UbDeleteLike, nullptr, DeselectAllInMode},
      {kCmdTogglePhotoTfFlag, -1, UbTfEnabled, UbTfChecked, UbActTf},
      {kCmdPolylineProjection, -1, UbWorkflow, UbPolylineProjectionChecked, UbActPolylineProjection},
      {kCmdAddDefaultCameraDevice, -1, UbPhotosW, nullptr, UbActCameraDevice},
      // Constraints and scene content.
      {kCmdDuplicate, -1, UbDuplicate, nullptr, UbActDuplicate},
      {kCmdAddDistanceConstraint, -1, UbTwoPoints, nullptr, UbActDistance},
      {kCmdAddCameraConstraint, -1, UbOneCamera, nullptr, UbActCamera},
      {kCmdAddSurveyPoint, -1, UbOnePoint, nullptr, UbActSurvey},
      {kCmdAddPlanarConstraintX, -1, UbManyPoints, nullptr, UbActPlanar<1>},
      {kCmdAddPlanarConstraintY, -1, UbManyPoints, nullptr, UbActPlanar<2>},
      {kCmdAddPlanarConstraintZ, -1, UbManyPoints, nullptr, UbActPlanar<3>},
      {kCmdTogglePointKind, -1, UbPointSelectedW, nullptr, UbActPointKind},
      // Web pages.
      {kCmdOpenPatchPage, -1, UbNever, nullptr, UbActPatch},
      {kCmdOpenInstalledStartPage, -1, UbNever, nullptr, UbActStart},
      {kCmdOpenInstalledTutorials, -1, UbNever, nullptr, UbActTutorials},
      {kCmdOpenProductCenterPage, -1, UbWorkflow, nullptr, UbActProduct},
      {kCmdWebPageWithoutAction, -1, UbWorkflow, nullptr, nullptr},
      // Tool selection.
      {kCmdSelectionTool, -1, UbWorkflow, nullptr, UbActSelectionTool},
      {CfckFacetorKernel::kCmdToolChoice, kSubSelectionTool, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubPlacementSelection, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubSelectionRefresh, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubSelectionRefresh2, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubNodeSelection, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubSelectionTool2, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubMarkerTool, UbToolSubEnabled, UbToolSubChecked, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubCubicPlacement, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubCreateFace, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdToolChoice, kSubSplit, UbToolSubEnabled, nullptr, UbActToolSub},
      {CfckFacetorKernel::kCmdCalibrationToolChoice, kUbAny, UbCalibSubEnabled, nullptr, UbActCalibSub},
      // Bookmarks.
      {CfckFacetorKernel::kCmdGoToCameraBookmark, kUbAny, UbAlways, nullptr, UbActBookmark},
      {CfckFacetorKernel::kCmdStoreCameraBookmark, kUbAny, UbAlways, nullptr, UbActBookmark},
      {CfckFacetorKernel::kCmdStoreSelectionSet, kUbAny, UbAlways, nullptr, UbActBookmark},
      {CfckFacetorKernel::kCmdRestoreSelectionSet, kUbAny, UbAlways, nullptr, UbActBookmark},
      // Answered by the enabled test only.
      {kCmdOnCalibrationStep, -1, UbCalibrating, nullptr, nullptr},
      {kCmdOnSelectedEdges, -1, UbElementsSelected<false>, nullptr, nullptr},
      {kCmdOnDeletableSelection, -1, UbDeleteLike, nullptr, nullptr},
      {kCmdOnDeletableSelection2, -1, UbDeleteLike, nullptr, nullptr},
      {kCmdOnSelectedFaces, -1, UbElementsSelected<true>, nullptr, nullptr},
      {kCmdOnSelectedFaces2, -1, UbElementsSelected<true>, nullptr, nullptr},
      {kCmdOnSelectedFaces3, -1, UbElementsSelected<true>, nullptr, nullptr},
      {kCmdOnSelectedFaces4, -1, UbElementsSelected<true>, nullptr, nullptr},
      {kCmdOnSelectedFaces5, -1, UbElementsSelected<true>, nullptr, nullptr},
      {kCmdAlwaysEnabled, -1, UbAlways, nullptr, nullptr},
      {kCmdAlwaysEnabled2, -1, UbAlways, nullptr, nullptr},
      {kCmdAlwaysEnabled3, -1, UbAlways, nullptr, nullptr},
      {kCmdAlwaysEnabled4, -1, UbAlways, nullptr, nullptr},
      {kCmdAlwaysEnabled5, -1, UbAlways, nullptr, nullptr},
      {kCmdOnSelectedStitch, -1, UbStitchW, nullptr, nullptr},
      {kCmdOnSelectedStitch2, -1, UbStitchW, nullptr, nullptr},
      {kCmdOnSelectedStitchAnyStep, -1, UbStitch, nullptr, nullptr},
  };
  return rows;
}

// Reads a key of the WebPages group, so "StartPage" is looked up as "WebPages/StartPage". The
// fallback is used only when the key is absent; a key stored with an empty value gives an empty
// address, which UbOpen ignores.
QString UbWebSetting(const char* key, const QString& fallback) {
  return OpenUserSettings(CdnApplication::GetSettingsOrganization(), QStringLiteral("ADT_CONFIG"))
      ->value(QStringLiteral("WebPages/") + QLatin1String(key), fallback)
      .toString();
}

// An empty address means that the page is not configured and opens nothing. The result of openUrl
// is dropped, so callers that must report a failure, such as OpenOnlineContents, do not use this.
void UbOpen(const QString& url) {
  if (!url.isEmpty()) QDesktopServices::openUrl(QUrl(url));
}

QString UbInstalledPage(const char* page) {
  return QStringLiteral("file:///") + QCoreApplication::applicationDirPath() + QStringLiteral("/") +
         QCoreApplication::translate("CfcCommandHandler", page);
}

// Reads the number at the start of the text and ignores what follows: "7 of 9" gives 7. Empty
// text, text that starts with a letter or a space, and a number too large for an int all give 0.
int UbStage(const std::string& text) {
  int value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() ? value : 0;
}

}  // namespace

// An exact sub-id wins wherever it stands in the table, which is why a wildcard row is only
// remembered and the search goes on. The calibration choice has just a wildcard row, so every
// sub-id finds it; the tool choice has none, so an unlisted sub-id gives null. Callers must expect
// null.
const CfcCommandRow* FindUnboundCommandRow(std::int32_t id, std::int32_t sub) {
  const CfcCommandRow* any = nullptr;
  for (const CfcCommandRow& row : UnboundRows()) {
    if (row.id != id) continue;
    if (row.sub == sub) return &row;
    if (row.sub == CfcCommandRow::kAnySub) any = &row;
  }
  return any;
}

// ---- CfcBookmarkTool

CfcBookmarkTool::CfcBookmarkTool(int cameraBookmarks) : m_cameras(std::max(cameraBookmarks, 0)) {}

CfcBookmarkTool::~CfcBookmarkTool() = default;

// Slots count from 0 up to the number given to the constructor, where a negative number becomes 0
// and leaves no valid index. The slot owns a copy of the camera, so moving the view later does not
// change the bookmark, and storing again replaces the earlier copy.
void CfcBookmarkTool::StoreCameraBookmark(int index, Cfc3DView* view) {
  if (index < 0 || index >= int(m_cameras.size()) || !view || !view->GetCamera()) return;
  m_cameras[index].camera = std::make_unique<CsgCamera>(*view->GetCamera());
  m_cameras[index].set = true;
}

// A slot that was never filled has no camera and is ignored. The stored camera stays in its slot,
// so the same bookmark can be used again.
void CfcBookmarkTool::GoToCameraBookmark(int index, Cfc3DView*) {
  if (index < 0 || index >= int(m_cameras.size()) || !m_cameras[index].camera) return;
  StartCameraTransition(*m_cameras[index].camera);
}

// Sets are numbered 1 to 5 and kept at index 0 to 4. The stored mode is not reset, so restoring a
// cleared set still switches to that mode but selects nothing.
void CfcBookmarkTool::ClearSelectionSet(int set) {
  if (set < 1 || set > 5) return;
  SelectionSet& s = m_sets[set - 1];
  s.nodes.clear();
  s.faces.clear();
  s.edges.clear();
  s.vertices.clear();
}

// Keeps the selection as entity ids and element indices, never as pointers, so a set can outlive
// the objects it names; RestoreSelectionSet looks each one up again.
void CfcBookmarkTool::StoreSelectionSet(int set) {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (set < 1 || set > 5 || !db) return;
  // Done only after the checks, so a call that fails leaves the set as it was. Without it, ids
  // from an earlier store would mix with the new ones.
  ClearSelectionSet(set);
  SelectionSet& s = m_sets[set - 1];
  // Recorded whatever it is. In a mode other than 2, 4, 8, 16 and 32 nothing is collected below,
  // and RestoreSelectionSet then refuses the set.
  s.mode = kernel->Scene().GetSelectionMode();
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next()) {
    CdnEntity* entity = it.Current();
    if (s.mode == 2 || s.mode == 4 || s.mode == 8) {
      auto* mesh = dynamic_cast<CsgMesh*>(entity);
      if (!mesh) continue;
      // Positions in the mesh's own vertex, edge or face list, so they mean something only
      // together with the mesh id.
      std::vector<std::int32_t> indices;
      if (s.mode == 2)
        for (std::size_t i = 0; i < mesh->GetVertices().size(); ++i)
          if (mesh->GetVertices()[i]->selected) indices.push_back(std::int32_t(i));
      if (s.mode == 4)
        for (std::size_t i = 0; i < mesh->GetEdges().size(); ++i)
          if (mesh->GetEdges()[i]->selected) indices.push_back(std::int32_t(i));
      if (s.mode == 8)
        for (std::size_t i = 0; i < mesh->GetFaces().size(); ++i)
          if (mesh->GetFaces()[i]->selected) indices.push_back(std::int32_t(i));
      // Meshes without selected elements get no entry. In mode 4, a mesh with id 12 whose edges 0
      // and 3 are selected is stored as 12 with 0 and 3 in the edge map.
      if (indices.empty()) continue;
      auto& map = s.mode == 2 ? s.vertices : s.mode == 4 ? s.edges : s.faces;
      map[mesh->GetId()] = indices;
    } else if ((s.mode == 16 || s.mode == 32) && entity->IsSelected() && dynamic_cast<CsgTransformed*>(entity)) {
      s.nodes.push_back(entity->GetId());
    }
  }
}

bool CfcBookmarkTool::RestoreSelectionSet(int set) {
  CfcEditorKernel* kernel = m_editor.Kernel();
  CdnDatabase* db = kernel ? kernel->Database() : nullptr;
  if (set < 1 || set > 5 || !db) return false;
  const SelectionSet& s = m_sets[set - 1];
  // Turns down a set whose mode cannot be restored before anything in the scene has been changed.
  if (s.mode != 2 && s.mode != 4 && s.mode != 8 && s.mode != 16 && s.mode != 32) return false;
  // The mode is switched first, because the selection made below is of the kind that belongs to
  // it.
  kernel->Scene().SetSelectionMode(s.mode);
  CsgKernel& sg = kernel->Kernel().SceneGraph();
  if (s.mode == 16 || s.mode == 32) {
    std::vector<CdnEntity*> nodes;
    // Nodes deleted since the store are left out: their id no longer leads to a transformed node.
    for (std::int32_t id : s.nodes)
      if (auto* node = dynamic_cast<CsgTransformed*>(db->GetEntity(id))) nodes.push_back(node);
    // When none of the stored nodes is left, no new selection is made and the present one is not
    // replaced; the element branch treats an empty list the same way.
    if (!nodes.empty()) sg.NewObjectsSelection(nodes);
  } else {
    const auto& map = s.mode == 2 ? s.vertices : s.mode == 4 ? s.edges : s.faces;
    // Two lists that run in step: entry k of one is the mesh that owns entry k of the other. A
    // mesh A with 0 and 3 and a mesh B with 2 give A, A, B and 0, 3, 2, so both must be extended
    // together.
    std::vector<CdnEntity*> meshes;
    std::vector<std::int32_t> indices;
    for (const auto& [id, stored] : map) {
      auto* mesh = dynamic_cast<CsgMesh*>(db->GetEntity(id));
      if (!mesh) continue;
      // The size of the list as it is now, which may differ from the time of the store. If a mesh
      // has four edges and 0, 3 and 5 were stored, 5 is dropped.
      const std::size_t count = s.mode == 2   ? mesh->GetVertices().size()
                                : s.mode == 4 ? mesh->GetEdges().size()
                                              : mesh->GetFaces().size();
      for (std::int32_t i : stored)
        if (i >= 0 && std::size_t(i) < count) {
          meshes.push_back(mesh);
          indices.push_back(i);
        }
    }
    if (!indices.empty()) {
      if (s.mode == 2) sg.NewVerticesSelection(meshes, indices);
      if (s.mode == 4) sg.NewEdgesSelection(meshes, indices);
      if (s.mode == 8) sg.NewFacesSelection(meshes, indices);
    }
  }
  kernel->Server().RefreshCommand(CfckFacetorKernel::kCmdSelectionFilter, 31);
  // True means that the set's mode was put back, even when none of its objects could be selected
  // again.
  return true;
}

// ---- CfcCommandSlots

CfcCommandSlots& CfcCommandSlots::Get() {
  // Made at the first call and never deleted, so it is not destroyed among the other statics at
  // exit and remains a valid receiver for the poll timer.
  static CfcCommandSlots* instance = new CfcCommandSlots;
  return *instance;
}

void CfcCommandSlots::importObject() {
  // Without a command handler the import still runs, with an editor context built on the spot.
  if (CfcCommandHandler* handler = GetCommandHandler())
    handler->importObject();
  else
    CfcSceneContentCommands::ImportObject(CfcEditorContext());
}

// One poll of the job whose record is named by kpJobRecordName. It reads the status and then shows
// the result, reports the error, or shows the progress and arms the timer again. Every path that
// returns early ends the polling, including a missing connection and a status that cannot be read.
void CfcCommandSlots::slotTimerKPCallback() {
  // An installed reader is used as it is; otherwise one is made from the handler's cloud
  // connection, with the same signature, so the code below does not care which it has.
  auto read = readAttribute;
  if (!read) {
    CfcCommandHandler* handler = GetCommandHandler();
    cloud::CkvCloudConnection* connection = handler ? handler->GetCloudConnection() : nullptr;
    if (!connection) return;
    // The reader takes the domain before the value, GetItemAttribute the value before the domain,
    // so the two are swapped here. The connection is captured as a plain pointer, which is enough
    // because the reader does not outlive this call.
    read = [connection](const std::string& item, const std::string& attribute, const std::string& domain,
                        std::string& value) { return connection->GetItemAttribute(item, attribute, value, domain); };
  }
  const std::string item = kpJobRecordName.toStdString();
  std::string status, total, current, message;
  // The status is in the projects domain, the stages and the message in the progress domain. Only
  // the status is required: the other results are not checked, and a stage text left empty counts
  // as 0.
  if (!read(item, "KPStatus", cloud::GetProjectsDomainName(), status)) return;
  read(item, "KPTotalStage", cloud::GetProgressDomainName(), total);
  read(item, "KPCurrentStage", cloud::GetProgressDomainName(), current);
  read(item, "KPMessage", cloud::GetProgressDomainName(), message);
  if (status == "done") {
    // An installed openResult takes over completely, and neither the wizard nor the handler is
    // then told.
    if (openResult) {
      openResult(kpJobRecordName);
      return;
    }
    // The wizard changes to its result display before the handler opens the result.
    if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) wizard->ShowJobResult();
    if (CfcCommandHandler* handler = GetCommandHandler()) handler->OpenKeyPointJobResult(kpJobRecordName);
    return;
  }
  if (status == "error") {
    CfcCommandHandler* handler = GetCommandHandler();
    // May be null when there is no handler or no window; the message is shown in either case, and
    // the last fallback below tests the pointer again.
    CfcApp* window = handler && handler->Editor().HasWindow() ? handler->Editor().Window() : nullptr;
    CdnMessageBox::Critical(window, QStringLiteral("Tavelore Error"),
                            QStringLiteral("There was an error while computing Tavelore mesh"), QMessageBox::Ok);
    // Just one of the three gets the user back to work: the installed callback first, then the
    // wizard, and the window itself only when there is neither.
    if (onJobError)
      onJobError();
    else if (IfcCommandWizard* wizard = IfcCommandWizard::Get())
      wizard->ShowEditor();
    else if (window)
      window->ShowEditor(true);
    return;
  }
  // One stage is added to the total, so the last stage does not yet look complete: with a total of
  // "4" and a current stage of "4" the display shows 4 of 5, and the end comes only with the
  // status "done". An empty total gives 1 and not 0.
  const int currentStage = UbStage(current), totalStage = UbStage(total) + 1;
  // Mind the order: the callback takes the current stage first, while the wizard's structure takes
  // the total first.
  if (showProgress)
    showProgress(currentStage, totalStage, QString::fromStdString(message));
  else if (IfcCommandWizard* wizard = IfcCommandWizard::Get())
    wizard->ShowJobProgress({totalStage, currentStage, QString::fromStdString(message)});
  // Armed only at the end of a poll and for one shot, so polls never overlap, however long the
  // reads take; the interval runs from here and not from the start of the poll.
  QTimer::singleShot(pollInterval, this, &CfcCommandSlots::slotTimerKPCallback);
}

void CfcCommandSlots::OnSignalAddToProgressCurrent() {
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (CkvVexholmWebBlackBox* client = wizard ? wizard->GetCloudClient(true) : nullptr)
    client->OnSignalAddToProgressCurrent();
}

// ---- Operations

namespace CfcUnboundCommands {

QString PatchPageUrl(const QString& base, const QString& product, const QString& version, const QString& build,
                     const QString& platform) {
  // An empty base gives an empty address, which UbOpen leaves unopened.
  if (base.isEmpty()) return QString();
  // All four values are put in by a single arg call, so a percent sign and digit inside one value
  // are not replaced by the next. Product "fc", version "2.1.0", build "57" and platform "win" end
  // in "?pr=fc&ve=2.1.0&bu=57&pl=win&decl=ok". Nothing is escaped here, so the values must already
  // suit an address.
  return base + QStringLiteral("/patches/index.php") +
         QStringLiteral("?pr=%1&ve=%2&bu=%3&pl=%4&decl=ok").arg(product, version, build, platform);
}

void OpenPatchPage(const CfcEditorContext& editor) {
  CdnVersionRecord version;
  // Without a window the record keeps its initial values, and these go into the address.
  if (CfcApp* window = editor.Window()) window->GetVersion(version);
  // Only the part of the kernel version before the first dash is used: "10.0.19045" stays whole
  // and gives "WIN_10.0.19045_SP_0.0", while "6.8.0-45-generic" is cut to "6.8.0". An empty
  // version gives plain "win".
  const QString platform = QSysInfo::kernelVersion().isEmpty()
                               ? QStringLiteral("win")
                               : QStringLiteral("WIN_%1_SP_0.0").arg(QSysInfo::kernelVersion().section(u'-', 0, 0));
  // The setting has an empty fallback, so nothing opens until a patch page is configured.
  UbOpen(PatchPageUrl(UbWebSetting("PatchPage", QString()), QStringLiteral("fc"),
                      QStringLiteral("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision),
                      QString::number(version.build), platform));
}

// This page and the tutorials fall back to files beside the program when no setting names another
// address; the product center has no such fallback and stays closed without one.
void OpenInstalledStartPage() { UbOpen(UbWebSetting("StartPage", UbInstalledPage("Start/rez-v3d.html"))); }
void OpenInstalledTutorials() { UbOpen(UbWebSetting("Tutorials", UbInstalledPage("Start/tutorials.html"))); }
void OpenProductCenterPage() { UbOpen(UbWebSetting("ProductCenter", QString())); }
// Returns an empty string on success and otherwise a translated message for the caller to show,
// with one text for a missing address and another for a browser that did not open.
QString OpenOnlineContents() {
  const QString url = UbWebSetting("OnlineContents", QString());
  if (url.isEmpty())
    return QCoreApplication::translate("CfcCommandHandler", "No address of the online contents is set.");
  if (!QDesktopServices::openUrl(QUrl(url)))
    return QCoreApplication::translate("CfcCommandHandler", "No web browser could be opened for %1.").arg(url);
  return QString();
}

std::int32_t AddDefaultCameraDevice(const CfcEditorContext& editor) {
  CfcEditorKernel* kernel = editor.Kernel();
  // Tested before the device is allocated, so a failed call leaves nothing behind. The -1 tells
  // the caller that no device was added.
  if (!kernel || !kernel->Database()) return -1;
  auto* device = new CdnCameraDevice;
  device->SetName(CdnMessageServer::Instance().GetMessage(kMsgCameraDeviceName));
  device->SetFilmBack(2, 36.0, 24.0);
  // Focal 49.1343 on the 36 mm film back.
  device->SetFieldOfView(1, 2.0 * std::atan(18.0 / 49.1343) * 180.0 / M_PI);
  device->SetDistortion(0, 0.0, 0.0, 0.0);
  // The device is handed over as a plain pointer and not deleted here; the id that comes back is
  // passed on to the caller.
  return kernel->Shots().AddCameraDevice(device);
}

// Counts every locator node, selected or not, by walking all entities, and gives 0 without a
// database. The enabled tests call it each time they are asked, so its cost grows with the scene.
int CountLocators(const CfcEditorContext& editor) {
  CdnDatabase* db = editor.Database();
  int count = 0;
  if (db)
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (dynamic_cast<CsgLocator*>(it.Current())) ++count;
  return count;
}

}  // namespace CfcUnboundCommands

}  // namespace commands
}  // namespace zp
