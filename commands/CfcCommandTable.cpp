#include "commands/CfcCommandTable.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcExportCommands.h"
#include "commands/IfcCommandWizard.h"
#include "commands/CfcProjectInfoDlg.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcEditorTools.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgCompactMesh.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "processing/CkvVexholmWebBlackBox.h"
#include "commands/CdnQFeedback.h"
#include "commands/CfcUnboundCommands.h"
#include "commands/CfcXrefFiles.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "editor/CfcMenuBar.h"
#include "editor/CkvMsDNSA.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnMessageBox.h"
#include "framework/qt/CdnQToolButton.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "tools/CfcShotViewNavigation.h"
#include "webpanel/jsinterop.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressDialog>

#include <algorithm>
#include <array>
#include <typeinfo>

namespace zp {
inline namespace commands {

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
  if (sub == kSubDefineWorldSpace) return ActiveIs<CfcSnapWSTool>(s);
  if (sub == kSubDefineReferenceDistance) return ActiveIs<CfcReferenceDistanceTool>(s);
  if (sub == kSubCreateDistanceMeasure) return ActiveIs<CfcRulerTool>(s);
  return false;
}
bool CmdFilterChecked(const CfcCommandState& s, std::int32_t sub) {
  return s.context && IsSelectionFilterChecked(sub, s.context->GetSelectionMode());
}
bool CmdPhotoLockChecked(const CfcCommandState& s, std::int32_t) { return s.view && s.photoLocked; }
bool CmdBirdsEyeChecked(const CfcCommandState& s, std::int32_t) { return s.view && !s.photoLocked; }

// Display toggles: id, the scene-graph kernel's item that toggles the flag,
// and the draw-context getter the tick reads.
struct DisplayFlag {
  std::int32_t id;
  std::int32_t item;
  bool (CsgDrawContext::*get)() const;
};
const std::array<DisplayFlag, 9>& DisplayFlags() {
  static const std::array<DisplayFlag, 9> flags = {{
      {kCmdDisplayUserGeometry, CsgKernel::kDrawUserGeometryItem, &CsgDrawContext::GetDrawManualLocators},
      {kCmdDisplayCameras, CsgKernel::kDrawCamerasItem, &CsgDrawContext::GetDrawCameras},
      {kCmdDisplaySplats, CsgKernel::kDrawSplatsItem, &CsgDrawContext::GetDrawSplats},
      {kCmdDisplayGrid, CsgKernel::kDrawGridItem, &CsgDrawContext::GetDrawGrid},
      {kCmdDisplayDimensions, CsgKernel::kDrawDimensionsItem, &CsgDrawContext::GetDrawDimensions},
      {kCmdDisplayImages, CsgKernel::kDrawImagesItem, &CsgDrawContext::GetDrawBackgroundImage},
      {kCmdDisplayGuidingLines, CsgKernel::kDrawGuidingLinesItem, &CsgDrawContext::GetDrawGuidingLines},
      {kCmdDisplayLabels, CsgKernel::kDrawLabelsItem, &CsgDrawContext::GetDrawLocatorLabels},
      {kCmdDisplayAnimationPath, CsgKernel::kDrawAnimationPathItem, &CsgDrawContext::GetDrawAnimationPath},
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
// "TIP:" and the tip on the active view's strip for 3 s.
void CmdShowTip(const CfcCommandState& s, const char* tip) {
  CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  if (strip)
    strip->ShowMessage(QCoreApplication::translate("CfcCommandHandler", "TIP:"),
                       QCoreApplication::translate("CfcCommandHandler", tip), false, 3000);
}

void ActPan(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (ActiveIs<CfcPanTool>(s)) {
    CmdDefaultTool(s);
    return;
  }
  CmdNavigation(s, s.photoLocked ? typeid(Cfc2DpanTool) : typeid(CfcPanTool));
  CmdShowTip(s, "Press mouse wheel to pan at any time");
}
void ActOrbit(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (ActiveIs<CfcFreeOrbitTool>(s)) {
    CmdDefaultTool(s);
    return;
  }
  CmdNavigation(s, typeid(CfcFreeOrbitTool));
  CmdShowTip(s, "Alt+Drag to orbit at any time");
}
void ActZoom(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdNavigation(s, typeid(CfcZoomTool)); }
void ActDolly(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (ActiveIs<CfcZoomTool>(s) || ActiveIs<CfcDollyTool>(s)) {
    CmdDefaultTool(s);
    return;
  }
  CmdNavigation(s, s.photoLocked ? typeid(CfcZoomTool) : typeid(CfcDollyTool));
  CmdShowTip(s, "Use the mouse wheel to zoom at any time");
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
  if (!db || !s.workflowReady || s.selectedWorldSpace) return false;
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
  if (!s.workflowReady) return false;
  CsgLocator* point = CmdFirstSelectedPoint(s);
  CsgCamera* camera = s.view ? s.view->GetCamera() : nullptr;
  return point && camera && point->GetMarker(camera->GetShotId());
}
bool CmdRenameEnabled(const CfcCommandState& s, std::int32_t) { return s.workflowReady && s.selectedPoint; }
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
    s.kernel->Scene().SetContentChanged();
  }
  // A direct edit of the photos, without an undo step: the project is changed.
  if (!cameras.empty()) db->NotifyChanged(true);
  if (!cameras.empty() && s.view) s.view->Refresh();
}
// kCmdSelectDistanceMeasure edits the scene's rulers, kCmdCreateDistanceMeasure
// builds a new distance ruler.
void CmdRulerCommand(const CfcCommandState& s, std::int32_t command) {
  CmdSelectTool(s, typeid(CfcRulerTool));
  auto* ruler = s.tools ? dynamic_cast<CfcRulerTool*>(s.tools->GetSelectedTool()) : nullptr;
  if (!ruler) return;
  const int mode = command == kCmdCreateDistanceMeasure ? 1 : 0;
  ruler->SetRulerKind(mode);
  ruler->SetEditExistingMode(mode != 0);
}
// kSubDefineReferenceDistance: the reference distance tool, after the
// redefinition question.
void CmdReferenceDistanceCommand(const CfcCommandState& s) {
  CmdSelectTool(s, typeid(CfcReferenceDistanceTool));
  if (auto* tool = s.tools ? dynamic_cast<CfcReferenceDistanceTool*>(s.tools->GetSelectedTool()) : nullptr)
    tool->ConfirmRedefine();
}
void ActToolSub(CfcCommandHandler&, const CfcCommandState& s, std::int32_t sub) {
  if (sub == kSubDefineWorldSpace) CmdSelectTool(s, typeid(CfcSnapWSTool));
  if (sub == kSubDefineReferenceDistance) CmdReferenceDistanceCommand(s);
  if (sub == kSubCreateDistanceMeasure) CmdRulerCommand(s, kCmdCreateDistanceMeasure);
}
void ActSelectDistanceMeasure(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CmdRulerCommand(s, kCmdSelectDistanceMeasure);
}
void ActCreateDistanceMeasure(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CmdRulerCommand(s, kCmdCreateDistanceMeasure);
}
// "Reset": the clear operation of the current editing tool among the
// reference distance, world space, line and polyline tools.
void ActResetTool(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CdnTool* editing = s.tools ? s.tools->GetSelectedTool() : nullptr;
  if (auto* reference = dynamic_cast<CfcReferenceDistanceTool*>(editing)) {
    reference->ResetReferenceDistance();
    return;
  }
  if (dynamic_cast<CfcSnapWSTool*>(editing) || dynamic_cast<CfcCreateLineTool*>(editing) ||
      dynamic_cast<CfcCreatePolylineTool*>(editing))
    dynamic_cast<CfcTool*>(editing)->CancelOperation();
}
void ActPreferences(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.ShowPreferences(0); }
void ActAskReferenceDistance(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (auto* tool = s.tools ? dynamic_cast<CfcReferenceDistanceTool*>(s.tools->GetSelectedTool()) : nullptr)
    tool->AskReferenceDistance();
}
void ActExitTool(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) { CmdDefaultTool(s); }
void ActExitNavigation(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.tools) s.tools->EndExclusiveTool();
}
// "Validate": the space of the world space tool, or the scale of the
// reference distance tool, is validated, then the default tool.
bool CmdValidateEnabled(const CfcCommandState& s, std::int32_t) {
  if (!s.kernel) return false;
  CsgWorldSpace* space = s.kernel->Scene().GetCurrentWorldSpace();
  if (!space) return false;
  if (EditingIs<CfcSnapWSTool>(s)) return space->IsValid(s.kernel->Database(), nullptr);
  std::int32_t a = -1, b = -1;
  return EditingIs<CfcReferenceDistanceTool>(s) && space->GetScaleLocators(a, b);
}
void ActValidate(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CdnTool* editing = s.tools ? s.tools->GetSelectedTool() : nullptr;
  if (dynamic_cast<CfcSnapWSTool*>(editing) || dynamic_cast<CfcReferenceDistanceTool*>(editing))
    static_cast<CfcTool*>(editing)->OnValidate();
  CmdDefaultTool(s);
}
// Constraint entries of the polyline tool: 0-8 a constraint, 9 the axis
// snapping.
bool CmdPolylineConstraintChecked(const CfcCommandState& s, std::int32_t) {
  auto* tool = s.tools ? dynamic_cast<CfcCreatePolylineTool*>(s.tools->GetActiveTool()) : nullptr;
  return tool && tool->GetAxisSnapping();
}
void ActPolylineConstraint(CfcCommandHandler&, const CfcCommandState& s, std::int32_t sub) {
  auto* tool = s.tools ? dynamic_cast<CfcCreatePolylineTool*>(s.tools->GetActiveTool()) : nullptr;
  if (!tool) return;
  if (sub == 9)
    tool->ToggleAxisSnapping();
  else if (sub >= 0 && sub <= 8)
    tool->ApplyConstraint(sub, true);
}
void ActFilter(CfcCommandHandler&, const CfcCommandState& s, std::int32_t sub) {
  const std::int32_t filter = SelectionFilterForSub(sub);
  if (s.context) s.context->SetSelectionMode(filter);
  if (s.kernel) s.kernel->Scene().SetSelectionMode(filter);
  RefreshViews();
}
// The scene-graph kernel inverts the flag of the scene's current draw
// context.
template <std::int32_t Id> void ActDisplay(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  const DisplayFlag* flag = FindDisplayFlag(Id);
  if (!s.kernel || !flag) return;
  s.kernel->Server().ExecuteById(flag->item, -1);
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

void ActSave(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.SaveProject(false, QString(), 0, true); }
void ActSaveAs(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.SaveProject(true, QString(), 0); }
void ActSaveNewVersion(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.SaveNewVersion(); }
void ActOpenProject(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) {
  h.OpenProject(CdnString(), true, true);
}
void ActCreateCapture(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.CreateNewCapture(); }
void ActSaveAndSynchronize(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) {
  h.SaveProject(false, QString(), 0, true);
  h.SynchronizeProject();
}
void ActShareByMail(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.ShareProjectByMail(); }
void ActNewMesh(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t) {
  if (s.tools && s.tools->GetAnimationPathTool() && s.tools->GetAnimationPathTool()->IsPlaying())
    s.tools->GetAnimationPathTool()->StopPlayback();
  h.RequestNewMesh();
}
// "Create Capture": a wizard that can take a capture, in the cloud or by
// local processing (offline too); otherwise the entry says why not.
bool CmdCreateCapture(const CfcCommandState&, std::int32_t) {
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  return wizard && wizard->GetCreationRefusal().isEmpty();
}

// Whether the service answered when last asked; asked only by the rules of
// the commands that need it (asking may wait on the network).
bool ServiceInReach() {
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  return !wizard || wizard->IsServiceInReach();
}

QString CommandText(const char* text) { return QCoreApplication::translate("CfcCommandHandler", text); }

QString MeshOfflineReason() {
  return CommandText("Offline: generating a mesh needs the service, which cannot be reached.");
}

// A greyed tool button's tool tip ends with the line that says why, for as
// long as that holds; its own text stays above it.
void ShowButtonReason(CdnQToolButton* button, const QString& reason, bool holds) {
  if (!button) return;
  const QString line = QLatin1Char('\n') + reason;
  QString tip = button->toolTip();
  const bool shown = tip.endsWith(line);
  if (shown == holds) return;
  if (shown)
    tip.chop(line.size());
  else
    tip += line;
  button->setToolTip(tip);
}

// "Generate Mesh": no missing photo, the service in reach (a new mesh is
// computed for a signed-in member), a ready wizard and more than 2 photos of
// which more than 2 are valid cameras. Refused for lack of photos, the mesh
// button says so; out of the service's reach its tool tip says that too.
bool CmdNewMesh(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  if (!s.workflowReady || !db || s.missingPhoto) return false;
  // The network is asked (the rule runs at every idle) only where the wizard
  // does not know that it can use the service: offline, or processing on
  // this computer, where a new mesh still needs a signed-in member.
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  const bool inReach = !wizard || (wizard->IsOnline() && !wizard->IsLocalMode()) || ServiceInReach();
  CfcMenuBar* menuBar = s.window ? s.window->GetMenuBar() : nullptr;
  ShowButtonReason(menuBar ? menuBar->GetGenerateButton() : nullptr, MeshOfflineReason(), !inReach);
  if (!inReach || !s.wizardReady) return false;
  if (CfcCommandHandler* handler = GetCommandHandler(); handler && handler->IsKeyPointJobRunning()) return false;
  int shots = 0, valid = 0;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    ++shots;
    if (it.Current()->GetCamera().IsValid()) ++valid;
  }
  if (shots > 2 && valid > 2) return true;
  CfcMenuBar* bar = s.window ? s.window->GetMenuBar() : nullptr;
  if (CdnQToolButton* button = bar ? bar->GetGenerateButton() : nullptr)
    button->setToolTip(QCoreApplication::translate(
        "MenuBarAdtUI", "This scene does not contain enough images to generate a detailed mesh"));
  return false;
}

// "Manually Stitch Photo": a ready wizard, the service in reach (the result
// goes to it), and the pointed photo's image is there.
// The photo a strip command acts on: the one the strip's context menu was
// opened on (its sub-item), else the pointed photo.
std::int32_t StripPhoto(const CfcCommandState& s, std::int32_t sub) { return sub >= 0 ? sub : s.pointedShot; }
bool CmdManualStitch(const CfcCommandState& s, std::int32_t sub) {
  if (!ServiceInReach()) return false;
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  const std::int32_t photo = StripPhoto(s, sub);
  // -1 would look up the database's first photo.
  const CdnShot* shot = db && s.wizardReady && photo != -1 ? db->GetShot(photo) : nullptr;
  return shot && shot->IsImagePresent();
}
void ActManualStitch(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t sub) {
  h.ManualStitch(StripPhoto(s, sub));
}
// "Add Photos to Capture..." and "Submit ... for Processing": a ready
// wizard and no missing photo.
bool CmdWizardAndPhotos(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && s.wizardReady && !s.missingPhoto;
}
void ActAddPhotos(CfcCommandHandler& h, const CfcCommandState&, std::int32_t) { h.AddPhotosToCapture(); }
// "Select and Lock Photo": the pointed photo has a calibrated camera node.
bool CmdSelectAndLock(const CfcCommandState& s, std::int32_t sub) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  const std::int32_t photo = StripPhoto(s, sub);
  CsgCamera* camera = db && photo != -1 ? FindCameraOfShot(photo, *db) : nullptr;
  return camera && camera->IsCalibrated();
}
void ActSelectAndLock(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t sub) {
  h.SelectAndLockPhoto(StripPhoto(s, sub));
}
void ActRemovePhotos(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t sub) {
  const CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  const std::int32_t photo = StripPhoto(s, sub);
  if (!strip || photo == -1) return;
  const std::vector<int>& selection = strip->GetSelectedShots();
  h.RemovePhotos(photo, std::vector<std::int32_t>(selection.begin(), selection.end()));
}
// "Unstitch Photo": the pointed photo is a valid camera.
bool CmdUnstitchPhotoEnabled(const CfcCommandState& s, std::int32_t sub) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  const std::int32_t photo = StripPhoto(s, sub);
  CdnShot* shot = db && photo != -1 ? db->GetShot(photo) : nullptr;
  return shot && shot->GetCamera().IsValid();
}
void ActUnstitchPhoto(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t sub) {
  CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  const std::int32_t photo = StripPhoto(s, sub);
  if (photo == -1) return;
  std::vector<std::int32_t> photos = {photo};
  if (strip && !strip->GetSelectedShots().empty()) {
    if (strip->IsShotSelected(photo))
      photos.assign(strip->GetSelectedShots().begin(), strip->GetSelectedShots().end());
    else if (CfcThumbnailTool* thumbnails = s.tools ? s.tools->GetThumbnailTool() : nullptr)
      thumbnails->ClearShotSelection();
  }
  h.UnstitchPhotos(photos);
}
// Photos of the scene with a calibrated (or an uncalibrated) camera node.
template <bool Calibrated> bool CmdScenePhotos(const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  if (!db) return false;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (const CsgCamera* camera = FindCameraOfShot(it.Current()->GetId(), *db);
        camera && camera->IsCalibrated() == Calibrated)
      return true;
  return false;
}
template <int Filter> void ActPhotoFilter(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr) {
    strip->SetPhotoFilter(Filter);
    strip->InvalidatePhotoList();
  }
}
template <int Filter> bool CmdPhotoFilterChecked(const CfcCommandState& s, std::int32_t) {
  const CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  return strip && strip->GetPhotoFilter() == Filter;
}
void ActToggleStrip(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  if (!strip) return;
  strip->ToggleExpanded();
  s.view->repaint();
}
// "Hide Thumbnails" is ticked while the strip is folded to its bar.
bool CmdStripHidden(const CfcCommandState& s, std::int32_t) {
  const CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  return strip && !strip->IsExpanded();
}

