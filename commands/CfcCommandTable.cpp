#include "commands/CfcCommandTable.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcExportCommands.h"
#include "commands/IfcCommandWizard.h"
#include "commands/CfcProjectInfoDlg.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcEditorTools.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <algorithm>
#include <array>
#include <typeinfo>

namespace {

template <class T> bool ActiveIs(const CfcCommandState& state) {
  return state.tools && dynamic_cast<T*>(state.tools->GetActiveTool()) != nullptr;
}
template <class T> bool EditingIs(const CfcCommandState& state) {
  return state.tools && dynamic_cast<T*>(state.tools->GetSelectedTool()) != nullptr;
}

bool CmdAlways(const CfcCommandState&, std::int32_t) { return true; }
bool CmdNever(const CfcCommandState&, std::int32_t) { return false; }
bool CmdWorkflow(const CfcCommandState& state, std::int32_t) { return state.workflowReady; }
bool CmdRollEnabled(const CfcCommandState& state, std::int32_t) { return state.workflowReady && !state.photoLocked; }
bool CmdExclusive(const CfcCommandState& state, std::int32_t) { return state.tools && state.tools->IsExclusive(); }
bool CmdExitToolEnabled(const CfcCommandState& state, std::int32_t) {
  return EditingIs<CfcSnapWSTool>(state) || EditingIs<CfcReferenceDistanceTool>(state);
}
bool CmdDistanceEnabled(const CfcCommandState& state, std::int32_t) {
  return EditingIs<CfcReferenceDistanceTool>(state);
}
bool CmdRulerActive(const CfcCommandState& state, std::int32_t) { return ActiveIs<CfcRulerTool>(state); }
bool CmdAnimationEditing(const CfcCommandState& state, std::int32_t) { return EditingIs<CfcAnimationPathTool>(state); }
bool CmdLabelsEnabled(const CfcCommandState& state, std::int32_t) {
  return state.context && state.context->GetDrawLocators();
}

// Checked rules.
bool CmdSelectChecked(const CfcCommandState& s, std::int32_t) { return ActiveIs<CfcSelectTool>(s); }
bool CmdStrokeChecked(const CfcCommandState& s, std::int32_t) { return ActiveIs<CfcStrokeTool>(s); }
bool CmdPolylineChecked(const CfcCommandState& s, std::int32_t) { return ActiveIs<CfcCreatePolylineTool>(s); }
bool CmdPanChecked(const CfcCommandState& s, std::int32_t) {
  return ActiveIs<CfcPanTool>(s) || ActiveIs<Cfc2DpanTool>(s);
}
bool CmdOrbitChecked(const CfcCommandState& s, std::int32_t) { return ActiveIs<CfcFreeOrbitTool>(s); }
bool CmdZoomChecked(const CfcCommandState& s, std::int32_t) { return ActiveIs<CfcZoomTool>(s); }
bool CmdDollyChecked(const CfcCommandState& s, std::int32_t) {
  return ActiveIs<CfcDollyTool>(s) || ActiveIs<CfcZoomTool>(s);
}
bool CmdRollChecked(const CfcCommandState& s, std::int32_t) { return ActiveIs<CfcRollTool>(s); }
bool CmdToolSubChecked(const CfcCommandState& s, std::int32_t sub) {
  if (sub == 100008) return ActiveIs<CfcSnapWSTool>(s);
  if (sub == 100010) return ActiveIs<CfcReferenceDistanceTool>(s);
  if (sub == 100034) return ActiveIs<CfcRulerTool>(s);
  return false;
}
bool CmdToolSubEnabled(const CfcCommandState& s, std::int32_t sub) {
  // The world-space and reference-distance rules need the stitch selection
  // and the scene's cameras (later Commands issues).
  return s.workflowReady && sub == 100034;
}
bool CmdFilterChecked(const CfcCommandState& s, std::int32_t sub) {
  return s.context && IsSelectionFilterChecked(sub, s.context->GetSelectionMode());
}
bool CmdPhotoLockChecked(const CfcCommandState& s, std::int32_t) { return s.view && s.photoLocked; }
bool CmdBirdsEyeChecked(const CfcCommandState& s, std::int32_t) { return s.view && !s.photoLocked; }

// Display toggles: id, draw-context getter and setter.
struct DisplayFlag {
  std::int32_t id;
  bool (CsgDrawContext::*get)() const;
  void (CsgDrawContext::*set)(bool);
};
const std::array<DisplayFlag, 9>& DisplayFlags() {
  static const std::array<DisplayFlag, 9> flags = {{
      {100024, &CsgDrawContext::GetDrawManualLocators, &CsgDrawContext::SetDrawManualLocators},
      {100025, &CsgDrawContext::GetDrawCameras, &CsgDrawContext::SetDrawCameras},
      {100026, &CsgDrawContext::GetDrawSplats, &CsgDrawContext::SetDrawSplats},
      {100027, &CsgDrawContext::GetDrawGrid, &CsgDrawContext::SetDrawGrid},
      {100029, &CsgDrawContext::GetDrawDimensions, &CsgDrawContext::SetDrawDimensions},
      {100030, &CsgDrawContext::GetDrawBackgroundImage, &CsgDrawContext::SetDrawBackgroundImage},
      {100031, &CsgDrawContext::GetDrawGuidingLines, &CsgDrawContext::SetDrawGuidingLines},
      {100032, &CsgDrawContext::GetDrawLocatorLabels, &CsgDrawContext::SetDrawLocatorLabels},
      {100163, &CsgDrawContext::GetDrawAnimationPath, &CsgDrawContext::SetDrawAnimationPath},
  }};
  return flags;
}
const DisplayFlag* FindDisplayFlag(std::int32_t id) {
  for (const DisplayFlag& flag : DisplayFlags())
    if (flag.id == id) return &flag;
  return nullptr;
}

// Actions.
void CmdSelectTool(const CfcCommandState& s, const std::type_info& type) {
  if (s.tools) s.tools->SelectToolByType(type);
}
void CmdNavigation(const CfcCommandState& s, const std::type_info& type) {
  if (s.tools) s.tools->SetModalToolByType(type);
}
void CmdDefaultTool(const CfcCommandState& s) {
  if (s.tools) s.tools->SelectDefaultEditTool();
}

void ActPan(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (ActiveIs<CfcPanTool>(s))
    CmdDefaultTool(s);
  else
    CmdNavigation(s, s.photoLocked ? typeid(Cfc2DpanTool) : typeid(CfcPanTool));
}
void ActOrbit(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (ActiveIs<CfcFreeOrbitTool>(s))
    CmdDefaultTool(s);
  else
    CmdNavigation(s, typeid(CfcFreeOrbitTool));
}
void ActZoom(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdNavigation(s, typeid(CfcZoomTool)); }
void ActDolly(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (ActiveIs<CfcZoomTool>(s) || ActiveIs<CfcDollyTool>(s))
    CmdDefaultTool(s);
  else
    CmdNavigation(s, s.photoLocked ? typeid(CfcZoomTool) : typeid(CfcDollyTool));
}
void ActRoll(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdNavigation(s, typeid(CfcRollTool)); }
void ActSelect(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdSelectTool(s, typeid(CfcSelectTool)); }
void ActStroke(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdSelectTool(s, typeid(CfcStrokeTool)); }
void ActMarker(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdSelectTool(s, typeid(CfcMarkerTool)); }
void ActCreateLine(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CmdSelectTool(s, typeid(CfcCreateLineTool));
}
void ActPolyline(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CmdSelectTool(s, typeid(CfcCreatePolylineTool));
}
// The first selected point node of the scene, or null.
CsgLocator* CmdFirstSelectedPoint(const CfcCommandState& s) {
  if (!s.kernel) return nullptr;
  std::vector<CdnEntity*> selected;
  s.kernel->Scene().CollectSelectedEntities(selected);
  for (CdnEntity* entity : selected)
    if (auto* point = dynamic_cast<CsgLocator*>(entity)) return point;
  return nullptr;
}
// "Delete": no world space selected, and something selected.
bool CmdDeleteEnabled(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  if (!db) return false;
  if (CdnEntity* space = s.kernel->Kernel().SceneGraph().GetCurrentWorldSpace(); space && space->IsSelected())
    return false;
  for (std::int32_t kind : {1, 3, 4, 5, 8, 13, 14})
    if (db->HasSelection(kind)) return true;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* mesh = dynamic_cast<CsgCompactMesh*>(it.Current()); mesh && mesh->GetSelectedTriangleCount() > 0)
      return true;
  return false;
}
// "Delete Current Point Match": the first selected point has a marker in
// the active view's photo.
bool CmdPointMatchEnabled(const CfcCommandState& s, std::int32_t) {
  CsgLocator* point = CmdFirstSelectedPoint(s);
  CsgCamera* camera = s.view ? s.view->GetCamera() : nullptr;
  return point && camera && point->GetMarker(camera->GetShotId());
}
bool CmdRenameEnabled(const CfcCommandState& s, std::int32_t) { return CmdFirstSelectedPoint(s) != nullptr; }
// "Unstitch Selected Camera(s)": a calibrated photo camera is selected.
bool CmdUnstitchCamerasEnabled(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  if (!db) return false;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current());
        camera && camera->IsSelected() && camera->IsCalibrated() && camera->GetShotId() >= 0)
      return true;
  return false;
}
void ActDelete(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.DeleteSelection(); }
void ActRename(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.RenamePoints(); }
void ActPointMatch(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t) {
  h.DeletePointMatches();
  if (auto* marker = s.tools ? dynamic_cast<CfcMarkerTool*>(s.tools->GetActiveTool()) : nullptr)
    marker->RecomputeCurrentLocator();
}
void ActUnstitchCameras(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  if (!db) return;
  std::vector<CsgCamera*> cameras;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* camera = dynamic_cast<CsgCamera*>(it.Current());
        camera && camera->IsSelected() && camera->IsCalibrated() && camera->GetShotId() >= 0)
      cameras.push_back(camera);
  for (CsgCamera* camera : cameras) {
    if (CdnShot* shot = db->GetShot(camera->GetShotId())) shot->GetCamera().SetValid(false, kFirstElementId);
    camera->SetCalibrated(false);
    h.RemoveUnstitchedMatches({camera->GetShotId()});
  }
  if (!cameras.empty() && s.view) s.view->Refresh();
}
// 100033 edits the scene's rulers, 100034 builds a new distance ruler.
void CmdRulerCommand(const CfcCommandState& s, std::int32_t command) {
  CmdSelectTool(s, typeid(CfcRulerTool));
  auto* ruler = s.tools ? dynamic_cast<CfcRulerTool*>(s.tools->GetSelectedTool()) : nullptr;
  if (!ruler) return;
  const int mode = command == 100034 ? 1 : 0;
  ruler->SetRulerKind(mode);
  ruler->SetEditExistingMode(mode != 0);
}
// 100010: the reference distance tool, after the redefinition question.
void CmdReferenceDistanceCommand(const CfcCommandState& s) {
  CmdSelectTool(s, typeid(CfcReferenceDistanceTool));
  if (auto* tool = s.tools ? dynamic_cast<CfcReferenceDistanceTool*>(s.tools->GetSelectedTool()) : nullptr)
    tool->ConfirmRedefine();
}
void ActToolSub(CfcCommandHandler&, const CfcCommandState& s, std::int32_t sub) {
  if (sub == 100008) CmdSelectTool(s, typeid(CfcSnapWSTool));
  if (sub == 100010) CmdReferenceDistanceCommand(s);
  if (sub == 100034) CmdRulerCommand(s, 100034);
}
void ActRuler100033(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdRulerCommand(s, 100033); }
void ActRuler100034(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdRulerCommand(s, 100034); }
void ActCancelToolOperation(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (auto* tool = s.tools ? dynamic_cast<CfcReferenceDistanceTool*>(s.tools->GetSelectedTool()) : nullptr)
    tool->CancelOperation();
}
void ActAskReferenceDistance(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (auto* tool = s.tools ? dynamic_cast<CfcReferenceDistanceTool*>(s.tools->GetSelectedTool()) : nullptr)
    tool->AskReferenceDistance();
}
void ActExitTool(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdDefaultTool(s); }
void ActExitNavigation(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.tools) s.tools->EndExclusiveTool();
}
void ActFilter(CfcCommandHandler&, const CfcCommandState& s, std::int32_t sub) {
  const std::int32_t filter = SelectionFilterForSub(sub);
  if (s.context) s.context->SetSelectionMode(filter);
  if (s.kernel) s.kernel->Scene().SetSelectionMode(filter);
  RefreshViews();
}
template <std::int32_t Id> void ActDisplay(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  const DisplayFlag* flag = FindDisplayFlag(Id);
  if (!s.kernel || !s.context || !flag) return;
  (s.context->*flag->set)(!(s.context->*flag->get)());
}
template <std::int32_t Id> bool CmdDisplayFlag(const CfcCommandState& s, std::int32_t) {
  const DisplayFlag* flag = FindDisplayFlag(Id);
  return s.context && flag && (s.context->*flag->get)();
}

