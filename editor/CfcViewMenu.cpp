#include "editor/CfcViewMenu.h"

#include "database/elements/CdnCamera.h"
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
#include "framework/qt/CdnQMenus.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "preferences/CdnShortcutManager.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>

#include <memory>
#include <vector>

namespace {

CfcViewMenu::ExecHook& ViewMenuExecHook() {
  static CfcViewMenu::ExecHook hook;
  return hook;
}

CdnQAction* ViewMenuLiteral(QMenu* menu, const char* text, int command, int subId = -1, bool checkable = false) {
  CfcApp* window = GetMainWindow();
  CdnCommandWidget* target = window ? window->GetCommandServer() : nullptr;
  auto* action = new CdnQAction(QCoreApplication::translate("FCUI", text), menu, target, target ? command : -1, subId);
  if (checkable) action->setCheckable(true);
  if (auto* bound = dynamic_cast<CdnQMenu*>(menu))
    bound->AddAction(action);
  else
    menu->addAction(action);
  return action;
}

QAction* ViewMenuTable(QMenu* menu, int index, int command, int subId = -1, bool checkable = false) {
  CfcApp* window = GetMainWindow();
  CdnShortcutManager* table = window ? window->GetShortcutManager() : nullptr;
  QAction* action = table ? table->GetAction(index, command, subId) : nullptr;
  if (!action) return nullptr;
  if (checkable) action->setCheckable(true);
  auto* bound = qobject_cast<CdnQAction*>(action);
  if (auto* owner = dynamic_cast<CdnQMenu*>(menu); owner && bound)
    owner->AddAction(bound);
  else
    menu->addAction(action);
  return action;
}

void ViewMenuSelectionFilters(QMenu* menu) {
  const int filters[][2] = {{30, 4}, {31, 7}, {32, 8}, {33, 9}, {34, 1}, {35, 10}, {36, 11}};
  for (const auto& entry : filters)
    ViewMenuTable(menu, entry[0], CfckFacetorKernel::kCmdSelectionFilter, entry[1], true);
}

void ViewMenuKeyframes(QMenu* menu, bool stripTexts) {
  ViewMenuTable(menu, 72, kCmdCreateKeyFrame);
  ViewMenuTable(menu, 74, kCmdUpdateKeyFrame);
  ViewMenuTable(menu, 73, kCmdDeleteKeyFrame);
  ViewMenuLiteral(menu, "Delete All KeyFrames", kCmdDeleteAllKeyFrames);
  menu->addSeparator();
  ViewMenuLiteral(menu, "Display Animation Path", kCmdDisplayAnimationPath, -1, true);
  menu->addSeparator();
  ViewMenuLiteral(menu, stripTexts ? "Export video..." : "Export Video...", kCmdExportVideo);
  ViewMenuLiteral(menu, stripTexts ? "Export video to Youtube..." : "Export video to YouTube...",
                  kCmdExportVideoToYouTube);
}

}  // namespace

void CfcViewMenu::SetExecHook(ExecHook hook) { ViewMenuExecHook() = std::move(hook); }

void CfcViewMenu::Popup(QMouseEvent* event, std::int32_t mode, std::int32_t item) {
  m_lastMode = mode;
  m_lastItem = item;
  ++m_popups;
  CfcApp* window = GetMainWindow();
  CfcViewMenuToolState state;
  if (window && window->GetEditorTools()) window->GetEditorTools()->DescribeForViewMenu(state);
  if (state.markerWindowOpen) return;
  if (mode != 0 && mode != 3 && mode != 5) return;

  auto menu = std::make_unique<CdnQMenu>();
  if (window) window->setUpdatesEnabled(false);
  if (mode == 0)
    FillViewMenu(menu.get(), state);
  else if (mode == 3)
    FillStripMenu(menu.get(), state);
  else
    FillCreateMenu(menu.get());

  QPoint at = event ? event->globalPosition().toPoint() : QPoint();
  if (!menu->isEmpty()) {
    if (ViewMenuExecHook())
      ViewMenuExecHook()(menu.get(), at);
    else
      menu->exec(at);
  }
  if (window) window->setUpdatesEnabled(true);
  if (CfcViewSplitter* splitter = GetViewSplitter()) splitter->RefreshViews();
}

