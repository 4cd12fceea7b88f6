/*
 * Answers and applies the property items of the editing tools and the mode commands, and adds or
 * removes shots as undoable groups. A record is sorted by its id: fixed items first, then the
 * calibration items, then the property object of the tool whose type the record carries in its
 * extra value. A change is stored there and announced by refreshing items, by publishing a tool
 * notifier or by both. The shot methods work through the linked shot and scene kernels inside
 * macros, so that a failed or cancelled import can be rolled back. Their links come from SetLinks.
 */
#include "kernel/app/CfckFacetorKernel.h"

#include "catalog/generated/CatalogIds.h"
#include "database/elements/CdnCameraDevice.h"
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/CdnMessageServer.h"
#include "framework/CdnMissingHook.h"
#include "framework/CdnNameWalk.h"
#include "kernel/main/CdnProgressKernel.h"
#include "kernel/texture/CdnTextureKernel.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "framework/CdnDataControl.h"
#include "framework/CdnPath.h"
#include "imaging/model/CdnImage.h"
#include "framework/qt/CdnApplicationNotifiers.h"
#include "kernel/main/CdnKernel.h"
#include "kernel/main/CshotActions.h"
#include "kernel/main/CshotKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zp {
inline namespace kernels {

namespace {
constexpr std::int32_t kSceneRefreshItem = CsgKernel::kSelectionInfoItem;
// Text for the report made when a reference edit is asked for while no hook is set.
constexpr const char* kReferenceEditInstaller = "installed by the editor's scene";
}  // namespace

CfckUpdateToolNotifier::~CfckUpdateToolNotifier() = default;
CfckLoadAbortedNotifier::~CfckLoadAbortedNotifier() = default;
CfckReferenceEdit_Itf::~CfckReferenceEdit_Itf() = default;

// The slot number is the tool type id that records carry. Slots 0 and 14 stay empty, so looking up
// those types yields null; slot 20 is the one the calibration items ask for.
CfckFacetorKernel::CfckFacetorKernel() : m_moviePath(JoinPath(DefaultMovieFolder(), CdnString(u"Object.mov"))) {
  m_tools[1] = std::make_unique<CfckToolCreateLineProperties>();
  m_tools[2] = std::make_unique<CfckToolCreateFaceProperties>();
  m_tools[3] = std::make_unique<CfckToolWorkingPlaneProperties>();
  m_tools[4] = std::make_unique<CfckToolPrimitivesObjectPlacementProperties>();
  m_tools[5] = std::make_unique<CfckToolObjectPlacementProperties>();
  m_tools[6] = std::make_unique<CfckToolExtrudeProperties>();
  m_tools[7] = std::make_unique<CfckToolSplitProperties>();
  m_tools[8] = std::make_unique<CfckSelectionToolProperties>();
  m_tools[9] = std::make_unique<CfckToolNeighboursFaceSelectionProperties>();
  m_tools[10] = std::make_unique<CfckToolPinProperties>();
  m_tools[11] = std::make_unique<CfckToolBevelProperties>();
  m_tools[12] = std::make_unique<CfckToolRulerProperties>();
  m_tools[13] = std::make_unique<CfckToolMarkerProperties>();
  m_tools[15] = std::make_unique<CfckToolWorldSpaceProperties>();
  m_tools[16] = std::make_unique<CfckToolRefDistanceProperties>();
  m_tools[17] = std::make_unique<CfckToolSnapProperties>();
  m_tools[18] = std::make_unique<CfckToolIntegrationProperties>();
  m_tools[19] = std::make_unique<CfckToolNavigationProperties>();
  m_tools[20] = std::make_unique<CfckToolMonoCalibrationProperties>();
  m_tools[21] = std::make_unique<CfckToolMaterialCaptureProperties>();
}

CfckFacetorKernel::~CfckFacetorKernel() = default;

CdnString CfckFacetorKernel::DefaultMovieFolder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  // The platform may name no movies folder; the home folder stands in for it.
  if (folder.isEmpty()) folder = QDir::homePath();
  return CdnString(folder);
}

// A link may be null: the methods here test it before they use it, and then skip the step or
// report failure.
void CfckFacetorKernel::SetLinks(CdnKernel* main, CshotKernel* shots, CsgKernel* scene, CdnProgressKernel* progress) {
  m_main = main;
  m_progress = progress;
  m_shots = shots;
  m_scene = scene;
}

void CfckFacetorKernel::RegisterIds() {
  RegisterItemRanges(kItemBlock, kItemBlockEnd, kDataItemsBefore, kDataItemsAfter, kCommandItemsBefore,
                     kCommandItemsAfter);
}

CfckToolProperties* CfckFacetorKernel::GetToolProperties(std::int32_t toolTypeId) const {
  // Null for 0, for a type out of range and for an empty slot, so callers have to check the
  // result.
  return toolTypeId > 0 && toolTypeId < kToolRecordCount ? m_tools[toolTypeId].get() : nullptr;
}

void CfckFacetorKernel::RefreshItems(std::initializer_list<std::int32_t> ids) {
  for (std::int32_t id : ids)
    Refresh(id, kRefreshEverything);
}

void CfckFacetorKernel::RefreshToolItems(std::int32_t toolTypeId) {
  // The numbers are the tool type ids of m_tools. A type without a case has nothing to refresh.
  switch (toolTypeId) {
    case 1: RefreshItems({kItemUserPlaneFlag, kItemToolChoice, kItemToolAlternative}); break;
    case 2: RefreshItems({kItemUserPlaneFlag, kItemToolChoice, kItemToolAlternative, kItemPlaneKind}); break;
    case 4: RefreshItems({kItemSubdivisionCount, kItemPlaneKind, kItemUserPlaneFlag}); break;
    case 5:
      RefreshItems({kItemPlacementChoice, kItemPlacementFlag1, kItemPlacementFlag2, kItemPlacementX, kItemPlacementY,
                    kItemPlacementZ});
      break;
    case 6: RefreshItems({kItemExtrudeAmount1, kItemExtrudeAmount2}); break;
    case 12:
      RefreshItems({kItemRulerValue, kItemDisabledRulerOption, kItemRulerUnit, CsgKernel::kRulerUnitItem});
      break;
    case 15: RefreshItems({kCmdResetWorldSpaceEdit, kCmdApplyWorldSpaceEdit}); break;
    case 16:
      RefreshItems({CsgKernel::kReferenceDistanceItem, CsgKernel::kReferenceDistanceLabelItem,
                    CsgKernel::kScaleChangedItem, kCmdResetReferenceDistanceEdit, kCmdApplyReferenceDistanceEdit});
      break;
    case 18:
      RefreshItems({kItemIntegrationAxis, kItemIntegrationAxisNames, kItemIntegrationSize1, kItemIntegrationSize2,
                    kItemIntegrationFlag, kCmdToolUpdateValue2, kCmdToolUpdateValue1});
      break;
    default: break;
  }
}