// ---- Views and photos.

void ActPhotoLock(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t) {
  if (!s.view) return;
  CfcViewTransition& flight = CfcViewTransition::Get();
  if (s.photoLocked && !flight.IsRunning()) {
    s.view->LeaveShot();
    StartBirdsEyeView();
    h.UseFreeNavigationTools();
    return;
  }
  if (flight.IsRunning()) flight.Stop();
  s.view->EnterShot();
  h.UsePhotoNavigationTools();
}
// "Photo Lock": no stitch selected, a usable camera, a photo camera node,
// and not calibrating.
bool CmdPhotoLockEnabled(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && !s.stitchSelected && s.cameraUsable && s.view && s.view->HasShotCamera() && s.step != 2;
}
bool CmdNearestCameraEnabled(const CfcCommandState& s, std::int32_t) {
  const CsgCamera* photo = s.view ? s.view->GetShotCamera() : nullptr;
  return s.workflowReady && !s.stitchSelected && s.cameraUsable && photo && s.view->HasShotCamera() &&
         photo->GetTexture() != 0 && !s.photoLocked;
}
bool CmdBirdsEyeEnabled(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && !s.stitchSelected && s.cameraUsable && s.photoLocked;
}
void ActBirdsEye(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.view) StartBirdsEyeView();
}
// "Next Photo" / "Previous Photo": the view looks through its photo.
bool CmdOnPhotoEnabled(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && s.view && s.photoLocked && s.view->GetCamera() && s.view->GetCamera()->GetShotId() != -1;
}
template <bool Next> void ActStepPhoto(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  auto* orbit = s.tools ? dynamic_cast<CfcSnapOrbitTool*>(s.tools->GetTool(typeid(CfcSnapOrbitTool))) : nullptr;
  if (!orbit || !s.view) return;
  if (Next)
    orbit->StepNext();
  else
    orbit->StepPrevious();
}
void ActNearestCamera(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.view || !s.tools || !s.tools->GetTool(typeid(CfcSnapOrbitTool))) return;
  CdnToolEvent event(s.view, 0, 0, 0);
  SnapToNearestShot(event);
}
void ActFitView(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.photoLocked && s.view && s.view->GetCamera() && s.view->GetCamera()->GetShotId() != -1)
    FitPhotoInView(s);
  else
    FitSceneInView(s);
}
// "Look at Selected": with an unusable camera a selected point; else a
// selected mesh, point or line, or a camera off the photo.
bool CmdLookAtEnabled(const CfcCommandState& s, std::int32_t) {
  if (!s.workflowReady) return false;
  if (!s.cameraUsable) return s.selectedPoint;
  return s.selectedMesh || s.selectedPoint || s.selectedLine || (s.selectedCamera && !s.photoLocked);
}
void ActLookAt(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (!s.view) return;
  s.view->CenterOnSelection();
  if (s.tools && s.tools->GetTool(typeid(CfcDollyTool)) && s.view->GetCamera())
    CfcCameraTool::s_pivotDistance = s.view->GetCamera()->GetTargetDistance();
}
// Point and line creation: on a photo, the view sits at its photo's
// viewpoint; elsewhere a stitch is selected.
bool CmdCreationEnabled(const CfcCommandState& s, std::int32_t) {
  if (!s.workflowReady || !s.kernel) return false;
  if (s.kernel->Scene().HasCamera() && s.photoLocked)
    return s.view && s.view->GetCamera() && s.view->GetCamera()->IsOnShot();
  return s.stitchSelected;
}
bool CmdToolSubEnabled(const CfcCommandState& s, std::int32_t sub) {
  if (!s.workflowReady) return false;
  if (sub == kSubCreateDistanceMeasure) return true;
  if (sub == kSubDefineWorldSpace || sub == kSubDefineReferenceDistance)
    return !s.stitchSelected && s.kernel->Scene().HasCamera();
  // The other sub-items are the commands without a menu binding.
  return false;
}
bool CmdFilterEnabled(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady && (s.step == 2 || s.step == 5 || s.step == 6);
}
bool CmdExportNeedsContent(const CfcCommandState& s, std::int32_t) {
  return s.workflowReady &&
         (s.kernel->Scene().HasMesh() || s.kernel->Scene().HasLocator() || s.kernel->Scene().HasCamera());
}
bool CmdMissingPhoto(const CfcCommandState& s, std::int32_t) { return s.workflowReady && s.missingPhoto; }
// "3D Print...": content to print and a signed-in user of the web panel.
bool CmdPrintEnabled(const CfcCommandState& s, std::int32_t sub) {
  jsinterop* bridge = s.window ? s.window->GetJsInterop() : nullptr;
  return CmdExportNeedsContent(s, sub) && bridge && bridge->IsSignedIn();
}
void ActPrint(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  jsinterop* bridge = s.window ? s.window->GetJsInterop() : nullptr;
  QString problem;
  if (bridge && !bridge->Print3D(&problem)) QMessageBox::warning(s.window, QStringLiteral("3D Print"), problem);
}