void ActProjectInfo(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.window) return;
  CfcProjectCounts counts;
  if (CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr) counts = CountProjectContent(*db, s.kernel->Scene());
  CfcProjectInfoDlg dialog(s.window);
  FillProjectInfo(dialog, counts);
  dialog.exec();
}

void ActSave(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.SaveProject(false, QString(), 0); }
void ActSaveAs(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.SaveProject(true, QString(), 0); }
void ActSaveNewVersion(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.SaveNewVersion(); }
void ActOpenProject(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) {
  h.OpenProject(CdnString(), true, true);
}
void ActCreateCapture(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.CreateNewCapture(); }
void ActSaveAndSynchronize(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) {
  h.SaveProject(false, QString(), 0);
  h.SynchronizeProject();
}
void ActShareByMail(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.ShareProjectByMail(); }
void ActNewMesh(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.RequestNewMesh(); }
// "Generate Mesh": a wizard to process it and more than 2 photos.
bool CmdCreateCapture(const CfcCommandState&, std::int32_t) {
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  return wizard && !wizard->IsLocalMode();
}

bool CmdNewMesh(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  return db && IfcCommandWizard::Get() && db->GetShotIterator().Count() > 2;
}

// The photo the strip's photo commands act on: the strip's active photo,
// else its highlighted one; -1 for none.
std::int32_t CmdPointedShot(const CfcCommandState& s) {
  const CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  if (!strip) return -1;
  return strip->GetCurrentShot() != -1 ? strip->GetCurrentShot() : strip->GetHighlightedShot();
}
// "Manually Stitch Photo": a wizard, and the pointed photo's image is there.
bool CmdManualStitch(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  const std::int32_t pointed = CmdPointedShot(s);
  // -1 would look up the database's first photo.
  const CdnShot* shot = db && IfcCommandWizard::Get() && pointed != -1 ? db->GetShot(pointed) : nullptr;
  return shot && shot->IsImagePresent();
}
void ActManualStitch(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t) {
  h.ManualStitch(CmdPointedShot(s));
}
// "Add Photos to Capture...": the wizard is ready and no photo is missing.
bool CmdAddPhotos(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (!db || !wizard || !wizard->IsReady()) return false;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current() && !it.Current()->IsImagePresent()) return false;
  return true;
}
void ActAddPhotos(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.AddPhotosToCapture(); }
// "Select and Lock Photo": the pointed photo has a calibrated camera node.
bool CmdSelectAndLock(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  const std::int32_t pointed = CmdPointedShot(s);
  CsgCamera* camera = db && pointed != -1 ? FindCameraOfShot(pointed, *db) : nullptr;
  return camera && camera->IsCalibrated();
}
void ActSelectAndLock(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t) {
  h.SelectAndLockPhoto(CmdPointedShot(s));
}