void CfckFacetorKernel::PublishToolUpdate(bool flag) {
  // Listeners can tell three kinds apart: 1 for true, 2 for false, and 0 for the general change
  // that Notify sends.
  CfckUpdateToolNotifier notifier(flag ? 1 : 2);
  Publish(&notifier);
}

void CfckFacetorKernel::Notify() {
  CfckUpdateToolNotifier notifier(0);
  Publish(&notifier);
}

void CfckFacetorKernel::RefreshScene() { Refresh(kSceneRefreshItem, kRefreshEverything); }

// Load and Empty both run this, so that no mode of the old project carries over. The stage
// restarts at 1, not 0.
void CfckFacetorKernel::ResetModes() {
  m_modes.fill(0);
  m_imagePlaneFlag = false;
  m_stage = 1;
}

bool CfckFacetorKernel::Load(const CdnString& path) {
  ResetModes();
  // -1 stands for no shot. Without this reset the old id could pick an unrelated shot of the next
  // project.
  SetCalibrationShot(-1, 0);
  // The modes and the calibration shot are already reset when this fails.
  if (!m_main) return false;
  // The main kernel's own operations: the application kernel overrides
  // them and calls back here.
  m_main->CdnKernel::Empty();
  return m_main->CdnKernel::Load(path);
}

void CfckFacetorKernel::Empty() {
  // A new empty project: the texture files the project wrote into the
  // working folder go with it (the application kernel is the texture
  // kernel too).
  if (auto* textures = dynamic_cast<CdnTextureKernel*>(m_main)) textures->DeleteAllTextureFiles();
  ResetModes();
  SetCalibrationShot(-1, 0);
  if (m_main) m_main->CdnKernel::Empty();
}

bool CfckFacetorKernel::FirstSelectedIsMesh() const {
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  auto selection = db->GetSelection(4);
  // Only the first selected entity counts; an empty selection or another kind of entity answers
  // false. The placement items use this to decide whether they are enabled.
  return !selection.IsDone() && dynamic_cast<CsgMesh*>(db->GetEntity(selection.Current())) != nullptr;
}

void CfckFacetorKernel::UpdateCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  switch (id) {
    case kItemUnanswered:
    case kItemUnanswered2: record.SetUnanswered(true); return;
    case kItemDisabledSnapOption:
    case kItemDisabledPlaneOption:
    case kItemDisabledRulerOption:
    case kItemDisabledLineOption: record.SetEnabled(false); return;
    case kItemPlaneKindNames:
      // Entry 0 is the one name that changes, with the image plane flag. The numbers are the plane
      // kinds the tools store, so 4 is the user-defined plane QueryToolItem tests for.
      record.SetNamedString(0, CdnString(m_imagePlaneFlag ? u"Image" : u"None"));
      record.SetNamedString(1, CdnString(u"xOy"));
      record.SetNamedString(2, CdnString(u"xOz"));
      record.SetNamedString(3, CdnString(u"yOz"));
      record.SetNamedString(4, CdnString(u"User Defined"));
      return;
    case kItemIntegrationAxisNames:
      record.SetNamedString(1, CdnString(u"Ox"));
      record.SetNamedString(2, CdnString(u"Oy"));
      record.SetNamedString(3, CdnString(u"Oz"));
      return;
    case kItemCaptureSizeNames:
      // The size doubles as the choice value, so a stored capture size of 128 selects the entry
      // "128" directly.
      for (int size : {32, 64, 128, 256, 512})
        record.SetNamedString(size, CdnString(QString::number(size)));
      return;
    case kItemMoviePath: record.SetText(m_moviePath); return;
    default: break;
  }
  if (id < kFirstToolItem || id > kLastToolItem) return;
  // Calibration items are tried before the tool lookup because they find their shot and tool
  // themselves and don't depend on the record's extra value.
  if (QueryCalibrationItem(record)) return;
  // The extra value is the tool type id. With no such tool the control is greyed out rather than
  // left unanswered.
  CfckToolProperties* tool = GetToolProperties(record.GetExtra());
  if (!tool) {
    record.SetEnabled(false);
    return;
  }
  QueryToolItem(record, *tool);
}