// ---- Animation path.

bool CmdKeyFrameSelected(const CfcCommandState& s, std::int32_t) {
  const CfcThumbnailsView* strip = s.view ? s.view->GetThumbnailsView() : nullptr;
  return EditingIs<CfcAnimationPathTool>(s) && strip && strip->GetSelectedKeyframe();
}
template <int Operation> void ActKeyFrame(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  auto* tool = s.tools ? dynamic_cast<CfcAnimationPathTool*>(s.tools->GetSelectedTool()) : nullptr;
  if (!tool) return;
  switch (Operation) {
    case 0: tool->CreateKeyFrame(); break;
    case 1: tool->DeleteKeyFrame(false); break;
    case 2: tool->UpdateSelectedKeyFrame(); break;
    default: tool->DeleteAllKeyFrames(); break;
  }
}

// ---- Application entries.

void ActAbout(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (s.window) s.window->showAboutDialog(false);
}
void ActOnlineContents(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  if (const QString why = CfcUnboundCommands::OpenOnlineContents(); !why.isEmpty())
    CdnMessageBox::Information(s.window, CdnApplication::GetProductName().ToQString(), why);
}
// "Submit ... for Processing": after the confirmation, the wizard submits
// the capture again under the project's name.
void ActResubmit(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CkvMsDNSA box(s.window, QStringLiteral("Confirm Submission"),
                QStringLiteral("You are about to leave the application and resubmit your scene for calculation. This "
                               "can take several minutes."),
                QStringLiteral("Continue"), QStringLiteral("Cancel"), 2);
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  if (box.Exec(QStringLiteral("showContinueToStitch")) != 1 || !wizard) return;
  const QString name = s.kernel ? QFileInfo(s.kernel->GetDocumentName().ToQString()).completeBaseName() : QString();
  if (s.window) s.window->HideEditor();
  wizard->SubmitCapture(name, QStringList());
}