constexpr std::int32_t kAny = CfcCommandRow::kAnySub;

const std::array<CfcCommandRow, 61>& CommandRows() {
  static const std::array<CfcCommandRow, 61> rows = {{
      // Deleting, renaming and unstitching.
      {100076, -1, CmdDeleteEnabled, nullptr, ActDelete},
      {100019, -1, CmdPointMatchEnabled, nullptr, ActPointMatch},
      {100020, -1, CmdRenameEnabled, nullptr, ActRename},
      {100153, -1, CmdUnstitchCamerasEnabled, nullptr, ActUnstitchCameras},
      {100140, -1, CmdManualStitch, nullptr, ActManualStitch},
      {100156, -1, CmdSelectAndLock, nullptr, ActSelectAndLock},
      {100154, -1, CmdAddPhotos, nullptr, ActAddPhotos},
      // Project, file and cloud entries that are always offered; their
      // actions come with the project and cloud commands.
      {100000, -1, CmdAlways, nullptr, nullptr},
      {100028, -1, CmdAlways, nullptr, ActProjectInfo},
      {100061, -1, CmdAlways, nullptr, ActSave},
      {100062, -1, CmdAlways, nullptr, ActSaveAs},
      {100065, -1, CmdAlways, nullptr, ActSaveNewVersion},
      // Executed only by callers that run the id directly.
      {100071, -1, nullptr, nullptr, ActSaveAndSynchronize},
      {100162, -1, nullptr, nullptr, ActShareByMail},
      {100157, -1, CmdAlways, nullptr, ActNewMesh},
      {100158, -1, CmdNewMesh, nullptr, ActNewMesh},
      {100066, -1, CmdAlways, nullptr, ActOpenProject},
      {100060, -1, CmdCreateCapture, nullptr, ActCreateCapture},
      {100067, -1, CmdExportScene, nullptr, ActExportScene},
      {100073, -1, CmdAlways, nullptr, nullptr},
      {100091, -1, CmdAlways, nullptr, nullptr},
      {100111, -1, CmdAlways, nullptr, nullptr},
      {100118, -1, CmdAlways, nullptr, nullptr},
      {100136, -1, CmdAlways, nullptr, nullptr},
      {100147, -1, CmdAlways, nullptr, ActCancelToolOperation},
      {100155, -1, CmdAlways, nullptr, nullptr},
      {100160, -1, CmdAlways, nullptr, ActExportVideo},
      {100161, -1, CmdAlways, nullptr, nullptr},
      {100072, -1, CmdNever, nullptr, nullptr},
      // Display toggles.
      {100024, -1, CmdAlways, CmdDisplayFlag<100024>, ActDisplay<100024>},
      {100025, -1, CmdAlways, CmdDisplayFlag<100025>, ActDisplay<100025>},
      {100026, -1, CmdAlways, CmdDisplayFlag<100026>, ActDisplay<100026>},
      {100027, -1, CmdAlways, CmdDisplayFlag<100027>, ActDisplay<100027>},
      {100029, -1, CmdAlways, CmdDisplayFlag<100029>, ActDisplay<100029>},
      {100030, -1, CmdAlways, CmdDisplayFlag<100030>, ActDisplay<100030>},
      {100031, -1, CmdAlways, CmdDisplayFlag<100031>, ActDisplay<100031>},
      {100032, -1, CmdLabelsEnabled, CmdDisplayFlag<100032>, ActDisplay<100032>},
      {100163, -1, CmdAlways, CmdDisplayFlag<100163>, ActDisplay<100163>},
      // Tool states.
      {100159, -1, CmdExclusive, nullptr, ActExitNavigation},
      {100146, -1, CmdExitToolEnabled, nullptr, ActExitTool},
      {100148, -1, CmdDistanceEnabled, nullptr, ActAskReferenceDistance},
      {100033, -1, CmdRulerActive, nullptr, ActRuler100033},
      {100034, -1, CmdRulerActive, nullptr, ActRuler100034},
      {100164, -1, CmdAnimationEditing, nullptr, nullptr},
      {100167, -1, CmdAnimationEditing, nullptr, nullptr},
      // Workflow evaluation.
      {100021, kAny, CmdWorkflow, nullptr, nullptr},
      {100095, -1, CmdWorkflow, nullptr, nullptr},
      {100115, -1, CmdWorkflow, nullptr, nullptr},
      {100103, -1, CmdWorkflow, CmdPanChecked, ActPan},
      {100104, -1, CmdWorkflow, CmdOrbitChecked, ActOrbit},
      {100105, -1, CmdWorkflow, CmdZoomChecked, ActZoom},
      {100106, -1, CmdWorkflow, CmdDollyChecked, ActDolly},
      {100107, -1, CmdRollEnabled, CmdRollChecked, ActRoll},
      {100150, -1, CmdWorkflow, CmdSelectChecked, ActSelect},
      {100151, -1, CmdWorkflow, CmdStrokeChecked, ActStroke},
      // Creation tools and the photo lock: their enabled rules read the
      // stitch selection and the scene's cameras (not kept yet).
      {100130, -1, CmdNever, nullptr, ActMarker},
      {100131, -1, CmdNever, nullptr, ActCreateLine},
      {100132, -1, CmdNever, CmdPolylineChecked, ActPolyline},
      {8000065, kAny, CmdToolSubEnabled, CmdToolSubChecked, ActToolSub},
      {8000064, kAny, CmdWorkflow, CmdFilterChecked, ActFilter},
      {100092, -1, CmdNever, CmdPhotoLockChecked, nullptr},
  }};
  return rows;
}

}  // namespace