void CfcViewMenu::FillViewMenu(QMenu* menu, const CfcViewMenuToolState& state) {
  CfcApp* window = GetMainWindow();
  const bool stitchMode = window && window->GetKernel() && window->GetKernel()->Scene().IsStitchDisplayMode();
  if (!stitchMode) {
    ViewMenuTable(menu, 42, kCmdPhotoLock, -1, true);
    ViewMenuTable(menu, 44, kCmdLookAtSelected);
    menu->addSeparator();
    ViewMenuTable(menu, 14, kCmdDelete);
  }
  ViewMenuTable(menu, 43, kCmdFitToView);
  if (state.modal) {
    menu->addSeparator();
    ViewMenuLiteral(menu, "Exit Navigation Tool", kCmdExitNavigationTool);
    return;
  }
  using T = CfcViewMenuToolState;
  switch (state.selected) {
    case T::kMarkerTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Rename Point...", kCmdRename);
      menu->addSeparator();
      ViewMenuLiteral(menu, "Delete Current Point Match", kCmdDeletePointMatch);
      break;
    case T::kPolylineTool: {
      menu->addSeparator();
      auto* constraints = new CdnQMenu(QCoreApplication::translate("FCUI", "Constraints"), menu, nullptr, -1);
      ViewMenuLiteral(constraints, "Snap to Axis Constraints", kCmdPolylineConstraint, 9, true)
          ->setShortcut(QKeySequence(QStringLiteral("a")));
      constraints->addSeparator();
      ViewMenuLiteral(constraints, "Cycle Constraints", kCmdPolylineConstraint, 7)
          ->setShortcut(QKeySequence(QStringLiteral("Tab")));
      // The key is only shown: seven characters, the word between quotes,
      // which no key sequence holds; the menu shows text after a tab as the key.
      CdnQAction* lock = ViewMenuLiteral(constraints, "Lock Current Constraint", kCmdPolylineConstraint, 8);
      lock->setText(lock->text() + QStringLiteral("\t\"Shift\""));
      constraints->addSeparator();
      const char* kinds[] = {"X-Axis", "Y-Axis", "Z-Axis", "XY-Plane", "XZ-Plane", "YZ-Plane"};
      for (int k = 0; k < 6; ++k)
        ViewMenuLiteral(constraints, kinds[k], kCmdPolylineConstraint, k);
      ViewMenuLiteral(constraints, "No Constraints", kCmdPolylineConstraint, 6)
          ->setShortcut(QKeySequence(QStringLiteral("Esc")));
      if (auto* owner = dynamic_cast<CdnQMenu*>(menu))
        owner->AddMenu(constraints);
      else
        menu->addMenu(constraints);
      break;
    }
    case T::kSnapWSTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Exit Tool", kCmdExitTool);
      break;
    case T::kReferenceDistanceTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Set Distance Value...", kCmdSetDistanceValue);
      ViewMenuLiteral(menu, "Reset Reference Distance", kCmdResetTool);
      ViewMenuLiteral(menu, "Exit Tool", kCmdExitTool);
      break;
    case T::kRulerTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Create a new Distance Measure", kCmdCreateDistanceMeasure);
      ViewMenuLiteral(menu, "Select a Distance Measure", kCmdSelectDistanceMeasure);
      break;
    case T::kStrokeTool:
    case T::kSelectTool:
      menu->addSeparator();
      ViewMenuSelectionFilters(menu);
      break;
    case T::kAnimationPathTool:
      menu->addSeparator();
      ViewMenuKeyframes(menu, false);
      break;
    default: break;
  }
}