// "Delete Project Data from Server": after the confirmation, the wizard's
// processing client deletes the project's cloud records with a progress
// dialog.
void ActDeleteFromServer(CfcCommandHandler&, const CfcCommandState& s, std::int32_t) {
  CkvMsDNSA box(s.window, QStringLiteral("Delete project Confirmation"),
                QStringLiteral("Are you sure you want to delete this project from the cloud? This action cannot be "
                               "undone."),
                QStringLiteral("OK"), QStringLiteral("Cancel"), 0);
  const bool accepted = box.Exec(QStringLiteral("deleteProjectConfirm")) == 1;
  IfcCommandWizard* wizard = IfcCommandWizard::Get();
  CkvVexholmWebBlackBox* client = wizard ? wizard->GetCloudClient(false) : nullptr;
  if (!accepted || !client) return;
  QProgressDialog dialog(QStringLiteral("Deleting project data from server"), QString(), 0, 100, s.window);
  dialog.setCancelButton(nullptr);
  CdnQFeedback feedback(&dialog);
  client->DeleteCloudProject(&feedback);
  // The cloud copy is gone: the mesh is no longer synchronised.
  if (CsgCompactMesh* mesh = s.kernel ? s.kernel->Scene().GetCompactMesh() : nullptr) mesh->SetSynchronised(false);
}
// Where a missing photo of the project in folder comes back: its stored path
// when that lies inside the folder, else the folder and its file name (a
// project from elsewhere may name any place); "" when it has no plain file
// name. Without a folder (a project never saved) the stored path.
QString SourcePhotoTarget(const QString& folder, const QString& stored) {
  if (folder.isEmpty()) return stored;
  const QString inside = QDir::cleanPath(folder) + QLatin1Char('/');
  const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(stored));
  if (path.startsWith(inside) && path.size() > inside.size()) return path;
  const QString name = QFileInfo(path).fileName();
  return IsPlainFileName(name) ? inside + name : QString();
}