CfcProjectCounts CountProjectContent(CdnDatabase& database, CsgScene& scene) {
  CfcProjectCounts counts;
  for (auto it = database.GetShotIterator(); !it.IsDone(); it.Next()) {
    const CsgCamera* camera = scene.FindCameraOfShot(it.Current()->GetId());
    if (!camera) continue;
    ++counts.shotsInScene;
    if (camera->IsCalibrated()) ++counts.calibratedShots;
  }
  for (auto it = database.GetEntityIterator(); !it.IsDone(); it.Next()) {
    CdnEntity* entity = it.Current();
    if (auto* locator = dynamic_cast<CsgLocator*>(entity)) {
      CsgLocator::Vec point;
      if (!locator->IsAutoLocator())
        ++counts.manualPoints;
      else if (locator->GetLocalPoint(point))
        ++counts.computedPoints;
    } else if (dynamic_cast<CsgLine*>(entity)) {
      ++counts.lines;
    } else if (dynamic_cast<CsgDistanceRuler*>(entity)) {
      ++counts.measures;
    } else if (auto* mesh = dynamic_cast<CsgCompactMesh*>(entity)) {
      counts.meshFaces += mesh->GetTriangleCount();
    }
  }
  return counts;
}

CfcCommandState GatherCommandState() {
  CfcCommandState state;
  state.window = GetMainWindow();
  state.kernel = state.window ? state.window->GetKernel() : nullptr;
  IfcEditorTools* tools = state.window ? state.window->GetEditorTools() : nullptr;
  state.tools = tools ? dynamic_cast<CfcToolController*>(tools->GetController()) : nullptr;
  CfcViewSplitter* splitter = GetViewSplitter();
  state.view = splitter ? splitter->GetActive3DView() : nullptr;
  state.context = state.view ? state.view->GetDrawContext() : nullptr;
  state.photoLocked = state.view && state.view->IsOnShot();
  state.workflowReady = state.kernel && splitter && splitter->GetCurrentViewport() && state.tools;
  return state;
}

