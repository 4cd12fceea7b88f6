// The views' context menus read through the exec hook with the editor
// window's tool controller (xvfb-run): the 3D view menu per selected tool and
// in the modal state, the strip's photo menus, the create button's menu.
#include "QtTestSupport.h"

#include "editor/tests/MenuTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "editor/CfcViewMenu.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"
#include "ToolsEditorWindow.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zp;

namespace {

// Keeps only the captions, so a comparison made through it checks wording and order but not
// command numbers. Separators appear as "-" and submenus with a leading ">", as in ">Constraints".
std::vector<std::string> RowTexts(const std::vector<MenuRow>& rows) {
  std::vector<std::string> texts;
  for (const MenuRow& row : rows)
    texts.push_back(row.text);
  return texts;
}

// Fixture that turns a context menu into plain data. Popup() hands a made-up right press to the
// window's view menu, the exec hook copies what the menu holds into the fields below, and the test
// compares those fields as soon as Popup() returns.
class CfcViewMenuWindow : public ToolsEditorWindow {
protected:
  void SetUp() override {
    // The handler first: the menus take their command target when built.
    target = std::make_unique<RecordingCommandTarget>();
    ToolsEditorWindow::SetUp();
    if (!window) return;
    // The hook captures this fixture, so it must not outlive it; TearDown() replaces it with an
    // empty one.
    CfcViewMenu::SetExecHook([this](QMenu* menu, const QPoint& at) {
      ++runs;
      where = at;
      rows = MenuRows(menu);
      // For a tool without a Constraints submenu this leaves the list empty, which the stroke
      // tool's check relies on.
      constraints = MenuRows(SubMenu(menu, QStringLiteral("Constraints")));
      // The rows carry the caption without its shortcut, so the key is read from the action
      // itself: everything after the first tab. A text of Lock Current Constraint, a tab and
      // "Shift" in quotes gives "Shift", quotes included.
      if (QMenu* sub = SubMenu(menu, QStringLiteral("Constraints")))
        for (QAction* action : sub->actions())
          if (action->text().startsWith(QStringLiteral("Lock Current Constraint\t")))
            lockKey = action->text().section(QLatin1Char('\t'), 1);
    });
  }
  void TearDown() override {
    // Cleared while the window still exists, then the base tears the window down, and the command
    // target goes last because the menus took it when they were built.
    CfcViewMenu::SetExecHook({});
    ToolsEditorWindow::TearDown();
    target.reset();
  }
  // The mode picks the menu: 0 is the 3D view's, 3 the strip's and 5 the create button's. The
  // press is passed directly to the menu code, not sent through the view's event handling.
  void Popup(int mode) {
    const QPoint at(30, 40);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    // Without clearing, a mode that shows no menu would leave the previous menu's rows behind to
    // be compared.
    rows.clear();
    constraints.clear();
    window->GetViewMenu().Popup(&press, mode, -1);
  }

