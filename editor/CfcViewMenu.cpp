#include "editor/CfcViewMenu.h"

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewSplitter.h"
#include "editor/IfcEditorTools.h"
#include "framework/qt/CdnQMenus.h"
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
    ViewMenuTable(menu, entry[0], 8000064, entry[1], true);
}

void ViewMenuKeyframes(QMenu* menu, bool stripTexts) {
  ViewMenuTable(menu, 72, 100164);
  ViewMenuTable(menu, 74, 100165);
  ViewMenuTable(menu, 73, 100166);
  ViewMenuLiteral(menu, "Delete All KeyFrames", 100167);
  menu->addSeparator();
  ViewMenuLiteral(menu, "Display Animation Path", 100163, -1, true);
  menu->addSeparator();
  ViewMenuLiteral(menu, stripTexts ? "Export video..." : "Export Video...", 100160);
  ViewMenuLiteral(menu, stripTexts ? "Export video to Youtube..." : "Export video to YouTube...", 100161);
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
    ViewMenuTable(menu, 42, 100092, -1, true);
    ViewMenuTable(menu, 44, 100099);
    menu->addSeparator();
    ViewMenuTable(menu, 14, 100076);
  }
  ViewMenuTable(menu, 43, 100095);
  if (state.modal) {
    menu->addSeparator();
    ViewMenuLiteral(menu, "Exit Navigation Tool", 100159);
    return;
  }
  using T = CfcViewMenuToolState;
  switch (state.selected) {
    case T::kMarkerTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Rename Point...", 100020);
      menu->addSeparator();
      ViewMenuLiteral(menu, "Delete Current Point Match", 100019);
      break;
    case T::kPolylineTool: {
      menu->addSeparator();
      auto* constraints = new CdnQMenu(QCoreApplication::translate("FCUI", "Constraints"), menu, nullptr, -1);
      ViewMenuLiteral(constraints, "Snap to Axis Constraints", 100021, 9, true)
          ->setShortcut(QKeySequence(QStringLiteral("a")));
      constraints->addSeparator();
      ViewMenuLiteral(constraints, "Cycle Constraints", 100021, 7)->setShortcut(QKeySequence(QStringLiteral("Tab")));
      // The key is only shown: seven characters, the word between quotes,
      // which no key sequence holds; the menu shows text after a tab as the key.
      CdnQAction* lock = ViewMenuLiteral(constraints, "Lock Current Constraint", 100021, 8);
      lock->setText(lock->text() + QStringLiteral("\t\"Shift\""));
      constraints->addSeparator();
      const char* kinds[] = {"X-Axis", "Y-Axis", "Z-Axis", "XY-Plane", "XZ-Plane", "YZ-Plane"};
      for (int k = 0; k < 6; ++k)
        ViewMenuLiteral(constraints, kinds[k], 100021, k);
      ViewMenuLiteral(constraints, "No Constraints", 100021, 6)->setShortcut(QKeySequence(QStringLiteral("Esc")));
      if (auto* owner = dynamic_cast<CdnQMenu*>(menu))
        owner->AddMenu(constraints);
      else
        menu->addMenu(constraints);
      break;
    }
    case T::kSnapWSTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Exit Tool", 100146);
      break;
    case T::kReferenceDistanceTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Set Distance Value...", 100148);
      ViewMenuLiteral(menu, "Reset Reference Distance", 100147);
      ViewMenuLiteral(menu, "Exit Tool", 100146);
      break;
    case T::kRulerTool:
      menu->addSeparator();
      ViewMenuLiteral(menu, "Create a new Distance Measure", 100034);
      ViewMenuLiteral(menu, "Select a Distance Measure", 100033);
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
    ViewMenuLiteral(menu, "Display All Source Photos", 100136, -1, true);
    ViewMenuLiteral(menu, "Stitched Source Photos", 100137, -1, true);
    ViewMenuLiteral(menu, "Unstitched Source Photos", 100138, -1, true);
    menu->addSeparator();
    ViewMenuLiteral(menu, "Add Photos to Capture...", 100154);
    menu->addSeparator();
    ViewMenuTable(menu, 48, 100111, -1, true);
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
      ViewMenuLiteral(menu, "Select and Lock Photo", 100156);
      ViewMenuLiteral(menu, several ? "Unstitch Selected Photos" : "Unstitch Photo", 100152);
      ViewMenuLiteral(menu, "Check Manual Points", 100140);
    } else {
      ViewMenuLiteral(menu, "Manually Stitch Photo", 100140);
    }
  }
  menu->addSeparator();
  menu->addSeparator();
  ViewMenuLiteral(menu, several ? "Remove Selected Photos from Scene" : "Remove Photo from Scene", 100155);
  ViewMenuLiteral(menu, "Add Photos to Capture...", 100154);
  ViewMenuLiteral(menu, "Submit Tave Lore for Processing", 100141);
  menu->addSeparator();
  auto* only = new CdnQMenu(QCoreApplication::translate("FCUI", "Show Only"), menu, nullptr, -1);
  ViewMenuLiteral(only, "Stitched Source Photos", 100137, -1, true);
  ViewMenuLiteral(only, "Unstitched Source Photos", 100138, -1, true);
  ViewMenuLiteral(only, "Display All Source Photos", 100136, -1, true);
  if (auto* owner = dynamic_cast<CdnQMenu*>(menu))
    owner->AddMenu(only);
  else
    menu->addMenu(only);
  ViewMenuTable(menu, 48, 100111, -1, true);
}

void CfcViewMenu::FillCreateMenu(QMenu* menu) {
  ViewMenuTable(menu, 39, 100130);
  ViewMenuTable(menu, 40, 100132);
  ViewMenuTable(menu, 41, 8000065, 100034);
  menu->addSeparator();
  ViewMenuTable(menu, 38, 8000065, 100010);
  ViewMenuTable(menu, 37, 8000065, 100008);
}