void CfckFacetorKernel::QueryToolItem(CdnDataControl& record, CfckToolProperties& tool) {
  const std::int32_t p = record.GetParameter();
  // The cases only withdraw this; it is written to the record once, after the switch.
  bool enabled = true;
  switch (record.GetCommandId()) {
    case kItemSnapLocators: record.SetChecked(tool.GetSnapLocators()); break;
    case kItemSnapCentres: record.SetChecked(tool.GetSnapCentres()); break;
    case kItemSnapAngles: record.SetChecked(tool.GetSnapAngles()); break;
    case kItemSnapVertices: record.SetChecked(tool.GetSnapVertices()); break;
    case kItemSnapEdges: record.SetChecked(tool.GetSnapEdges()); break;
    case kItemSnapFaces: record.SetChecked(tool.GetSnapFaces()); break;
    case kItemSnapAxes: record.SetChecked(tool.GetSnapAxes()); break;
    case kItemSnapGrid: record.SetChecked(tool.GetSnapGrid()); break;
    case kItemSnapDistance: record.SetChecked(tool.GetSnapDistance()); break;
    case kItemSnapDistanceStep: record.SetDoubleValue(tool.GetValue()); break;
    case kItemToolChoice:
      // The three choices count only for plane kind 0. For another kind they show as off, though
      // the tool keeps its stored choice.
      if (tool.GetPlaneKind() != 0) {
        record.SetChecked(false);
        enabled = false;
      } else {
        record.SetChecked(p == 0 ? tool.GetChoice1() : p == 1 ? tool.GetChoice2() : tool.GetChoice3());
      }
      break;
    case kItemToolAlternative:
      enabled = tool.GetPlaneKind() == 0;
      // Parameters 1 and 2 name the alternatives, as in ApplyToolItem; anything but 1 reads the
      // second.
      record.SetChecked(p == 1 ? tool.GetAlternative1() : tool.GetAlternative2());
      break;
    case kItemLineOption1: record.SetChecked(tool.GetLineOption1()); break;
    case kItemLineOption2: record.SetChecked(tool.GetLineOption2()); break;
    case kItemLineOption3: record.SetChecked(tool.GetLineOption3()); break;
    case kItemUserPlaneFlag:
      // The flag belongs to the user-defined plane, kind 4. For other kinds it shows as off,
      // whatever the tool has stored.
      enabled = tool.GetPlaneKind() == 4;
      record.SetChecked(enabled && tool.GetUserPlaneFlag());
      break;
    case kItemPlaneKind: record.SetChoice(tool.GetPlaneKind()); break;
    case kItemSubdivisionCount: record.SetIntValue(tool.GetSubdivisionCount()); break;
    case kItemFaceOption:
      // The parameter and the option numbers are out of step: 0 is option 2, 1 is option 3 and 2
      // is option 1. ApplyToolItem uses the same mapping, and the two must change together.
      record.SetChecked(p == 0 ? tool.GetFaceOption2() : p == 1 ? tool.GetFaceOption3() : tool.GetFaceOption1());
      break;
    case kItemExtrudeAmount1: record.SetDoubleValue(tool.GetExtrudeAmount1()); break;
    case kItemExtrudeAmount2: record.SetDoubleValue(tool.GetExtrudeAmount2()); break;
    case kItemBevelAmount1: record.SetDoubleValue(tool.GetBevelAmount1()); break;
    // This amount is shown as a whole number, with any fraction cut off.
    case kItemBevelAmount2: record.SetIntValue(static_cast<std::int32_t>(tool.GetBevelAmount2())); break;
    case kItemSplitFlag1: record.SetChecked(tool.GetSplitFlag1()); break;
    case kItemSplitFlag2: record.SetChecked(tool.GetSplitFlag2()); break;
    case kItemPlacementChoice:
      record.SetChecked(tool.GetPlacementChoice() == p);
      enabled = FirstSelectedIsMesh();
      break;
    case kItemPlacementFlag1:
      if (tool.GetPlacementFlag2()) {
        record.SetChecked(true);
        enabled = FirstSelectedIsMesh();
      } else {
        enabled = false;
      }
      break;
    case kItemPlacementFlag2:
      record.SetChecked(tool.GetPlacementFlag2());
      enabled = FirstSelectedIsMesh();
      break;
    case kItemPlacementX:
    case kItemPlacementY:
    case kItemPlacementZ: {
      CfckPoint3 position;
      // The three coordinates share one case: the whole position is read and the id picks the
      // axis.
      tool.GetPosition(position);
      const std::int32_t id = record.GetCommandId();
      record.SetDoubleValue(id == kItemPlacementX ? position.x : id == kItemPlacementY ? position.y : position.z);
      enabled = FirstSelectedIsMesh();
      break;
    }
    case kItemNeighbourhoodCount: record.SetIntValue(tool.GetNeighbourhoodCount()); break;
    case kItemPinOption: record.SetChecked(p == 0 ? tool.GetPinOption1() : tool.GetPinOption2()); break;
    case kItemAlwaysChecked: record.SetChecked(true); break;
    case kItemLineMatching: record.SetChecked(tool.IsLineMatchingOn()); break;
    case kItemRulerValue:
    case kItemRulerUnit:
      // The texts depend on the preferences. Without them none is set, but the field still becomes
      // read-only.
      if (const CdnPreferences* preferences = GetPreferences())
        record.SetText(record.GetCommandId() == kItemRulerValue ? tool.GetValueText(*preferences)
                                                                : tool.GetUnitText(*preferences));
      record.SetReadOnly(true);
      break;
    case kItemLineCount1: record.SetIntValue(tool.GetCount1()); break;
    case kItemLineCount2: record.SetIntValue(tool.GetCount2()); break;
    case kItemIntegrationAxis: record.SetChoice(tool.GetIntegrationAxis()); break;
    case kItemIntegrationSize1: record.SetDoubleValue(tool.GetSize1()); break;
    case kItemIntegrationSize2: record.SetDoubleValue(tool.GetSize2()); break;
    case kItemIntegrationFlag: record.SetChecked(tool.GetIntegrationFlag()); break;
    case kItemIntegrationColour: {
      CfckColour3 colour;
      tool.GetColour(colour);
      // Blue comes first and red last in this initialiser, while ApplyToolItem reads the colour
      // back by field name.
      record.SetColour(CdnDataColour{colour.b, colour.g, colour.r});
      break;
    }
    case kItemCaptureFlag:
      // Only the material capture tool has this field; for another tool the record is merely
      // enabled.
      if (auto* capture = dynamic_cast<CfckToolMaterialCaptureProperties*>(&tool))
        record.SetChecked(capture->captureFlag);
      break;
    case kItemCaptureSize:
      if (auto* capture = dynamic_cast<CfckToolMaterialCaptureProperties*>(&tool))
        record.SetChoice(capture->captureSize);
      break;
    default: break;
  }
  record.SetEnabled(enabled);
}

void CfckFacetorKernel::ExecuteCommand(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  if (id == kItemMoviePath) {
    CdnString path = record.GetText();
    // A bare name such as "Turn.mov" lands in the default movie folder, while an absolute path is
    // kept as typed.
    if (!QDir::isAbsolutePath(path.ToQString())) path = JoinPath(DefaultMovieFolder(), path);
    m_moviePath = path;
    return;
  }
  if (id < kFirstToolItem || id > kLastToolItem) return;
  // Same order as in UpdateCommand, so that an item is written by the branch that also answers it.
  if (ApplyCalibrationItem(record)) return;
  if (CfckToolProperties* tool = GetToolProperties(record.GetExtra())) ApplyToolItem(record, *tool);
}

