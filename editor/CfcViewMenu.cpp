/*
 * Builds and runs the context menus of the views, one kind for each accepted mode. Popup takes a
 * snapshot of the tool state, hands a fresh menu and, where needed, that snapshot to one of the
 * Fill methods, shows the result if it has entries, and refreshes the views once the menu has
 * closed. The Fill methods add entries through two helpers: one makes a new action bound to the
 * window's command server, the other fetches an existing action from the shortcut manager. The
 * snapshot is taken once, so a menu does not follow tool changes made while it is open.
 */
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

namespace zp {
inline namespace editor {

namespace {

// The hook is a function-local static, built on first use, so it can be set before any menu object
// exists. It starts empty, which makes Popup run the menu itself.
CfcViewMenu::ExecHook& ViewMenuExecHook() {
  static CfcViewMenu::ExecHook hook;
  return hook;
}

// Makes an entry from its English text, which is also the lookup key for the translation. Without
// a window or command server the entry still appears, but with a null target and command -1. The
// result is never null, so callers may chain calls such as setShortcut on it.
CdnQAction* ViewMenuLiteral(CfcApp* window, QMenu* menu, const char* text, int command, int subId = -1,
                            bool checkable = false) {
  CdnCommandWidget* target = window ? window->GetCommandServer() : nullptr;
  auto* action = new CdnQAction(QCoreApplication::translate("FCUI", text), menu, target, target ? command : -1, subId);
  if (checkable) action->setCheckable(true);
  // CdnQMenu has its own AddAction for bound actions; the cast picks it when the menu is one, and
  // a plain QMenu gets the Qt call.
  if (auto* bound = dynamic_cast<CdnQMenu*>(menu))
    bound->AddAction(action);
  else
    menu->addAction(action);
  return action;
}

// Takes the entry from the shortcut manager by table index, command and sub id. Unlike
// ViewMenuLiteral it returns null and adds nothing when the window, the manager or the action is
// missing, so a result must be tested before use.
QAction* ViewMenuTable(CfcApp* window, QMenu* menu, int index, int command, int subId = -1, bool checkable = false) {
  CdnShortcutManager* table = window ? window->GetShortcutManager() : nullptr;
  QAction* action = table ? table->GetAction(index, command, subId) : nullptr;
  if (!action) return nullptr;
  if (checkable) action->setCheckable(true);
  auto* bound = qobject_cast<CdnQAction*>(action);
  // AddAction is used only when the menu is a CdnQMenu and the action is a CdnQAction; if either
  // cast fails, the plain Qt call adds the action.
  if (auto* owner = dynamic_cast<CdnQMenu*>(menu); owner && bound)
    owner->AddAction(bound);
  else
    menu->addAction(action);
  return action;
}

void ViewMenuSelectionFilters(CfcApp* window, QMenu* menu) {
  // Each pair is a table index and the sub id sent with the filter command: {30, 4} shows table
  // action 30 and stands for sub id 4. The rows give the menu order; the sub ids follow no order
  // of their own.
  const int filters[][2] = {{30, 4}, {31, 7}, {32, 8}, {33, 9}, {34, 1}, {35, 10}, {36, 11}};
  for (const auto& entry : filters)
    ViewMenuTable(window, menu, entry[0], CfckFacetorKernel::kCmdSelectionFilter, entry[1], true);
}

// Shared by the animation path tool in the 3D view and by the key-frame band of the strip. The
// table indices run 72, 74, 73, which places the update entry above the delete entry.
void ViewMenuKeyframes(CfcApp* window, QMenu* menu, bool stripTexts) {
  ViewMenuTable(window, menu, 72, kCmdCreateKeyFrame);
  ViewMenuTable(window, menu, 74, kCmdUpdateKeyFrame);
  ViewMenuTable(window, menu, 73, kCmdDeleteKeyFrame);
  ViewMenuLiteral(window, menu, "Delete All KeyFrames", kCmdDeleteAllKeyFrames);
  menu->addSeparator();
  ViewMenuLiteral(window, menu, "Display Animation Path", kCmdDisplayAnimationPath, -1, true);
  menu->addSeparator();
  // stripTexts changes only the capitals of two labels. Translations are looked up by the exact
  // source text, so each spelling needs its own entry in the translation files.
  ViewMenuLiteral(window, menu, stripTexts ? "Export video..." : "Export Video...", kCmdExportVideo);
  ViewMenuLiteral(window, menu, stripTexts ? "Export video to Youtube..." : "Export video to YouTube...",
                  kCmdExportVideoToYouTube);
}

}  // namespace

// Replaces the hook for all menu objects; an empty function brings back the modal QMenu::exec.
void CfcViewMenu::SetExecHook(ExecHook hook) { ViewMenuExecHook() = std::move(hook); }

// The mode, item and counter are recorded before any early return, so the count includes requests
// that show no menu. The item is only recorded: the strip menu finds its photo by asking the
// strip.
void CfcViewMenu::Popup(QMouseEvent* event, std::int32_t mode, std::int32_t item) {
  m_lastMode = mode;
  m_lastItem = item;
  ++m_popups;
  CfcApp* window = m_window;
  CfcViewMenuToolState state;
  // Without a window or tools the defaults stay in force: no tool section in mode 0, and an empty
  // menu in mode 3, since hasThumbnailTool is false.
  if (window && window->GetEditorTools()) window->GetEditorTools()->DescribeForViewMenu(state);
  if (state.markerWindowOpen) return;
  if (mode != 0 && mode != 3 && mode != 5) return;

  auto menu = std::make_unique<CdnQMenu>();
  // Updates of the window stay off while the menu is built and run, and come back on below. The
  // early returns all lie above this line; a return added between the two calls would leave the
  // window frozen.
  if (window) window->setUpdatesEnabled(false);
  if (mode == 0)
    FillViewMenu(menu.get(), state);
  else if (mode == 3)
    FillStripMenu(menu.get(), state);
  else
    FillCreateMenu(menu.get());

  // A null event is accepted and puts the menu at (0, 0).
  QPoint at = event ? event->globalPosition().toPoint() : QPoint();
  // A Fill method may add nothing, as FillStripMenu does without the thumbnail tool; such a menu
  // is not run, but the updates are still restored and the views refreshed.
  if (!menu->isEmpty()) {
    if (ViewMenuExecHook())
      ViewMenuExecHook()(menu.get(), at);
    else
      menu->exec(at);
  }
  if (window) window->setUpdatesEnabled(true);
  if (CfcViewSplitter* splitter = window ? window->GetSplitter() : nullptr) splitter->RefreshViews();
}

// Adds the common entries first, then either the exit entry of the modal state or the section of
// the selected tool.
void CfcViewMenu::FillViewMenu(QMenu* menu, const CfcViewMenuToolState& state) {
  CfcApp* window = m_window;
  const bool stitchMode = window && window->GetKernel() && window->GetKernel()->Scene().IsStitchDisplayMode();
  // Stitch display mode drops photo lock, look-at and delete, leaving fit-to-view as the only
  // common entry. A missing window or kernel counts as not being in that mode.
  if (!stitchMode) {
    ViewMenuTable(m_window, menu, 42, kCmdPhotoLock, -1, true);
    ViewMenuTable(m_window, menu, 44, kCmdLookAtSelected);
    menu->addSeparator();
    ViewMenuTable(m_window, menu, 14, kCmdDelete);
  }
  ViewMenuTable(m_window, menu, 43, kCmdFitToView);
  // The modal state wins over the selected tool: the return skips the switch, so no tool entries
  // appear beside the exit entry.
  if (state.modal) {
    menu->addSeparator();
    ViewMenuLiteral(m_window, menu, "Exit Navigation Tool", kCmdExitNavigationTool);
    return;
  }
  using T = CfcViewMenuToolState;
  switch (state.selected) {
    case T::kMarkerTool:
      menu->addSeparator();
      ViewMenuLiteral(m_window, menu, "Rename Point...", kCmdRename);
      menu->addSeparator();
      ViewMenuLiteral(m_window, menu, "Delete Current Point Match", kCmdDeletePointMatch);
      break;
    case T::kPolylineTool: {
      menu->addSeparator();
      // The submenu title gets no target and command -1; only the entries inside it issue
      // commands.
      auto* constraints = new CdnQMenu(QCoreApplication::translate("FCUI", "Constraints"), menu, nullptr, -1);
      // All entries of this submenu send the same command and differ by sub id: 0 to 5 choose an
      // axis or plane, 6 none, 7 cycles, 8 locks and 9 snaps.
      ViewMenuLiteral(m_window, constraints, "Snap to Axis Constraints", kCmdPolylineConstraint, 9, true)
          ->setShortcut(QKeySequence(QStringLiteral("a")));
      constraints->addSeparator();
      ViewMenuLiteral(m_window, constraints, "Cycle Constraints", kCmdPolylineConstraint, 7)
          ->setShortcut(QKeySequence(QStringLiteral("Tab")));
      // The key is only shown: seven characters, the word between quotes,
      // which no key sequence holds; the menu shows text after a tab as the key.
      CdnQAction* lock = ViewMenuLiteral(m_window, constraints, "Lock Current Constraint", kCmdPolylineConstraint, 8);
      lock->setText(lock->text() + QStringLiteral("\t\"Shift\""));
      constraints->addSeparator();
      const char* kinds[] = {"X-Axis", "Y-Axis", "Z-Axis", "XY-Plane", "XZ-Plane", "YZ-Plane"};
      // The array position is the sub id, so "XY-Plane" at k = 3 sends 3. Reordering the names
      // would change what each entry sends.
      for (int k = 0; k < 6; ++k)
        ViewMenuLiteral(m_window, constraints, kinds[k], kCmdPolylineConstraint, k);
      ViewMenuLiteral(m_window, constraints, "No Constraints", kCmdPolylineConstraint, 6)
          ->setShortcut(QKeySequence(QStringLiteral("Esc")));
      if (auto* owner = dynamic_cast<CdnQMenu*>(menu))
        owner->AddMenu(constraints);
      else
        menu->addMenu(constraints);
      break;
    }
    case T::kSnapWSTool:
      menu->addSeparator();
      ViewMenuLiteral(m_window, menu, "Validate", kCmdValidate);
      ViewMenuLiteral(m_window, menu, "Reset", kCmdResetTool);
      ViewMenuLiteral(m_window, menu, "Exit Tool", kCmdExitTool);
      break;
    // Validate, reset and exit carry the same commands as in the kSnapWSTool case, with only the
    // reset label differing; nothing in the action tells which tool it was made for.
    case T::kReferenceDistanceTool:
      menu->addSeparator();
      ViewMenuLiteral(m_window, menu, "Validate", kCmdValidate);
      ViewMenuLiteral(m_window, menu, "Set Distance Value...", kCmdSetDistanceValue);
      ViewMenuLiteral(m_window, menu, "Reset Reference Distance", kCmdResetTool);
      ViewMenuLiteral(m_window, menu, "Exit Tool", kCmdExitTool);
      break;
    case T::kRulerTool:
      menu->addSeparator();
      ViewMenuLiteral(m_window, menu, "Create a new Distance Measure", kCmdCreateDistanceMeasure);
      ViewMenuLiteral(m_window, menu, "Select a Distance Measure", kCmdSelectDistanceMeasure);
      break;
    case T::kStrokeTool:
    case T::kSelectTool:
      menu->addSeparator();
      ViewMenuSelectionFilters(m_window, menu);
      break;
    case T::kAnimationPathTool:
      menu->addSeparator();
      ViewMenuKeyframes(m_window, menu, false);
      break;
    default: break;
  }
}

// Chooses between three menus: key frames inside the animation band, general entries when no photo
// is found, and photo entries otherwise.
void CfcViewMenu::FillStripMenu(QMenu* menu, const CfcViewMenuToolState& state) {
  if (!state.hasThumbnailTool) return;
  if (!state.outsideAnimationBar) {
    ViewMenuKeyframes(m_window, menu, true);
    return;
  }
  Cfc3DView* view = GetActive3DView();
  CfcThumbnailsView* strip = view ? view->GetThumbnailsView() : nullptr;
  // -1 means no photo. The highlighted photo goes before the hovered one: highlighted 5 and
  // hovered 12 give 5, while highlighted -1 and hovered 12 give 12.
  int photo = -1;
  if (strip) photo = strip->GetHighlightedShot() != -1 ? strip->GetHighlightedShot() : strip->GetHoveredShot();
  if (photo == -1) {
    ViewMenuLiteral(m_window, menu, "Display All Source Photos", kCmdShowAllSourcePhotos, -1, true);
    ViewMenuLiteral(m_window, menu, "Stitched Source Photos", kCmdShowStitchedPhotos, -1, true);
    ViewMenuLiteral(m_window, menu, "Unstitched Source Photos", kCmdShowUnstitchedPhotos, -1, true);
    menu->addSeparator();
    ViewMenuLiteral(m_window, menu, "Add Photos to Capture...", kCmdAddPhotos);
    menu->addSeparator();
    ViewMenuTable(m_window, menu, 48, kCmdHideThumbnails, -1, true);
    return;
  }
  // Chooses the plural labels, and only if the photo itself belongs to a selection of two or more.
  // With 3 and 4 selected, a menu on 3 is plural and one on 7 is singular. Either way the entries
  // carry just the one photo id.
  bool several = false;
  if (strip) {
    std::vector<CdnShot*> items;
    strip->GetShotList(items);
    int selected = 0;
    for (CdnShot* shot : items)
      if (shot && strip->IsShotSelected(shot->GetId())) ++selected;
    several = !items.empty() && strip->IsShotSelected(photo) && selected > 1;
  }
  CfcApp* window = m_window;
  CdnDatabase* db = window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  // An id the database does not know loses the stitching entries, while the remove entry below is
  // still offered.
  if (CdnShot* shot = db ? db->GetShot(photo) : nullptr) {
    // The photo entries name the photo the menu was opened on, not the
    // view's current photo.
    const bool stitched = shot->GetCamera().IsValid();
    if (stitched) {
      ViewMenuLiteral(m_window, menu, "Select and Lock Photo", kCmdSelectAndLockPhoto, photo);
      ViewMenuLiteral(m_window, menu, several ? "Unstitch Selected Photos" : "Unstitch Photo", kCmdUnstitchPhoto,
                      photo);
    }
    // One command serves both labels; the text only reflects whether the photo already has a valid
    // camera.
    ViewMenuLiteral(m_window, menu, stitched ? "Check Manual Points" : "Manually Stitch Photo", kCmdManualStitch,
                    photo);
  }
  menu->addSeparator();
  menu->addSeparator();
  ViewMenuLiteral(m_window, menu, several ? "Remove Selected Photos from Scene" : "Remove Photo from Scene",
                  kCmdRemovePhotos, photo);
  ViewMenuLiteral(m_window, menu, "Add Photos to Capture...", kCmdAddPhotos);
  ViewMenuLiteral(m_window, menu, "Submit Tave Lore for Processing", kCmdResubmitTaveLore);
  menu->addSeparator();
  // Offers the three display commands that the general menu shows at its top level, here one level
  // down.
  auto* only = new CdnQMenu(QCoreApplication::translate("FCUI", "Show Only"), menu, nullptr, -1);
  ViewMenuLiteral(m_window, only, "Stitched Source Photos", kCmdShowStitchedPhotos, -1, true);
  ViewMenuLiteral(m_window, only, "Unstitched Source Photos", kCmdShowUnstitchedPhotos, -1, true);
  ViewMenuLiteral(m_window, only, "Display All Source Photos", kCmdShowAllSourcePhotos, -1, true);
  if (auto* owner = dynamic_cast<CdnQMenu*>(menu))
    owner->AddMenu(only);
  else
    menu->addMenu(only);
  ViewMenuTable(m_window, menu, 48, kCmdHideThumbnails, -1, true);
}

// Needs no tool state. All entries come from the shortcut table, and the three sharing
// kCmdToolChoice are told apart by their sub id alone.
void CfcViewMenu::FillCreateMenu(QMenu* menu) {
  ViewMenuTable(m_window, menu, 39, kCmdCreateReferencePoint);
  ViewMenuTable(m_window, menu, 40, kCmdCreateReferenceLine);
  ViewMenuTable(m_window, menu, 41, CfckFacetorKernel::kCmdToolChoice, kSubCreateDistanceMeasure);
  menu->addSeparator();
  ViewMenuTable(m_window, menu, 38, CfckFacetorKernel::kCmdToolChoice, kSubDefineReferenceDistance);
  ViewMenuTable(m_window, menu, 37, CfckFacetorKernel::kCmdToolChoice, kSubDefineWorldSpace);
}

}  // namespace editor
}  // namespace zp