const CfcCommandRow* FindCommandRow(std::int32_t id, std::int32_t sub) {
  const auto& rows = CommandRows();
  const CfcCommandRow* any = nullptr;
  for (const CfcCommandRow& row : rows) {
    if (row.id != id) continue;
    if (row.sub == sub) return &row;
    if (row.sub == CfcCommandRow::kAnySub) any = &row;
  }
  // The ids without a menu binding (CfcUnboundCommands.cpp).
  if (const CfcCommandRow* unbound = FindUnboundCommandRow(id, sub); unbound && (!any || unbound->sub == sub))
    return unbound;
  return any;
}

std::int32_t SelectionFilterForSub(std::int32_t sub) {
  switch (sub) {
    case 1: return 8;
    case 4: return 32;
    case 7: return 512;
    case 8: return 1024;
    case 9: return 2048;
    case 10: return 3112;
    default: return -1;
  }
}

bool IsSelectionFilterChecked(std::int32_t sub, std::int32_t filter) {
  switch (sub) {
    case 1:
    case 4:
    case 7:
    case 8:
    case 9: return filter == SelectionFilterForSub(sub);
    case 10: return (filter & (32 | 8 | 1024)) == (32 | 8 | 1024) && (filter & 512) == 0;
    case 11: return filter == -1;
    default: return false;
  }
}