void CfckFacetorKernel::ApplyToolItem(CdnDataControl& record, CfckToolProperties& tool) {
  // Each case stores the value first and then announces it as far as needed: RefreshItems for
  // controls that depend on it, Notify for the tool's listeners, RefreshScene for the view. The
  // parameter tells apart buttons that share one id.
  const std::int32_t p = record.GetParameter();
  const bool checked = record.IsChecked();
  switch (record.GetCommandId()) {
    case kItemSnapLocators:
      RefreshScene();
      tool.SetSnapLocators(checked);
      break;
    case kItemSnapCentres: tool.SetSnapCentres(checked); break;
    case kItemSnapAngles: tool.SetSnapAngles(checked); break;
    case kItemSnapVertices: tool.SetSnapVertices(checked); break;
    case kItemSnapEdges: tool.SetSnapEdges(checked); break;
    case kItemSnapFaces: tool.SetSnapFaces(checked); break;
    case kItemSnapAxes: tool.SetSnapAxes(checked); break;
    case kItemSnapGrid: tool.SetSnapGrid(checked); break;
    case kItemSnapDistance: tool.SetSnapDistance(checked); break;
    case kItemSnapDistanceStep: tool.SetValue(record.GetDoubleValue()); break;
    case kItemToolChoice:
      if (p < 0 || p > 2) break;
      // Switching one choice on clears the other two. Switching one off touches that one alone, so
      // all three can be off.
      if (checked) {
        tool.SetChoice1(p == 0);
        tool.SetChoice2(p == 1);
        tool.SetChoice3(p == 2);
      } else {
        (tool.*(p == 0   ? &CfckToolProperties::SetChoice1
                : p == 1 ? &CfckToolProperties::SetChoice2
                         : &CfckToolProperties::SetChoice3))(false);
      }
      RefreshScene();
      break;
    case kItemToolAlternative:
      // The two alternatives exclude each other and the checked state isn't looked at, so picking
      // the active one again leaves it on. Other parameters change nothing in the tool.
      if (p == 1 || p == 2) {
        tool.SetAlternative1(p == 1);
        tool.SetAlternative2(p == 2);
      }
      RefreshScene();
      break;
    case kItemLineOption1:
      tool.SetLineOption1(checked);
      Notify();
      break;
    case kItemLineOption2: tool.SetLineOption2(checked); break;
    case kItemLineOption3: tool.SetLineOption3(checked); break;
    case kItemUserPlaneFlag:
      tool.SetUserPlaneFlag(checked);
      Notify();
      RefreshScene();
      break;
    case kItemPlaneKind:
      tool.SetPlaneKind(record.GetIntValue());
      // QueryToolItem derives the state of these items from the plane kind, so they are out of
      // date as soon as it changes.
      RefreshItems({kItemUserPlaneFlag, kItemToolChoice, kItemToolAlternative});
      Notify();
      break;
    case kItemSubdivisionCount:
      tool.SetSubdivisionCount(record.GetIntValue());
      Notify();
      RefreshScene();
      break;
    case kItemFaceOption:
      // The parameter alone decides: exactly one of the options is on for 0, 1 or 2, whether or
      // not the record is checked.
      tool.SetFaceOption2(p == 0);
      tool.SetFaceOption3(p == 1);
      tool.SetFaceOption1(p == 2);
      break;
    case kItemExtrudeAmount1:
      tool.SetExtrudeAmount1(record.GetDoubleValue());
      RefreshItems({kItemExtrudeAmount1});
      Notify();
      RefreshScene();
      break;
    case kItemExtrudeAmount2: {
      double value = record.GetDoubleValue();
      // A negative entry asks for the reference distance of the current world space, cut to a
      // whole number and divided by 1000: 2500 gives 2.5. Without a world space the negative value
      // itself is stored.
      if (value < 0) {
        const auto* space = m_scene ? dynamic_cast<const CsgWorldSpace*>(m_scene->GetCurrentWorldSpace()) : nullptr;
        value = space ? static_cast<double>(static_cast<std::int64_t>(space->GetReferenceDistance())) / 1000.0 : value;
      }
      tool.SetExtrudeAmount2(value);
      RefreshItems({kItemExtrudeAmount2});
      Notify();
      RefreshScene();
      break;
    }
    case kItemBevelAmount1:
      tool.SetBevelAmount1(record.GetDoubleValue());
      RefreshItems({kItemBevelAmount1});
      Notify();
      RefreshScene();
      break;
    case kItemBevelAmount2:
      tool.SetBevelAmount2(record.GetIntValue());
      RefreshItems({kItemBevelAmount2});
      Notify();
      RefreshScene();
      break;
    case kItemSplitFlag1: tool.SetSplitFlag1(checked); break;
    case kItemSplitFlag2: tool.SetSplitFlag2(checked); break;
    case kItemPlacementChoice:
    case kItemPlacementFlag1:
    case kItemPlacementFlag2:
      // The three items are refreshed as one set because a change to one can alter what the others
      // show. Flag 1 can only be switched on here; its checked state is not passed on.
      if (record.GetCommandId() == kItemPlacementChoice)
        tool.SetPlacementChoice(p);
      else if (record.GetCommandId() == kItemPlacementFlag1)
        tool.SetPlacementFlag1True();
      else
        tool.SetPlacementFlag2(checked);
      RefreshItems({kItemPlacementChoice, kItemPlacementFlag1, kItemPlacementFlag2, kItemPlacementX, kItemPlacementY,
                    kItemPlacementZ});
      Notify();
      RefreshScene();
      break;
    case kItemPlacementX:
    case kItemPlacementY:
    case kItemPlacementZ: {
      CfckPoint3 position;
      tool.GetPosition(position);
      // The old position must be saved before a coordinate changes, otherwise the previous
      // position would already hold the new value. All three axes are saved although one changes.
      tool.SetPreviousPosition(position);
      const double value = record.GetDoubleValue();
      if (record.GetCommandId() == kItemPlacementX)
        tool.SetPositionX(value);
      else if (record.GetCommandId() == kItemPlacementY)
        tool.SetPositionY(value);
      else
        tool.SetPositionZ(value);
      Notify();
      RefreshScene();
      break;
    }
    case kItemNeighbourhoodCount:
      tool.SetNeighbourhoodCount(record.GetIntValue());
      Notify();
      break;
    case kItemPinOption:
      (tool.*(p == 0 ? &CfckToolProperties::SetPinOption1 : &CfckToolProperties::SetPinOption2))(checked);
      RefreshScene();
      break;
    case kItemLineMatching:
      tool.SetLineMatchingOn(checked);
      RefreshScene();
      break;
    case kItemLineCount1:
      tool.SetCount1(record.GetIntValue());
      Notify();
      break;
    case kItemLineCount2:
      tool.SetCount2(record.GetIntValue());
      Notify();
      break;
    case kItemIntegrationAxis:
      tool.SetIntegrationAxis(record.GetIntValue());
      Notify();
      break;
    case kItemIntegrationSize1:
      tool.SetSize1(record.GetDoubleValue());
      Notify();
      break;
    case kItemIntegrationSize2:
      tool.SetSize2(record.GetDoubleValue());
      Notify();
      break;
    case kItemIntegrationFlag:
      tool.SetIntegrationFlag(checked);
      Notify();
      break;
    case kItemIntegrationColour: {
      const CdnDataColour& c = record.GetColour();
      tool.SetColour(CfckColour3{c.red, c.green, c.blue});
      Notify();
      break;
    }
    case kItemCaptureSize:
      // For a tool of another type the size is dropped and nobody is notified.
      if (auto* capture = dynamic_cast<CfckToolMaterialCaptureProperties*>(&tool)) {
        capture->captureSize = record.GetIntValue();
        Notify();
      }
      break;
    default: break;
  }
}