// "Get Sources Images": each photo whose file is missing is fetched from
// cloud storage ("IMAGES/" and its storage key, else its file name) into
// the project's folder and its camera node set up again.
void ActDownloadPhotos(CfcCommandHandler& h, const CfcCommandState& s, std::int32_t) {
  CdnDatabase* db = s.kernel ? s.kernel->Database() : nullptr;
  if (!db) return;
  const QString document = s.kernel->GetDocumentName().ToQString();
  const QString folder = document.isEmpty() ? QString() : QFileInfo(document).absolutePath();
  std::vector<CdnShot*> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    shots.push_back(it.Current());
  QProgressDialog dialog(QStringLiteral("Downloading images"), QStringLiteral("Cancel"), 0, int(shots.size()),
                         s.window);
  ShowFeedbackDialog(&dialog);
  for (std::size_t i = 0; i < shots.size() && !dialog.wasCanceled(); ++i) {
    dialog.setValue(int(i));
    CdnShot* shot = shots[i];
    if (shot->IsImagePresent()) continue;
    h.SetAutoDownload(true);
    const QString path = shot->GetImageFile().ToQString();
    const QString key =
        shot->GetRemoteKey().ToQString().isEmpty() ? QFileInfo(path).fileName() : shot->GetRemoteKey().ToQString();
    const QString target = SourcePhotoTarget(folder, path);
    if (!target.isEmpty() && h.DownloadXrefFile(QStringLiteral("IMAGES/") + key, target)) {
      if (target != path) shot->SetImageFile(CdnString(target), shot->GetKind());
      shot->SetImagePresent(true);
      if (CsgCamera* camera = FindCameraOfShot(shot->GetId(), *db))
        s.context ? CsgShotCamEditor(camera).SetShot(s.context, *shot) : CsgShotCamEditor(camera).BindShot(*shot);
    }
    h.SetAutoDownload(false);
  }
  dialog.hide();
  if (CfcMenuBar* bar = s.window ? s.window->GetMenuBar() : nullptr) bar->repaint();
}