  std::unique_ptr<RecordingCommandTarget> target;
  std::vector<MenuRow> rows, constraints;
  // Not cleared by Popup(): it holds the key from the last menu that had the lock entry.
  QString lockKey;
  QPoint where;
  // Counts hook calls, which tells "no menu was run" apart from "a menu with no rows was run".
  int runs = 0;
};

TEST_F(CfcViewMenuWindow, ViewMenuFollowsTheSelectedTool) {
  const std::vector<std::string> common = {"Photo Lock", "Look at Selected", "-", "Delete", "Fit to View"};
  // Eight rows, since the leading separator counts as one; the size checks below depend on that.
  const std::vector<std::string> filters = {"-",
                                            "Select Points",
                                            "Select Cameras",
                                            "Select Lines",
                                            "Select Distance Measures",
                                            "Select Faces",
                                            "Select All (No Cameras)",
                                            "Select All"};
  controller->SelectToolByType(typeid(CfcSelectTool));
  Popup(0);
  std::vector<std::string> expected = common;
  expected.insert(expected.end(), filters.begin(), filters.end());
  EXPECT_EQ(RowTexts(rows), expected);
  EXPECT_TRUE(rows[0].checkable) << "Photo Lock";
  EXPECT_EQ(rows[0].command, 100092);

  // In stitch mode the first three entries are left out.
  window->GetKernel()->Scene().SetStitchDisplayMode(true);
  Popup(0);
  EXPECT_EQ(RowTexts(rows).front(), "Fit to View");
  // The separator after the first two entries goes as well, so the five common rows shrink to one:
  // 1 + 8 = 9 rows.
  EXPECT_EQ(rows.size(), 1 + filters.size());
  // Switched back so that the following menus start with all the common entries again.
  window->GetKernel()->Scene().SetStitchDisplayMode(false);

  // The stroke tool: filters, no constraints; the polyline tool: constraints.
  controller->SelectToolByType(typeid(CfcStrokeTool));
  Popup(0);
  // 5 common rows plus 8 filter rows make 13; a Constraints entry would make it 14.
  EXPECT_EQ(rows.size(), common.size() + filters.size());
  EXPECT_TRUE(constraints.empty());
  controller->SelectToolByType(typeid(CfcCreatePolylineTool));
  Popup(0);
  EXPECT_EQ(RowTexts(rows).back(), ">Constraints");
  // Twelve rows: two separators and ten entries that all send command 100021. Only the number
  // after it, 0 to 9, tells them apart, so a changed number would trigger a different constraint
  // under the same caption. The axis snapping entry alone has the last flag set.
  const std::vector<MenuRow> expectedConstraints = {{"Snap to Axis Constraints", 100021, 9, true},
                                                    {"-", -1, -1, false},
                                                    {"Cycle Constraints", 100021, 7, false},
                                                    {"Lock Current Constraint", 100021, 8, false},
                                                    {"-", -1, -1, false},
                                                    {"X-Axis", 100021, 0, false},
                                                    {"Y-Axis", 100021, 1, false},
                                                    {"Z-Axis", 100021, 2, false},
                                                    {"XY-Plane", 100021, 3, false},
                                                    {"XZ-Plane", 100021, 4, false},
                                                    {"YZ-Plane", 100021, 5, false},
                                                    {"No Constraints", 100021, 6, false}};
  EXPECT_EQ(constraints, expectedConstraints);
  EXPECT_EQ(lockKey, QStringLiteral("\"Shift\"")) << "seven characters, kept as written";

  // The modal state: the common entries and "Exit Navigation Tool" only.
  ASSERT_TRUE(controller->SetModalToolByType(typeid(CfcRulerTool)));
  Popup(0);
  expected = common;
  expected.insert(expected.end(), {"-", "Exit Navigation Tool"});
  EXPECT_EQ(RowTexts(rows), expected);
  EXPECT_EQ(rows.back().command, 100159);
  // The modal state has to end here, or the menus below would still be the modal one instead of
  // following the selected tool.
  controller->EndExclusiveTool();

  // The animation path tool, the ruler and the world-space tool.
  controller->SelectToolByType(typeid(CfcAnimationPathTool));
  Popup(0);
  EXPECT_EQ(RowTexts(rows).back(), "Export video to YouTube...");
  controller->SelectToolByType(typeid(CfcRulerTool));
  Popup(0);
  EXPECT_EQ(RowTexts(rows).back(), "Select a Distance Measure");
  // Both world-space tools offer Validate (100143) and Reset (100147).
  controller->SelectToolByType(typeid(CfcSnapWSTool));
  Popup(0);
  // Stops the test before rows.end() - 4 could reach in front of the first row.
  ASSERT_GE(rows.size(), 4u);
  // Only the last four rows matter here. The separator is tail[0], so Validate is tail[1] and
  // Reset is tail[2].
  std::vector<MenuRow> tail(rows.end() - 4, rows.end());
  EXPECT_EQ(RowTexts(tail), (std::vector<std::string>{"-", "Validate", "Reset", "Exit Tool"}));
  EXPECT_EQ(tail[1].command, 100143);
  EXPECT_EQ(tail[2].command, 100147);
  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  Popup(0);
  ASSERT_GE(rows.size(), 5u);
  // One row more than before: the distance entry sits between Validate and the reset entry, which
  // moves the reset command from tail[2] to tail[3].
  tail.assign(rows.end() - 5, rows.end());
  EXPECT_EQ(RowTexts(tail), (std::vector<std::string>{"-", "Validate", "Set Distance Value...",
                                                      "Reset Reference Distance", "Exit Tool"}));
  EXPECT_EQ(tail[1].command, 100143);
  EXPECT_EQ(tail[3].command, 100147);
  controller->SelectToolByType(typeid(CfcSnapWSTool));
  Popup(0);
  // The menu must open at the press's global position, which Popup() derives from the same view
  // point (30, 40).
  EXPECT_EQ(where, view->mapToGlobal(QPoint(30, 40)));
}

TEST_F(CfcViewMenuWindow, StripMenusForEmptySpaceAndAnUnstitchedPhoto) {
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  // Empty space means neither a highlighted nor a hovered photo; -1 stands for no shot.
  strip->ClearHighlightedShot();
  strip->SetHoveredShot(-1);
  Popup(3);
  EXPECT_EQ(RowTexts(rows),
            (std::vector<std::string>{"Display All Source Photos", "Stitched Source Photos", "Unstitched Source Photos",
                                      "-", "Add Photos to Capture...", "-", "Hide Thumbnails"}));

  CdnDatabase* db = window->GetKernel()->Database();
  auto* shot = new CdnShot;
  shot->SetImageSize(640, 480);
  db->AddShot(shot, false);
  // The strip is told the shot's id, not its pointer, so the id is read once the shot is in the
  // database.
  strip->SetHoveredShot(shot->GetId());
  Popup(3);
  const std::vector<std::string> texts = RowTexts(rows);
  EXPECT_EQ(texts.front(), "Manually Stitch Photo");
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Unstitch Photo"), 0);
  // The two separators in a row are part of the expected list; the comparison covers each row, so
  // dropping or merging one fails here.
  EXPECT_EQ(texts, (std::vector<std::string>{"Manually Stitch Photo", "-", "-", "Remove Photo from Scene",
                                             "Add Photos to Capture...", "Submit Tave Lore for Processing", "-",
                                             ">Show Only", "Hide Thumbnails"}));
  strip->SetHoveredShot(-1);

  // The create button's menu.
  Popup(5);
  EXPECT_EQ(RowTexts(rows),
            (std::vector<std::string>{"Create Reference Point", "Create Reference Line", "Create Distance Measure", "-",
                                      "Define Reference Distance", "Define World Coordinate System"}));
  // Other modes show nothing.
  const int before = runs;
  // Popup() empties the rows itself, so only an unchanged run count proves that the hook was not
  // reached.
  Popup(1);
  EXPECT_EQ(runs, before);
}

}  // namespace