void CfckFacetorKernel::UpdateConditional(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  // The slots of m_modes match those ExecuteConditional writes. A case that breaks ends up enabled
  // below; one that returns leaves the record's enabled state alone.
  switch (id) {
    case kCmdSelectionFilter: record.SetChoice(m_modes[1]); break;
    case kCmdToolChoice: record.SetChoice(m_modes[2]); break;
    case kCmdSceneMode: record.SetIntValue(m_modes[6]); break;
    case kCmdCalibrationToolChoice:
    case kCmdCalibrationToolChoice2: record.SetChoice(m_modes[3]); break;
    case kCmdModeChoice4: record.SetChoice(m_modes[4]); break;
    case kCmdModeChoice5: record.SetChoice(m_modes[5]); break;
    case kCmdGoToCameraBookmark:
    case kCmdStoreCameraBookmark:
    case kCmdStoreSelectionSet:
    case kCmdRestoreSelectionSet: return;  // stays disabled
    default:
      // Other commands between the first and last id of this block are enabled without a value;
      // ids outside belong elsewhere and stay untouched.
      if (id < kCmdSelectionFilter || id > kCmdApplyReferenceDistanceEdit) return;
      break;
  }
  record.SetEnabled(true);
}

void CfckFacetorKernel::ExecuteConditional(CdnDataControl& record) {
  // The parameter is stored as it comes, with no range check, so the sender is responsible for a
  // valid mode.
  const std::int32_t p = record.GetParameter();
  switch (record.GetCommandId()) {
    case kCmdSelectionFilter: m_modes[1] = p; break;
    case kCmdToolChoice: m_modes[2] = p; break;
    case kCmdSceneMode:
      m_modes[6] = p;
      RefreshScene();
      break;
    case kCmdCalibrationToolChoice:
    // Two command ids share slot 3, so a choice made through one also shows in the other.
    case kCmdCalibrationToolChoice2: m_modes[3] = p; break;
    case kCmdModeChoice4: m_modes[4] = p; break;
    case kCmdModeChoice5: m_modes[5] = p; break;
    case kCmdToolUpdateValue2: PublishToolUpdate(false); break;
    case kCmdToolUpdateValue1: PublishToolUpdate(true); break;
    case kCmdResetWorldSpaceEdit:
    case kCmdResetReferenceDistanceEdit:
    case kCmdApplyWorldSpaceEdit:
    case kCmdApplyReferenceDistanceEdit: {
      const std::int32_t id = record.GetCommandId();
      // The hook is optional: without it the command is reported and does nothing else. World
      // space and reference distance lead to the same two calls, so the hook can't tell from the
      // call which one was meant.
      if (!m_referenceEdit)
        CdnReportMissingHook(CfckFacetorKernel::kReferenceEditHook, kReferenceEditInstaller);
      else if (id == kCmdResetWorldSpaceEdit || id == kCmdResetReferenceDistanceEdit)
        m_referenceEdit->ResetReferenceEdit();
      else
        m_referenceEdit->ApplyReferenceEdit();
      break;
    }
    default: break;
  }
}

// ------------------------------------------------ single-photo calibration

void CfckFacetorKernel::SetCalibrationShot(std::int32_t shotId, std::int32_t state) {
  // State 1 means calibrated; QueryCalibrationItem hides the values in any other state.
  m_calibrationShotId = shotId;
  m_calibrationState = state;
}

CdnShot* CfckFacetorKernel::GetCalibrationShot() const {
  CdnDatabase* db = GetDatabase();
  // Also null when the id no longer names a shot the database can find, so callers check the
  // result and not the id.
  return db && m_calibrationShotId != -1 ? db->GetShot(m_calibrationShotId) : nullptr;
}

CsgCamera* CfckFacetorKernel::FindShotCamera(std::int32_t shotId) const {
  CdnDatabase* db = GetDatabase();
  return db ? FindCameraOfShot(shotId, *db) : nullptr;
}

bool CfckFacetorKernel::QueryCalibrationItem(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  // The result says whose item it is, not whether a value was found: false passes the record on to
  // the tool items, true ends the search even if nothing was filled in.
  if (id < kItemCalibrationFocal35mm || id > kItemCalibrationDone) return false;
  CdnShot* shot = GetCalibrationShot();
  // With no shot under calibration the controls stay enabled but get no value.
  if (!shot || !GetToolProperties(20)) {
    record.SetEnabled(true);
    return true;
  }
  const bool calibrated = m_calibrationState == 1;
  if (id == kItemCalibrationDone) {
    record.SetVisible(calibrated);
    if (calibrated) {
      record.SetEnabled(true);
      record.SetUnanswered(false);
      // When the calibration is done the two value items have to be asked again. Their own
      // branches refresh nothing, so this can't go round in circles.
      RefreshItems({kItemCalibrationFocal35mm, kItemCalibrationDistortion});
    }
    return true;
  }
  CdnCamParam camera;
  // Without a camera at the current frame the item counts as handled and the record keeps its
  // state.
  if (!shot->GetCamera().GetCamParam(camera, GetDatabase()->GetCurrentFrame())) return true;
  if (!calibrated) {
    record.SetVisible(false);
    return true;
  }
  if (id == kItemCalibrationFocal35mm) {
    // Converts the focal length from pixels to its equivalent on film 24 mm high: 3500 pixels at
    // an image height of 2400 give 35. ApplyCalibrationItem holds the inverse.
    record.SetDoubleValue(camera.focal * 24.0 / shot->GetHeight());
    record.SetVisible(true);
    const CsgCamera* node = FindShotCamera(shot->GetId());
    // The focal length can be edited only when the shot has a camera node and that node is
    // calibrated.
    record.SetEnabled(node && node->IsCalibrated());
  } else {
    record.SetDoubleValue(camera.k[0]);
    record.SetVisible(true);
    record.SetEnabled(true);
  }
  return true;
}