constexpr std::int32_t kAny = CfcCommandRow::kAnySub;

const std::vector<CfcCommandRow>& CommandRows() {
  static const std::vector<CfcCommandRow> rows = {
      // Deleting, renaming and unstitching.
      {kCmdDelete, -1, CmdDeleteEnabled, nullptr, ActDelete},
      {kCmdDeletePointMatch, -1, CmdPointMatchEnabled, nullptr, ActPointMatch},
      {kCmdRename, -1, CmdRenameEnabled, nullptr, ActRename},
      {kCmdUnstitchCameras, -1, CmdUnstitchCamerasEnabled, nullptr, ActUnstitchCameras},
      {kCmdUnstitchPhoto, kAny, CmdUnstitchPhotoEnabled, nullptr, ActUnstitchPhoto},
      {kCmdManualStitch, kAny, CmdManualStitch, nullptr, ActManualStitch},
      {kCmdSelectAndLockPhoto, kAny, CmdSelectAndLock, nullptr, ActSelectAndLock},
      {kCmdAddPhotos, -1, CmdWizardAndPhotos, nullptr, ActAddPhotos},
      {kCmdRemovePhotos, kAny, CmdAlways, nullptr, ActRemovePhotos},
      {kCmdResubmitTaveLore, -1, CmdWizardAndPhotos, nullptr, ActResubmit},
      // Project, file and cloud entries.
      {kCmdClearRecentProjects, -1, CmdAlways, nullptr, nullptr},
      {kCmdProjectInformation, -1, CmdAlways, nullptr, ActProjectInfo},
      {kCmdSave, -1, CmdAlways, nullptr, ActSave},
      {kCmdSaveAs, -1, CmdAlways, nullptr, ActSaveAs},
      {kCmdSaveNewVersion, -1, CmdAlways, nullptr, ActSaveNewVersion},
      // Executed only by callers that run the id directly.
      {kCmdSaveAndSynchronize, -1, nullptr, nullptr, ActSaveAndSynchronize},
      {kCmdShareByMail, -1, nullptr, nullptr, ActShareByMail},
      {kCmdRequestNewMesh, -1, CmdWorkflow, nullptr, ActNewMesh},
      {kCmdGenerateMesh, -1, CmdNewMesh, nullptr, ActNewMesh},
      {kCmdOpenCapture, -1, CmdAlways, nullptr, ActOpenProject},
      {kCmdCreateCapture, -1, CmdCreateCapture, nullptr, ActCreateCapture},
      {kCmdExportCapture, -1, CmdExportScene, nullptr, ActExportScene},
      {kCmdPrint3D, -1, CmdPrintEnabled, nullptr, ActPrint},
      {kCmdGetSourceImages, -1, CmdMissingPhoto, nullptr, ActDownloadPhotos},
      {kCmdDeleteFromServer, -1, CmdAlways, nullptr, ActDeleteFromServer},
      {kCmdPreferences, -1, CmdAlways, nullptr, ActPreferences},
      {kCmdAbout, -1, CmdAlways, nullptr, ActAbout},
      {kCmdResetTool, -1, CmdAlways, nullptr, ActResetTool},
      {kCmdExportVideo, -1, CmdAlways, nullptr, ActExportVideo},
      {kCmdExportVideoToYouTube, -1, CmdAlways, nullptr, ActExportYoutube},
      {kCmdSynchronizeProject, -1, CmdNever, nullptr, nullptr},
      // Views and photos.
      {kCmdPhotoLock, -1, CmdPhotoLockEnabled, CmdPhotoLockChecked, ActPhotoLock},
      {kCmdLockToNearestCamera, -1, CmdNearestCameraEnabled, nullptr, ActNearestCamera},
      {kCmdBirdsEyeView, -1, CmdBirdsEyeEnabled, CmdBirdsEyeChecked, ActBirdsEye},
      {kCmdFitToView, -1, CmdWorkflow, nullptr, ActFitView},
      {kCmdLookAtSelected, -1, CmdLookAtEnabled, nullptr, ActLookAt},
      {kCmdNextPhoto, -1, CmdOnPhotoEnabled, nullptr, ActStepPhoto<true>},
      {kCmdPreviousPhoto, -1, CmdOnPhotoEnabled, nullptr, ActStepPhoto<false>},
      {kCmdHideThumbnails, -1, CmdAlways, CmdStripHidden, ActToggleStrip},
      {kCmdShowAllSourcePhotos, -1, CmdAlways, CmdPhotoFilterChecked<0>, ActPhotoFilter<0>},
      {kCmdShowStitchedPhotos, -1, CmdScenePhotos<true>, CmdPhotoFilterChecked<1>, ActPhotoFilter<1>},
      {kCmdShowUnstitchedPhotos, -1, CmdScenePhotos<false>, CmdPhotoFilterChecked<2>, ActPhotoFilter<2>},
      // Display toggles.
      {kCmdDisplayUserGeometry, -1, CmdAlways, CmdDisplayFlag<kCmdDisplayUserGeometry>,
       ActDisplay<kCmdDisplayUserGeometry>},
      {kCmdDisplayCameras, -1, CmdAlways, CmdDisplayFlag<kCmdDisplayCameras>, ActDisplay<kCmdDisplayCameras>},
      {kCmdDisplaySplats, -1, CmdAlways, CmdDisplayFlag<kCmdDisplaySplats>, ActDisplay<kCmdDisplaySplats>},
      {kCmdDisplayGrid, -1, CmdAlways, CmdDisplayFlag<kCmdDisplayGrid>, ActDisplay<kCmdDisplayGrid>},
      {kCmdDisplayDimensions, -1, CmdAlways, CmdDisplayFlag<kCmdDisplayDimensions>, ActDisplay<kCmdDisplayDimensions>},
      {kCmdDisplayImages, -1, CmdAlways, CmdDisplayFlag<kCmdDisplayImages>, ActDisplay<kCmdDisplayImages>},
      {kCmdDisplayGuidingLines, -1, CmdAlways, CmdDisplayFlag<kCmdDisplayGuidingLines>,
       ActDisplay<kCmdDisplayGuidingLines>},
      {kCmdDisplayLabels, -1, CmdLabelsEnabled, CmdDisplayFlag<kCmdDisplayLabels>, ActDisplay<kCmdDisplayLabels>},
      {kCmdDisplayAnimationPath, -1, CmdAlways, CmdDisplayFlag<kCmdDisplayAnimationPath>,
       ActDisplay<kCmdDisplayAnimationPath>},
      // Tool states.
      {kCmdExitNavigationTool, -1, CmdExclusive, nullptr, ActExitNavigation},
      {kCmdValidate, -1, CmdValidateEnabled, nullptr, ActValidate},
      {kCmdExitTool, -1, CmdExitToolEnabled, nullptr, ActExitTool},
      {kCmdSetDistanceValue, -1, CmdDistanceEnabled, nullptr, ActAskReferenceDistance},
      {kCmdSelectDistanceMeasure, -1, CmdRulerActive, nullptr, ActSelectDistanceMeasure},
      {kCmdCreateDistanceMeasure, -1, CmdRulerActive, nullptr, ActCreateDistanceMeasure},
      // Animation path.
      {kCmdCreateKeyFrame, -1, CmdAnimationEditing, nullptr, ActKeyFrame<0>},
      {kCmdDeleteKeyFrame, -1, CmdKeyFrameSelected, nullptr, ActKeyFrame<1>},
      {kCmdUpdateKeyFrame, -1, CmdKeyFrameSelected, nullptr, ActKeyFrame<2>},
      {kCmdDeleteAllKeyFrames, -1, CmdAnimationEditing, nullptr, ActKeyFrame<3>},
      // Workflow evaluation.
      {kCmdPolylineConstraint, kAny, CmdWorkflow, CmdPolylineConstraintChecked, ActPolylineConstraint},
      {kCmdOnlineContents, -1, CmdWorkflow, nullptr, ActOnlineContents},
      {kCmdPan, -1, CmdWorkflow, CmdPanChecked, ActPan},
      {kCmdOrbit, -1, CmdWorkflow, CmdOrbitChecked, ActOrbit},
      {kCmdZoom, -1, CmdWorkflow, CmdZoomChecked, ActZoom},
      {kCmdDolly, -1, CmdWorkflow, CmdDollyChecked, ActDolly},
      {kCmdRoll, -1, CmdRollEnabled, CmdRollChecked, ActRoll},
      {kCmdRectangularSelection, -1, CmdWorkflow, CmdSelectChecked, ActSelect},
      {kCmdLassoSelection, -1, CmdWorkflow, CmdStrokeChecked, ActStroke},
      {kCmdCreateReferencePoint, -1, CmdCreationEnabled, nullptr, ActMarker},
      {kCmdCreateLine, -1, CmdCreationEnabled, nullptr, ActCreateLine},
      {kCmdCreateReferenceLine, -1, CmdCreationEnabled, CmdPolylineChecked, ActPolyline},
      {CfckFacetorKernel::kCmdToolChoice, kAny, CmdToolSubEnabled, CmdToolSubChecked, ActToolSub},
      {CfckFacetorKernel::kCmdSelectionFilter, kAny, CmdFilterEnabled, CmdFilterChecked, ActFilter},
  };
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

CfcCommandState GatherCommandState(const CfcEditorContext& editor) {
  CfcCommandState state;
  state.editor = editor;
  state.window = editor.Window();
  state.kernel = state.window ? state.window->GetKernel() : nullptr;
  IfcEditorTools* tools = state.window ? state.window->GetEditorTools() : nullptr;
  state.tools = tools ? dynamic_cast<CfcToolController*>(tools->GetController()) : nullptr;
  CfcViewSplitter* splitter = GetViewSplitter();
  state.view = splitter ? splitter->GetActive3DView() : nullptr;
  state.context = state.view ? state.view->GetDrawContext() : nullptr;
  state.photoLocked = state.view && state.view->IsOnShot();
  state.workflowReady = state.kernel && splitter && splitter->GetCurrentViewport() && state.tools;
  state.cameraUsable = state.view && state.view->GetCamera() && state.view->GetCamera()->IsCalibratedOrFree();
  if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) state.wizardReady = wizard->IsReady();
  if (const CfcThumbnailsView* strip = state.view ? state.view->GetThumbnailsView() : nullptr)
    state.pointedShot = strip->GetCurrentShot() != -1 ? strip->GetCurrentShot() : strip->GetHighlightedShot();
  CdnDatabase* db = state.kernel ? state.kernel->Database() : nullptr;
  if (!db) return state;
  state.step = state.kernel->App().GetStep();
  state.stitchSelected = db->HasSelection(2);
  for (auto it = db->GetShotIterator(); !it.IsDone() && !state.missingPhoto; it.Next())
    state.missingPhoto = !it.Current()->IsImagePresent();
  for (auto it = db->GetSelection(4); !it.IsDone(); it.Next()) {
    CdnEntity* entity = db->GetEntity(it.Current());
    if (dynamic_cast<CsgLocator*>(entity))
      state.selectedPoint = true;
    else if (dynamic_cast<CsgLine*>(entity))
      state.selectedLine = true;
    else if (dynamic_cast<CsgRuler*>(entity))
      state.selectedRuler = true;
    else if (dynamic_cast<CsgMesh*>(entity) || dynamic_cast<CsgCompactMesh*>(entity))
      state.selectedMesh = true;
    else if (dynamic_cast<CsgCamera*>(entity))
      state.selectedCamera = true;
    else if (dynamic_cast<CsgWorldSpace*>(entity))
      state.selectedWorldSpace = true;
  }
  return state;
}