void CfcViewMenu::FillStripMenu(QMenu* menu, const CfcViewMenuToolState& state) {
  if (!state.hasThumbnailTool) return;
  if (!state.outsideAnimationBar) {
    ViewMenuKeyframes(menu, true);
    return;
  }
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  int photo = -1;
  if (strip) photo = strip->GetHighlightedShot() != -1 ? strip->GetHighlightedShot() : strip->GetHoveredShot();
  if (photo == -1) {
    ViewMenuLiteral(menu, "Display All Source Photos", kCmdShowAllSourcePhotos, -1, true);
    ViewMenuLiteral(menu, "Stitched Source Photos", kCmdShowStitchedPhotos, -1, true);
    ViewMenuLiteral(menu, "Unstitched Source Photos", kCmdShowUnstitchedPhotos, -1, true);
    menu->addSeparator();
    ViewMenuLiteral(menu, "Add Photos to Capture...", kCmdAddPhotos);
    menu->addSeparator();
    ViewMenuTable(menu, 48, kCmdHideThumbnails, -1, true);
    return;
  }
  bool several = false;
  if (strip) {
    std::vector<CdnShot*> items;
    strip->GetShotList(items);
    int selected = 0;
    for (CdnShot* shot : items)
      if (shot && strip->IsShotSelected(shot->GetId())) ++selected;
    several = !items.empty() && strip->IsShotSelected(photo) && selected > 1;
  }
  CfcApp* window = GetMainWindow();
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  if (CdnShot* shot = db ? db->GetShot(photo) : nullptr) {
    if (shot->GetCamera().IsValid()) {
      ViewMenuLiteral(menu, "Select and Lock Photo", kCmdSelectAndLockPhoto);
      ViewMenuLiteral(menu, several ? "Unstitch Selected Photos" : "Unstitch Photo", kCmdUnstitchPhoto);
      ViewMenuLiteral(menu, "Check Manual Points", kCmdManualStitch);
    } else {
      ViewMenuLiteral(menu, "Manually Stitch Photo", kCmdManualStitch);
    }
  }
  menu->addSeparator();
  menu->addSeparator();
  ViewMenuLiteral(menu, several ? "Remove Selected Photos from Scene" : "Remove Photo from Scene", kCmdRemovePhotos);
  ViewMenuLiteral(menu, "Add Photos to Capture...", kCmdAddPhotos);
  ViewMenuLiteral(menu, "Submit Tave Lore for Processing", kCmdResubmitTaveLore);
  menu->addSeparator();
  auto* only = new CdnQMenu(QCoreApplication::translate("FCUI", "Show Only"), menu, nullptr, -1);
  ViewMenuLiteral(only, "Stitched Source Photos", kCmdShowStitchedPhotos, -1, true);
  ViewMenuLiteral(only, "Unstitched Source Photos", kCmdShowUnstitchedPhotos, -1, true);
  ViewMenuLiteral(only, "Display All Source Photos", kCmdShowAllSourcePhotos, -1, true);
  if (auto* owner = dynamic_cast<CdnQMenu*>(menu))
    owner->AddMenu(only);
  else
    menu->addMenu(only);
  ViewMenuTable(menu, 48, kCmdHideThumbnails, -1, true);
}

void CfcViewMenu::FillCreateMenu(QMenu* menu) {
  ViewMenuTable(menu, 39, kCmdCreateReferencePoint);
  ViewMenuTable(menu, 40, kCmdCreateReferenceLine);
  ViewMenuTable(menu, 41, CfckFacetorKernel::kCmdToolChoice, kSubCreateDistanceMeasure);
  menu->addSeparator();
  ViewMenuTable(menu, 38, CfckFacetorKernel::kCmdToolChoice, kSubDefineReferenceDistance);
  ViewMenuTable(menu, 37, CfckFacetorKernel::kCmdToolChoice, kSubDefineWorldSpace);
}