bool CfckFacetorKernel::ApplyCalibrationItem(CdnDataControl& record) {
  const std::int32_t id = record.GetCommandId();
  if (id < kItemCalibrationFocal35mm || id > kItemCalibrationDone) return false;
  CdnShot* shot = GetCalibrationShot();
  auto* tool = dynamic_cast<CfckToolMonoCalibrationProperties*>(GetToolProperties(20));
  // The item is used up even though nothing can be changed; returning false would send it on to
  // the tool items.
  if (!shot || !tool || id == kItemCalibrationDone) return true;
  const double value = record.GetDoubleValue();
  const std::int32_t frame = GetDatabase()->GetCurrentFrame();
  CdnCamParam camera;
  const bool hasCamera = shot->GetCamera().GetCamParam(camera, frame);
  if (id == kItemCalibrationFocal35mm) {
    // Values up to 9 are ignored without a message: nothing is stored and nobody is notified.
    if (value <= 9.0) return true;
    // The tool keeps the typed value even when there is no camera to change.
    tool->reals[1] = value;
    if (m_shots && hasCamera) {
      // The group makes the camera change one step for undo.
      BeginActionGroup(CdnString());
      // Back from millimetres to pixels: 2400 * 35 / 24 = 3500.
      camera.focal = shot->GetHeight() * value / 24.0;
      m_shots->ChangeCamera(shot->GetId(), frame, camera);
      RefreshItems({kCameraFocalItem, kCameraFocal35mmItem});
      EndActionGroup();
    }
  } else {
    if (m_shots && hasCamera) {
      BeginActionGroup(CdnString());
      camera.k[0] = value;
      // The single number typed is to be the whole distortion, so the other two terms are cleared.
      camera.k[1] = camera.k[2] = 0.0;
      m_shots->ChangeCamera(shot->GetId(), frame, camera);
      RefreshItems({kCameraDistortionItem});
      EndActionGroup();
    }
  }
  // Sent even if no camera was changed, since the tool may already hold a new value.
  CfckUpdateToolNotifier updated(0);
  Publish(&updated);
  return true;
}

// ------------------------------------------------------------- panoramas

std::int32_t CfckFacetorKernel::AddPanoramaShot(std::int32_t type, const CdnString& path, const CdnString& faceName,
                                                std::int32_t deviceId) {
  // Nothing has been opened yet, so this exit needs no clean-up. Later failures go through refuse.
  CdnDatabase* db = GetDatabase();
  if (!db || !m_shots) return -1;
  // One undo step; the macro inside it is what a refusal takes back.
  BeginActionGroup(CdnString());
  BeginMacro();
  auto* cubic = new CdnCubicShot;
  if (m_main) m_main->InitNewShot(cubic);
  // Closes what is open in the right order: the macro is cancelled before the group ends. Only a
  // shot that never got into the database is deleted here; an added one is dealt with by
  // cancelling the macro. It returns -1, so a caller can return its result directly.
  auto refuse = [&](const CdnString& text, bool added) {
    CdnMessagePromptNotifier prompt(text);
    Publish(&prompt);
    CancelMacro();  // takes an added shot back out of the database
    EndActionGroup();
    if (!added) delete cubic;
    return -1;
  };
  const bool opened = cubic->SetImageFile(path, type) && cubic->InitCameras(kCameraTypeRectilinearP234Inverse);
  const std::int32_t width = opened ? cubic->GetWidth() : -1;
  const std::int32_t height = opened ? cubic->GetHeight() : -1;
  // The image is asked for only when the size is valid; a failed open, a bad size and a null image
  // all end in the same message.
  CdnImage* image = width > 0 && height > 0 ? cubic->GetImage(-1) : nullptr;
  if (!image) {
    CdnString text;
    text.Format(CdnMessageServer::Instance().GetMessage(kMsgImageLoadFailed), GetFileNameAndExtension(path));
    return refuse(text, false);
  }
  // 32 bits per channel is taken as the mark of an HDR image.
  if (image->GetBitsPerChannel() == 32) return refuse(CdnString(u"HDR images are not supported"), false);

  CdnCamParam camera;
  cubic->GetCamera().GetCamParam(camera, kFirstElementId);
  bool focalSet = true;
  // The focal length is in pixels. Type 1 is a 35 mm lens on film 24 mm high: height 2400 gives
  // 3500. Types 2 and 6 use half the width, which is a 90-degree view: 1024 gives 512. Type 3
  // takes an eighth, so 4096 gives the same 512. Type 4 spreads a full turn over the longer side:
  // 6283 pixels give about 1000. Other types keep the camera they have.
  switch (type) {
    case 1: camera.focal = height * 35.0 / 24.0; break;
    case 2:
    case 6: camera.focal = width / 2.0; break;
    case 3: camera.focal = width / 8.0; break;
    case 4: camera.focal = std::max(width, height) / (2.0 * std::numbers::pi); break;
    default: focalSet = false;
  }
  if (focalSet) cubic->GetCamera().SetCamParam(camera, kFirstElementId);

  CdnString name = type == 6 ? faceName : GetFileTitle(path);
  // Both placeholders are nine characters long, which is the 9 cut off below: "Hall_[frblud]" has
  // 13 characters and leaves "Hall". The cut expects the placeholder at the end of the title.
  if (type != 6 && (name.Find(CdnString(u" [123456]")) >= 0 || name.Find(CdnString(u"_[frblud]")) >= 0))
    name = name.Left(name.GetLength() - 9);
  cubic->SetName(name);

  const std::int32_t shotId = m_shots->AddShot(cubic);
  // The two failures differ in ownership: with id -1 the shot never got in and refuse deletes it,
  // while a failed BuildFaces leaves a shot that has already been added.
  if (shotId == -1 || !cubic->BuildFaces())
    return refuse(CdnString(u"Memory error: cannot construct cubical shots!"), shotId != -1);
  // -1 asks for a new device. A caller that passes an existing id shares that device, and its
  // settings and image size are left alone.
  if (deviceId == -1) {
    auto* device = new CdnCameraDevice;
    device->SetName(CdnString(u"Panorama Device"));
    device->SetLensType(kCameraTypeSpherical);
    device->SetFilmBack(2, 32.0, 32.0);
    device->SetFieldOfView(0, 90.0);
    device->SetPrincipalPoint(0, 0.0, 0.0);
    deviceId = m_shots->AddCameraDevice(device);
    // The device is looked up again by its new id, so a failed add simply skips the size.
    if (CdnCameraDevice* added = db->GetCameraDevice(deviceId)) added->SetImageSize(width, height);
  }
  // Each of the six faces gets its own focal length before it is added; they go in after the
  // panorama and inside the same macro, so one undo takes them all out.
  for (int i = 0; i < 6; ++i) {
    CdnShot* face = cubic->GetFace(i);
    CdnCamParam faceCamera;
    face->GetCamera().GetCamParam(faceCamera, kFirstElementId);
    // Half the width over a focal length of half the width is tan 45°, hence 90 degrees in all: a
    // face 1024 wide gets 512.
    faceCamera.focal = face->GetWidth() / 2.0;  // a 90-degree face
    face->GetCamera().SetCamParam(faceCamera, kFirstElementId);
    // Written with the panorama (its markers by face), never as shots of their own.
    face->SetEnabled(false);
    m_shots->AddShot(face);
  }
  // Has to wait until here because the device may only just have been made.
  cubic->GetCamera().SetCameraDeviceId(deviceId);
  // The macro was opened inside the group and must be closed before it.
  EndMacro();
  EndActionGroup();
  return shotId;
}