void FitSceneInView(const CfcCommandState& state) {
  if (!state.kernel || !state.view) return;
  CdnBox3D box;
  if (state.kernel->Scene().GetSceneBox(box, true, true)) state.view->FrameBox(box, true);
}

void FitPhotoInView(const CfcCommandState& state) {
  if (!state.view) return;
  if (!state.photoLocked) {
    FitSceneInView(state);
    return;
  }
  state.view->AlignToShot(true);
  state.view->ResetShotZoom();
}

QString CommandDisabledReason(std::int32_t id) {
  if (id == kCmdCreateCapture)
    if (IfcCommandWizard* wizard = IfcCommandWizard::Get()) return wizard->GetCreationRefusal();
  if (id == kCmdGenerateMesh && !ServiceInReach()) return MeshOfflineReason();
  if (id == kCmdManualStitch && !ServiceInReach())
    return QCoreApplication::translate("CfcCommandHandler",
                                       "Offline: manual stitching needs the service, which cannot be reached.");
  if (id == kCmdPrint3D) {
    CfcApp* window = GetMainWindow();
    jsinterop* bridge = window ? window->GetJsInterop() : nullptr;
    if (bridge && !bridge->IsSignedIn())
      return QCoreApplication::translate("CfcCommandHandler", "3D printing goes through the service: sign in first.");
  }
  return {};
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

}  // namespace commands
}  // namespace zp