void CfckFacetorKernel::RemoveShotInGroup(std::int32_t shotId) {
  BeginActionGroup(CdnString(u" "));
  // The camera node goes first, because it is found through the shot's id while the shot still
  // exists. Without a database or scene kernel only the shot is deleted.
  if (CdnDatabase* db = GetDatabase(); db && m_scene)
    if (CsgCamera* camera = FindCameraOfShot(shotId, *db)) m_scene->DeleteObject(camera->GetId());
  if (m_shots) m_shots->DeleteShot(shotId);
  EndActionGroup();
}

void CfckFacetorKernel::RemoveShots(const std::vector<std::int32_t>& shotIds) {
  // The group opened for each shot nests in this one, so a single undo brings all the shots back.
  BeginActionGroup(CdnString(u"Remove Shots"));
  for (std::int32_t id : shotIds)
    RemoveShotInGroup(id);
  EndActionGroup();
}

void CfckFacetorKernel::RemoveShot(std::int32_t shotId) { RemoveShotInGroup(shotId); }

// True means the caller may go on and write to the path. The flag goes in and out: once the user
// has agreed it stays true, and a later call with the same flag doesn't put the first question
// again.
bool CfckFacetorKernel::PrepareOutputFile(const CdnString& path, bool& confirmed) {
  const QString file = path.ToQString();
  auto ask = [&] {
    CdnPromptOverwriteFileNotifier question(path);
    Publish(&question);
    return question.answer;
  };
  // Returns false after the message, so it can close an "or" whose left side is the attempt
  // itself.
  auto cannotOverwrite = [&] {
    CdnMessagePromptNotifier message(CdnString(u"Cannot overwrite file :") + path, 1);
    Publish(&message);
    return false;
  };
  // The name is reached folder by folder (never through another user's
  // link) and looked at, not opened: opening a link would create the file a
  // dangling link names, anywhere its maker chose. The name is what gets
  // replaced.
  CdnNameWalk walk;
  // A walk that ends without naming a refused entry counts as nothing to replace and returns true;
  // a refused entry is reported and returns false.
  if (!walk.Walk(QFile::encodeName(file).toStdString()) || walk.Name().empty())
    return walk.Refused().empty() || cannotOverwrite();
  struct stat info {};
  const bool exists = walk.Stat(info);
  if (exists && !confirmed) {
    // A no ends the call with the flag and the file unchanged.
    if (!ask()) return false;
    confirmed = true;
  }
  if (!exists) return true;
  // The link itself is removed and its target stays as it is.
  if (S_ISLNK(info.st_mode)) return walk.RemoveEntry(walk.Name()) || cannotOverwrite();
  // A file that may be written (opened without following a link put there
  // since) goes; anything else is refused or asked about again.
  const int fd = S_ISREG(info.st_mode) ? walk.Open(O_WRONLY) : -1;
  if (fd >= 0) {
    ::close(fd);
    // The descriptor has done its work. The old entry is removed, so what the caller writes next
    // is a new file.
    return walk.RemoveEntry(walk.Name()) || cannotOverwrite();
  }
  // Reached when nothing could be opened. An entry that isn't writable is reported; for the rest
  // the user decides, and a yes returns true with the entry still in place.
  if (!QFileInfo(file).isWritable()) return cannotOverwrite();
  return ask();
}

// Without a progress kernel there is nothing to cancel with, so the work goes on.
bool CfckFacetorKernel::ShouldContinue() { return !m_progress || m_progress->ShouldContinue(); }

namespace {

// Adds a camera device that then becomes the only selected one, as one
// action: undo takes the device out and gives the camera-device selection
// and the current selection kind back as they were; redo selects it again.
class CfckAddSelectedDeviceAction : public CshotAddCameraDeviceAction {
public:
  using CshotAddCameraDeviceAction::CshotAddCameraDeviceAction;
  void Execute() override {
    // Must come before the device is added and selected, otherwise Undo would restore the state
    // that this action made.
    RememberSelection();
    CshotAddCameraDeviceAction::Execute();
    SelectDevice();
  }
  void Undo() override {
    CshotAddCameraDeviceAction::Undo();
    CdnDatabase* db = Database();
    // m_owns set after the base Undo shows that the device is back with the action. If it isn't,
    // the device was not taken out and the selection is left alone.
    if (!db || !m_owns) return;
    db->ClearSelection(KindCameraDevice);
    // The list runs from the newest to the oldest, so it is replayed backwards: 5 selected before
    // 8 is stored as 8, 5 and added again as 5, 8.
    for (auto id = m_before.rbegin(); id != m_before.rend(); ++id)
      db->AddToSelection(*id);
    // Set last, so that selecting the devices again can't leave another kind current.
    db->SetCurrentSelectionKind(m_kindBefore);
  }
  void Redo() override {
    // The selection may have changed since the undo, so it is recorded afresh for the next one.
    RememberSelection();
    CshotAddCameraDeviceAction::Redo();
    SelectDevice();
  }

private:
  CdnDatabase* Database() const {
    // The kernel can be null; the callers then leave the selection alone.
    CshotKernel* kernel = GetKernel();
    return kernel ? kernel->GetDatabase() : nullptr;
  }
  void RememberSelection() {
    m_before.clear();
    CdnDatabase* db = Database();
    if (!db) return;
    m_kindBefore = db->GetCurrentSelectionKind();
    for (auto it = db->GetSelection(KindCameraDevice); !it.IsDone(); it.Next())
      m_before.push_back(it.Current());
  }
  void SelectDevice() {
    CdnDatabase* db = Database();
    // Selects only a device that really went in: the action must have given it away and it must
    // have an id.
    if (db && !m_owns && m_elementId != -1) db->SelectOnly(m_elementId);
  }

  std::vector<std::int32_t> m_before;  // most recently selected first
  std::int32_t m_kindBefore = 0;
};

}  // namespace

std::int32_t CfckFacetorKernel::AddCameraDevice(const CdnString& name, double fieldOfView) {
  if (!m_shots) return -1;
  auto* device = new CdnCameraDevice;
  device->SetName(name);
  device->SetFilmBack(2, 36.0, 24.0);
  device->SetFieldOfView(1, fieldOfView);
  device->SetPrincipalPoint(0, 0.0, 0.0);
  // Checked before the action is made, because from then on the device belongs to it; here it can
  // still be deleted directly.
  if (!GetOwningKernel() || !GetDatabase()) {
    delete device;
    return -1;
  }
  // The selection is part of the undoable step.
  DoAction(new CfckAddSelectedDeviceAction(device));
  // An id that is still unset shows that the action did not get the device in; it is reported as
  // -1 like the other failures.
  return device->GetId() == kUnsetElementId ? -1 : device->GetId();
}

// Adds one photo as a single-frame shot, with its camera device and scene camera, and returns the
// shot id or -1. The device id goes in and out: -1 has a device made, and the caller gets its id
// back for the next photo. The unnamed parameter is not used.
std::int32_t CfckFacetorKernel::AddShotFromFile(const CdnString& path, std::int32_t, CsgDrawContext* context,
                                                std::int32_t& deviceId, const CdnString& deviceName,
                                                double fieldOfView) {
  CdnDatabase* db = GetDatabase();
  if (!db || !m_shots) return -1;
  // Holds all that follows, so a failure can take the device and the shot back together.
  BeginMacro();
  auto* shot = new CdnShot;
  shot->SetName(GetFileNameAndExtension(path));
  if (m_main) m_main->InitNewShot(shot);
  const bool opened = shot->SetImageFile(path, ShotPlane) && shot->SetFrameRange(0, 0, 1);
  const std::int32_t width = opened ? shot->GetWidth() : -1;
  const std::int32_t height = opened ? shot->GetHeight() : -1;
  // A failed open sets both sizes to -1, so one test covers it along with an image of no size.
  if (width <= 0 || height <= 0) {
    CdnString text;
    text.Format(CdnMessageServer::Instance().GetMessage(kMsgImageLoadFailed), GetFileNameAndExtension(path));
    CdnMessagePromptNotifier prompt(text);
    Publish(&prompt);
    // The shot has not been added yet, so cancelling doesn't reach it and it is deleted by hand.
    CancelMacro();
    delete shot;
    return -1;
  }
  if (deviceId == -1) deviceId = AddCameraDevice(deviceName, fieldOfView);
  // A device that was passed in also takes on the size of this photo.
  if (CdnCameraDevice* device = db->GetCameraDevice(deviceId)) device->SetImageSize(width, height);
  CdnCamParam camera;
  // Half the width over the tangent of half the angle; dividing by 360 instead of 180 does the
  // halving. At 90 degrees a width of 4000 gives 2000. The width is halved as an integer, so 4001
  // gives 2000 as well.
  camera.focal = (width / 2) / std::tan(fieldOfView * std::numbers::pi / 360.0);
  camera.aspect = 1.0;
  // The principal point is put in the middle of the image.
  camera.principalX = width * 0.5;
  camera.principalY = height * 0.5;
  camera.width = width;
  camera.height = height;
  shot->GetCamera().SetCameraDeviceId(deviceId);
  shot->GetCamera().SetFrameParam(0, camera);
  // Last chance to stop before the shot is handed over: here it must still be deleted.
  if (!ShouldContinue()) {
    CancelMacro();
    delete shot;
    return -1;
  }
  const std::int32_t shotId = m_shots->AddShot(shot);
  // After the add, cancelling the macro takes the shot out again; deleting it here as well would
  // free it twice.
  if (!ShouldContinue()) {
    CancelMacro();
    return -1;
  }
  if (m_scene) {
    auto* node = new CsgCamera;
    node->SetName(GetFileTitle(path));
    CsgShotCamEditor editor(node);
    // The shot is fetched from the database by its new id. A draw context decides which of the two
    // ways of attaching it is used, so callers without one can still import.
    if (context)
      editor.SetShot(context, *db->GetShot(shotId));
    else
      editor.BindShot(*db->GetShot(shotId));
    m_scene->AddObject(node, false, false);
  }
  EndMacro();
  return shotId;
}

bool CfckFacetorKernel::LoadImages(const std::vector<CdnString>& files, std::int32_t sequenceSetting,
                                   CsgDrawContext* context, std::int32_t deviceId, const CdnString& deviceName,
                                   double fieldOfView) {
  // Left before a group is opened or anyone is notified.
  if (files.empty()) return false;
  BeginActionGroup(CdnString());
  // With true all that the group has done is taken back. With false the group is merely closed,
  // which is enough when AddShotFromFile has already cancelled its own macro. Listeners are told
  // of the abort in both cases.
  auto abort = [this](bool cancel) {
    if (cancel) CancelActionGroup();
    CfckLoadAbortedNotifier aborted;
    Publish(&aborted);
    if (!cancel) EndActionGroup();
    return false;
  };
  // A single photo reports no progress stages and may get its focal length from the image; photos
  // in a longer list keep the one worked out from the field of view.
  if (files.size() == 1) {
    const std::int32_t shotId = AddShotFromFile(files[0], sequenceSetting, context, deviceId, deviceName, fieldOfView);
    if (shotId == -1) return abort(false);
    CdnShot* shot = GetDatabase()->GetShot(shotId);
    // 0 or less means that the photo gives no 35 mm focal length, and the camera stays as
    // AddShotFromFile set it.
    const double focal35 = shot ? shot->GetFocal35mm(0) : 0.0;
    CdnCamParam camera;
    if (focal35 > 0 && shot->GetCamera().GetCamParam(camera, 0)) {
      // The same conversion as in the calibration: height 2400 and 35 mm give 3500 pixels. It
      // replaces the value based on the field of view.
      camera.focal = shot->GetHeight() / 24.0 * focal35;
      shot->GetCamera().SetFrameParam(0, camera);
    }
    EndActionGroup();
    return true;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    CdnStatusNotifier status;
    status.SetDetailText(GetFileNameAndExtension(files[i]));
    Publish(&status);
    // Stages count from 1, so the first file is stage 1.
    if (m_progress) m_progress->NextStage(static_cast<std::int32_t>(i + 1));
    // The device id made for the first photo comes back through the reference, so the later ones
    // share that device. One failure drops the whole import, including the photos already added.
    if (AddShotFromFile(files[i], sequenceSetting, context, deviceId, deviceName, fieldOfView) < 0) return abort(true);
    if (m_progress) m_progress->RaiseOverall();
  }
  EndActionGroup();
  return true;
}

}  // namespace kernels
}  // namespace zp
