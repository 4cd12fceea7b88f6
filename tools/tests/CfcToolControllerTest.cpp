// The editor's tool controller with its 23 tools, driven through the editor
// window and real QTest events where the routing matters (xvfb-run).
#include "QtTestSupport.h"
#include "ToolsEditorWindow.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <typeinfo>

using namespace zp;

namespace {

// Writes one value into the user-scope INI store that the application reads under its own
// organization name. The part of the key before the slash becomes the INI group, so
// "PrefKernel/WorkingDir" is stored as WorkingDir in the group PrefKernel. The local QSettings
// object writes its pending change out when it is destroyed, so the value is stored by the time
// the function returns.
void ToolsTestSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

// Runs on a bare controller without a window. The two lists hold 12 editing and 11 overriding
// types, together the 23 tools, and IsNavigationTool tells which registry a type is in. A tool
// added to the controller belongs in one of these lists.
TEST(CfcToolControllerTools, CreatesTheTwentyThreeToolsInTheirRegistries) {
  CfcToolController controller;
  const std::type_info* editing[] = {&typeid(CfcSelectTool),
                                     &typeid(CfcMarkerTool),
                                     &typeid(CfcAnimationPathTool),
                                     &typeid(CfcSnapWSTool),
                                     &typeid(CfcReferenceDistanceTool),
                                     &typeid(CfcCreateLineTool),
                                     &typeid(CfcCreatePolylineTool),
                                     &typeid(CfcCreatePointsTool),
                                     &typeid(CfcStrokeTool),
                                     &typeid(CfcCubicObjectPlacementTool),
                                     &typeid(CfcRulerTool),
                                     &typeid(CfcEmptyTool)};
  const std::type_info* overriding[] = {&typeid(CfcThumbnailTool), &typeid(CfcPhotoNavTool),   &typeid(CfcOrbitTool),
                                        &typeid(CfcFreeOrbitTool), &typeid(CfcPanTool),        &typeid(CfcDollyTool),
                                        &typeid(CfcRollTool),      &typeid(CfcSnapOrbitTool),  &typeid(Cfc2DpanTool),
                                        &typeid(CfcZoomTool),      &typeid(CfcToolRectTracker)};
  for (const std::type_info* type : editing) {
    ASSERT_NE(controller.GetTool(*type), nullptr) << type->name();
    EXPECT_FALSE(controller.IsNavigationTool(*type)) << type->name();
  }
  for (const std::type_info* type : overriding) {
    ASSERT_NE(controller.GetTool(*type), nullptr) << type->name();
    EXPECT_TRUE(controller.IsNavigationTool(*type)) << type->name();
  }
  // The stroke tool is a kind of polyline tool in C++, yet it is registered under its own type.
  // Lookups therefore go by the exact type given, not by base class.
  EXPECT_NE(dynamic_cast<CfcCreatePolylineTool*>(controller.GetTool(typeid(CfcStrokeTool))), nullptr);
  EXPECT_NE(dynamic_cast<CfcCameraTool*>(controller.GetTool(typeid(CfcSnapOrbitTool))), nullptr);
  EXPECT_EQ(controller.GetThumbnailTool(), controller.GetTool(typeid(CfcThumbnailTool)));
  EXPECT_EQ(controller.GetPhotoNavTool(), controller.GetTool(typeid(CfcPhotoNavTool)));
  EXPECT_EQ(controller.GetAnimationPathTool(), controller.GetTool(typeid(CfcAnimationPathTool)));
  EXPECT_EQ(controller.GetSelectedTool(), nullptr) << "the window selects the first tool";

  // A second tool of a registered type is refused. The refused object stays with the caller, which
  // is why the test deletes it itself.
  auto* second = new CfcSelectTool;
  EXPECT_FALSE(controller.AddTool(second)) << "one tool per type";
  delete second;

  // The editing tools take the left button (the tool base's events); the
  // override tools that are still placeholders take nothing.
  CdnToolEvent event(nullptr, kToolLeftButton | kToolMouseEvent, 5, 5);
  // The controller accepts a left press before any tool is selected. Letting it choose a tool for
  // the same event then leaves the override tool null, which shows that no overriding tool claimed
  // the press. The event carries a null view, so choosing has to work without one.
  EXPECT_TRUE(controller.AcceptsEvent(event));
  controller.SelectCurrentTool(event);
  EXPECT_EQ(controller.GetOverrideTool(), nullptr);
}

// The status line each editing tool names; the empty tool's start hint
// unless another line was set on it.
TEST(CfcToolControllerTools, EditingToolsNameTheirHelpLine) {
  CfcToolController controller;
  const struct {
    const std::type_info* type;
    int id;
  } cases[] = {{&typeid(CfcSnapWSTool), 8000112},
               {&typeid(CfcCubicObjectPlacementTool), 8000124},
               {&typeid(CfcMarkerTool), 8000153},
               {&typeid(CfcRulerTool), 8000157},
               {&typeid(CfcReferenceDistanceTool), 8000158},
               {&typeid(CfcEmptyTool), 8001075}};
  for (const auto& c : cases) {
    CdnTool* tool = controller.GetTool(*c.type);
    ASSERT_NE(tool, nullptr) << c.type->name();
    EXPECT_EQ(tool->GetHelpTextId(), c.id) << c.type->name();
  }
  auto* empty = dynamic_cast<CfcEmptyTool*>(controller.GetTool(typeid(CfcEmptyTool)));
  ASSERT_NE(empty, nullptr);
  // A line set on the empty tool replaces its start hint, and -1 takes it away again, so the
  // message falls back to 8001075, the id in the table above.
  empty->SetHelpTextId(8000157);
  EXPECT_EQ(empty->GetMessageId(), 8000157);
  empty->SetHelpTextId(-1);
  EXPECT_EQ(empty->GetMessageId(), 8001075);
}

// The same controller is started twice, so the second call also shows that a new start choice
// replaces both the earlier selection and the remembered default.
TEST(CfcToolControllerTools, StartToolsFollowTheRectangleSetting) {
  CfcToolController controller;
  controller.SelectStartTools(false);
  EXPECT_EQ(controller.GetSelectedTool(), controller.GetTool(typeid(CfcStrokeTool)));
  EXPECT_FALSE(controller.IsRectangleSelectionDefault());
  controller.SelectStartTools(true);
  EXPECT_EQ(controller.GetSelectedTool(), controller.GetTool(typeid(CfcSelectTool)));
  EXPECT_TRUE(controller.IsRectangleSelectionDefault());
}

TEST(CfcToolControllerTools, ModalToolOfAnUnknownTypeChangesNothing) {
  CfcToolController controller;
  // No tool is registered for int, so the call has to return false and leave the state idle. The
  // ruler afterwards shows that the refused request does not block a valid one.
  EXPECT_FALSE(controller.SetModalToolByType(typeid(int)));
  EXPECT_EQ(controller.GetState(), CdnToolController::kIdle);
  EXPECT_TRUE(controller.SetModalToolByType(typeid(CfcRulerTool)));
  EXPECT_EQ(controller.GetState(), CdnToolController::kExclusive);
}

// What the scene asks of the active tool: navigation thins the locators,
// the editing tools show their snap status, two tools define the world
// space.
// A tool forced for the next gesture (a manipulator hit) is dropped; the
// selected tool stays.
TEST(CfcToolControllerTools, CancelManipulationDropsTheForcedTool) {
  CfcToolController controller;
  controller.SelectToolByType(typeid(CfcRulerTool));
  controller.SetPriorityTool(controller.GetTool(typeid(CfcSnapWSTool)));
  // Checked first, because the null expected after the cancel would prove nothing if the tool had
  // never been forced.
  ASSERT_NE(controller.GetPriorityTool(), nullptr);
  controller.CancelManipulation();
  EXPECT_EQ(controller.GetPriorityTool(), nullptr);
  EXPECT_EQ(controller.GetSelectedTool(), controller.GetTool(typeid(CfcRulerTool)));
}

TEST(CfcToolControllerTools, ActiveToolAnswersTheScenesQuestions) {
  CfcToolController controller;
  struct Case {
    const std::type_info* type;
    bool navigates;
    bool definesWorldSpace;
    bool hasStatus;
  };
  // Being in the navigation registry is not the same as navigating here: the roll, snap orbit and
  // 2D pan tools are overriding tools, yet CurrentToolNavigates is false for them. Likewise only
  // the snap world-space and reference distance tools define the world space, while the ruler has
  // just a status text.
  const Case cases[] = {
      {&typeid(CfcOrbitTool), true, false, false},      {&typeid(CfcFreeOrbitTool), true, false, false},
      {&typeid(CfcPanTool), true, false, false},        {&typeid(CfcDollyTool), true, false, false},
      {&typeid(CfcZoomTool), true, false, false},       {&typeid(CfcRollTool), false, false, false},
      {&typeid(CfcSnapOrbitTool), false, false, false}, {&typeid(Cfc2DpanTool), false, false, false},
      {&typeid(CfcSnapWSTool), false, true, true},      {&typeid(CfcReferenceDistanceTool), false, true, true},
      {&typeid(CfcRulerTool), false, false, true},      {&typeid(CfcSelectTool), false, false, true},
      {&typeid(CfcMarkerTool), false, false, true},
  };
  // With no tool active each question needs a neutral answer, since the scene may ask before a
  // tool is chosen.
  EXPECT_FALSE(controller.CurrentToolNavigates()) << "no active tool";
  EXPECT_TRUE(controller.GetToolStatusText().isEmpty());
  EXPECT_FALSE(controller.ActiveToolDefinesWorldSpace());
  controller.FinishWorldSpaceTool();  // nothing to finish
  for (const Case& c : cases) {
    // Exclusive mode makes any tool the active one, whichever registry it is in, so one loop can
    // cover both kinds. The matching end call at the bottom of the loop lets each case start
    // without the previous tool.
    ASSERT_TRUE(controller.BeginExclusiveTool(*c.type)) << c.type->name();
    EXPECT_EQ(controller.CurrentToolNavigates(), c.navigates) << c.type->name();
    EXPECT_EQ(controller.ActiveToolDefinesWorldSpace(), c.definesWorldSpace) << c.type->name();
    const QString status = controller.GetToolStatusText();
    EXPECT_EQ(!status.isEmpty(), c.hasStatus) << c.type->name();
    if (c.hasStatus) {
      EXPECT_TRUE(status.startsWith(QStringLiteral(" [Pos : "))) << status.toStdString();
    }
    controller.EndExclusiveTool();
  }
}

// Fixture that builds a real editor window with the tools installed. The window owns what the two
// raw pointers refer to, so they are valid only until the window is reset.
class CfcToolControllerWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    // A skip returns from here with the window still empty. The test body is then not run but
    // TearDown is, so TearDown has to cope with a null window.
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // Static, so the tests of one process share the directory and it outlives each window. It is
    // removed when the process ends.
    static QTemporaryDir work;
    CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
    // The settings are written before the window is created, so that its start-up already finds
    // them.
    ToolsTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    ToolsTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
    ToolsTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                     work.path() + QStringLiteral("/working"));
    // Has to come before the window is constructed, because the window gets its tool controller
    // through the installed factory. Without it the cast below would give null.
    InstallEditorTools();
    window = std::make_unique<CfcApp>();
    window->showNormal();
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the window,
    // controller and view without checking them again.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
    controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    ASSERT_NE(controller, nullptr);
    view = window->GetView();
  }
  // The window goes first, while the factory and the flight it may use are still in place. The
  // factory and the view transition are shared by the whole process, so they are cleared here, or
  // one test's state would reach the next. Resetting an already empty window does nothing, which
  // allows a test to destroy it early.
  void TearDown() override {
    window.reset();
    IfcEditorTools::SetFactory({});
    CfcViewTransition::Get().Stop();
  }
  // Shorthand for the exact-type lookup. The controller keeps the tool, so callers must not delete
  // it.
  CdnTool* Tool(const std::type_info& type) const { return controller->GetTool(type); }

  std::unique_ptr<CfcApp> window;
  CfcToolController* controller = nullptr;
  Cfc3DView* view = nullptr;
};

// The window's controller gives its editing tools and the camera tools'
// handlers the window's context; the handlers forget it with the controller.
TEST_F(CfcToolControllerWindow, ToolsWorkOnTheWindowTheyAreGiven) {
  EXPECT_EQ(controller->Editor().Window(), window.get());
  const std::type_info* editing[] = {&typeid(CfcSelectTool),   &typeid(CfcMarkerTool),    &typeid(CfcRulerTool),
                                     &typeid(CfcStrokeTool),   &typeid(CfcSnapWSTool),    &typeid(CfcThumbnailTool),
                                     &typeid(CfcPhotoNavTool), &typeid(CfcCreateLineTool)};
  for (const std::type_info* type : editing) {
    auto* tool = dynamic_cast<CfcTool*>(Tool(*type));
    ASSERT_NE(tool, nullptr) << type->name();
    EXPECT_EQ(tool->Editor().Window(), window.get()) << type->name();
    EXPECT_EQ(tool->Editor().Scene(), &window->GetKernel()->Scene()) << type->name();
  }
  // The camera tools share one static context instead of each holding its own, so it is asked of
  // the class and not of a tool.
  EXPECT_EQ(CfcCameraNavigation::Editor().Window(), window.get());
  EXPECT_EQ(NavigationScene(), &window->GetKernel()->Scene());
  // Destroys the controller as well, so from here on only static state may be used. The shared
  // context has to forget the window, or camera handlers would keep pointing at a destroyed one.
  window.reset();
  EXPECT_FALSE(CfcCameraNavigation::Editor().HasWindow());
}

// The snap label's element words follow the active tool: point/edge for the
// measuring tools, vertex/line/point for the polyline tool, else the
// ordinary ones.
TEST_F(CfcToolControllerWindow, TheSnapLabelWordsFollowTheActiveTool) {
  // The order of the cases matters. The wordings run 1, 0, 2, 0, 1, 2, 1, 0, which covers each of
  // the six changes between two different wordings, so a tool that failed to set its own would
  // show the previous tool's. The stroke tool expects 0 although it derives from the polyline
  // tool, which uses 2: the wording must not be inherited.
  const struct {
    const std::type_info* type;
    int wording;
  } cases[] = {{&typeid(CfcRulerTool), 1},
               {&typeid(CfcSelectTool), 0},
               {&typeid(CfcCreatePolylineTool), 2},
               {&typeid(CfcStrokeTool), 0},
               {&typeid(CfcReferenceDistanceTool), 1},
               {&typeid(CfcCreatePolylineTool), 2},
               {&typeid(CfcRulerTool), 1},
               {&typeid(CfcCreateLineTool), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type->name());
    ASSERT_NE(Tool(*c.type), nullptr);
    controller->SelectToolByType(*c.type);
    ASSERT_EQ(controller->GetSelectedTool(), Tool(*c.type));
    EXPECT_EQ(CfcSnapEvent::GetLabelWording(), c.wording);
  }
}

TEST_F(CfcToolControllerWindow, EscapeReturnsToTheDefaultEditingTool) {
  // Start-up without "defaultIsRect": the stroke tool, which Escape returns to.
  EXPECT_EQ(controller->GetSelectedTool(), Tool(typeid(CfcStrokeTool)));
  controller->SelectToolByType(typeid(CfcRulerTool));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(controller->GetSelectedTool(), Tool(typeid(CfcStrokeTool)));

  // Selecting the select tool makes it the one Escape goes back to, whereas selecting the ruler
  // leaves that memory alone. Escape from the ruler therefore ends at the select tool now, not at
  // the stroke tool as above.
  controller->SelectToolByType(typeid(CfcSelectTool));
  controller->SelectToolByType(typeid(CfcRulerTool));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(controller->GetSelectedTool(), Tool(typeid(CfcSelectTool)));
}

// A modal tool lies over the selected one without replacing it. The first Escape only removes that
// layer: the line tool stays selected and becomes active again, and the default editing tool is
// not brought back.
TEST_F(CfcToolControllerWindow, EscapeEndsTheModalState) {
  controller->SelectToolByType(typeid(CfcCreateLineTool));
  ASSERT_TRUE(controller->SetModalToolByType(typeid(CfcRulerTool)));
  EXPECT_EQ(controller->GetActiveTool(), Tool(typeid(CfcRulerTool)));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(controller->GetState(), CdnToolController::kIdle);
  EXPECT_EQ(controller->GetSelectedTool(), Tool(typeid(CfcCreateLineTool)));
  EXPECT_EQ(controller->GetActiveTool(), Tool(typeid(CfcCreateLineTool)));
}

TEST_F(CfcToolControllerWindow, UnsolvedPhotoTakesOnlyTheMarkerTool) {
  // The camera lives on the stack while the view holds a pointer to it, so it has to be unbound
  // before the test returns. Only EXPECT checks are used while it is bound, because a failed
  // ASSERT would return early and leave the view with a dangling pointer.
  CsgCamera shot;
  shot.SetCalibrated(false);
  view->BindShotCamera(&shot);
  view->SetOnShot(true);
  CdnToolEvent probe(view, kToolMouseEvent, 10, 10);

  controller->SelectToolByType(typeid(CfcRulerTool));
  EXPECT_TRUE(controller->IsViewBlockedForTool(probe));
  EXPECT_EQ(controller->GetDrawnTool(view), nullptr) << "the ruler is not drawn";
  controller->SelectToolByType(typeid(CfcMarkerTool));
  EXPECT_FALSE(controller->IsViewBlockedForTool(probe));
  EXPECT_EQ(controller->GetDrawnTool(view), Tool(typeid(CfcMarkerTool)));

  // Only the calibration changes, with the same camera, view and probe, so the ruler being let
  // through again is due to that alone.
  shot.SetCalibrated(true);
  controller->SelectToolByType(typeid(CfcRulerTool));
  EXPECT_FALSE(controller->IsViewBlockedForTool(probe));
  view->SetOnShot(false);
  view->BindShotCamera(nullptr);
}

TEST_F(CfcToolControllerWindow, PressInterruptsAFlight) {
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.Start(*view->GetCamera(), nullptr, {0.0, 0.0, 4.0});
  // The interval is made very long so that the timer does not run out by itself during the test.
  // When it is found stopped, the press has stopped it.
  view->StartTimer(99, 100000);
  // Set after the flight has started, so the cleared flag at the end is the work of the press and
  // not of the start.
  view->SetOnShot(true);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_FALSE(view->IsTimerRunning(99));
  EXPECT_FALSE(view->IsOnShot());
}

TEST_F(CfcToolControllerWindow, SelectingAToolTurnsTheStripOnAndCtrlShiftITogglesPaintTime) {
  // Turned off first, so that the flag found on afterwards must come from selecting the tool.
  view->GetDrawContext()->SetDrawThumbnails(false);
  controller->SelectToolByType(typeid(CfcRulerTool));
  EXPECT_TRUE(view->GetDrawContext()->GetDrawThumbnails());

  EXPECT_FALSE(view->m_showPaintTime);
  QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(view->m_showPaintTime);
}

// An editing tool that counts what reaches it.
class RecordingTool : public CfcTool {
public:
  void OnButtonDown(CdnToolEvent&) override { ++presses; }
  void OnMouseMove(CdnToolEvent&) override { ++moves; }
  void OnMouseDrag(CdnToolEvent&) override { ++drags; }
  int presses = 0, moves = 0, drags = 0;
};

TEST_F(CfcToolControllerWindow, PhotoLockGuardKeepsARecordingToolAway) {
  auto* tool = new RecordingTool;
  // The tool was accepted, so the test does not delete it, unlike the refused duplicate in the
  // registry test. It has a type of its own, which is what allows it beside the built-in tools.
  ASSERT_TRUE(controller->AddTool(tool));
  controller->SelectToolByType(typeid(RecordingTool));
  // The camera of a photo that is not solved.
  auto* photo = new CdnShot;
  photo->SetImageSize(640, 480);
  window->GetKernel()->Database()->AddShot(photo, false);
  CsgCamera shot;
  CsgShotCamEditor(&shot).BindShot(*photo);
  shot.SetCalibrated(false);
  view->BindShotCamera(&shot);
  view->SetOnShot(true);
  // One gesture gives a move without a button, a press, a drag and a release, then another move.
  // It ends at (70, 55), away from its start at (40, 40), so the pointer really moves again when
  // the gesture is repeated.
  auto gesture = [&] {
    MovePointer(view, QPoint(40, 40));
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 40));
    MovePointer(view, QPoint(60, 50), Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 50));
    MovePointer(view, QPoint(70, 55));
  };
  gesture();
  // The counters only go up, so a sum of zero means that none of the three handlers was reached.
  EXPECT_EQ(tool->presses + tool->moves + tool->drags, 0);
  EXPECT_EQ(controller->GetDrawnTool(view), nullptr);
  // The same gesture is repeated with just this flag changed, so the lock, and not a misplaced
  // pointer, must have held the events back before. The counts are compared with zero and not with
  // exact numbers, because how many moves arrive depends on the window system.
  tool->m_needsCalibratedView = false;
  gesture();
  EXPECT_GT(tool->presses, 0);
  EXPECT_GT(tool->moves, 0);
  EXPECT_GT(tool->drags, 0);
  EXPECT_EQ(controller->GetDrawnTool(view), tool);
  view->SetOnShot(false);
  view->BindShotCamera(nullptr);
}

TEST_F(CfcToolControllerWindow, SnapLockKeysByRealEvents) {
  controller->SelectToolByType(typeid(CfcRulerTool));
  auto* ruler = dynamic_cast<CfcTool*>(Tool(typeid(CfcRulerTool)));
  ASSERT_NE(ruler, nullptr);
  CfcSnapEvent& snap = ruler->GetSnap();
  // Tab steps the line lock through the axes and wraps round: the fourth press is back at X. The
  // loop thus ends locked on the X axis, which the plane check below relies on.
  for (const char* name : {"X axis", "Y axis", "Z axis", "X axis"}) {
    QTest::keyClick(view, Qt::Key_Tab);
    ASSERT_TRUE(snap.IsLockedOnLine()) << name;
    EXPECT_EQ(snap.GetLineLocks()[0].name, CdnString(name));
  }
  // Ctrl+Tab turns the line lock into a lock on the plane perpendicular to it, so the X axis gives
  // the normal (1, 0, 0). Pressed again, it locks on the line along that normal, shown in red.
  QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_TRUE(snap.IsLockedOnPlane());
  EXPECT_EQ(snap.GetPlaneLocks()[0].Normal(), CdnVect3<double>(1, 0, 0));
  QTest::keyClick(view, Qt::Key_Tab, Qt::ControlModifier);
  ASSERT_TRUE(snap.IsLockedOnLine());
  EXPECT_EQ(snap.GetLineLocks()[0].name, CdnString("plane nomal"));
  EXPECT_EQ(snap.GetLockColour(), CfcBgr::Rgb(255, 0, 0));

  // Escape: the gizmo closes, then the locks go, then the controller takes
  // the key (back to the default editing tool).
  ruler->GetSnappingMenu().SetActive(true);
  // Each Escape undoes one layer only, so after every press the next layer is checked to be still
  // there: the locks after the first, the selected ruler after the second.
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(ruler->GetSnappingMenu().IsActive());
  EXPECT_TRUE(snap.IsLocked());
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_FALSE(snap.IsLocked());
  EXPECT_EQ(controller->GetSelectedTool(), ruler);
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_NE(controller->GetSelectedTool(), ruler);
}

TEST_F(CfcToolControllerWindow, KeyCAimsTheViewAndQuickZoomReturns) {
  controller->SelectToolByType(typeid(CfcRulerTool));
  auto* ruler = dynamic_cast<CfcTool*>(Tool(typeid(CfcRulerTool)));
  ASSERT_NE(ruler, nullptr);
  CsgCamera* camera = view->GetCamera();
  const CdnVect3<double> point(1.5, -0.5, 0.25);
  // The snap target is filled in by hand, so the aim does not depend on what lies under the
  // pointer.
  ruler->GetSnap().Target().kind = CfcSnapEvent::kVertices;
  ruler->GetSnap().Target().point = point;
  QTest::qWait(600);  // away from any earlier press of c
  QTest::keyClick(view, Qt::Key_C);
  // The camera's origin in world space is the eye, and it looks along its own negative z axis.
  const CdnVect3<double> eye = camera->PointToWorld({0, 0, 0});
  const CdnVect3<double> look = camera->DirectionToWorld({0, 0, -1});
  const CdnVect3<double> toPoint = point - eye;
  // The length of the cross product divided by both lengths is the sine of the angle between them,
  // so the test does not depend on the distance to the point. A bound of 1e-9 leaves room for
  // rounding only.
  EXPECT_LT(look.Cross(toPoint).Length() / (look.Length() * toPoint.Length()), 1e-9) << "aimed at the point";
  const QPoint centre = view->mapToGlobal(QPoint(view->GetViewportWidth() / 2, view->GetViewportHeight() / 2));
  // The pointer is moved to the centre of the view too; two pixels allow for rounding.
  EXPECT_LE((QCursor::pos() - centre).manhattanLength(), 2);
  // A second c within 500 ms turns only the other views (none here). The
  // pair is pressed again when the load held the second press back longer.
  for (int attempt = 1;; ++attempt) {
    ruler->GetSnap().Target().point = point;
    // Longer than the 500 ms pairing time, so the first press of each attempt counts as a single
    // one and not as the second of the previous pair.
    QTest::qWait(600);
    QElapsedTimer pair;
    // Started before the first press and read after the second, so the measured time is never
    // shorter than the gap between them. A reading below 500 proves that the two were a pair.
    pair.start();
    QTest::keyClick(view, Qt::Key_C);
    // The target is moved elsewhere between the presses. If the second press aimed this view too,
    // its direction would change, and the exact comparison below would fail.
    ruler->GetSnap().Target().point = {-3, 2, 1};
    const CdnVect3<double> before = camera->DirectionToWorld({0, 0, -1});
    QTest::keyClick(view, Qt::Key_C);
    // Attempts 1 to 19 are repeated when they were too slow. The twentieth falls through to the
    // assertion, so a machine that is always too slow fails the test instead of looping for ever.
    if (pair.elapsed() >= 500 && attempt < 20) continue;
    ASSERT_LT(pair.elapsed(), 500) << "no two presses of c came within 500 ms";
    EXPECT_EQ(camera->DirectionToWorld({0, 0, -1}), before);
    break;
  }

  // Quick zoom twice: the focal length comes back.
  const double focal = CsgFreeCamEditor(camera).GetFocalLength(32);
  // The same key zooms in and back, with the state kept per view. The zoom only has to exceed 1.5
  // times the focal length, while the return has to match the old value to a relative 1e-9.
  QTest::keyClick(view, Qt::Key_Z);
  EXPECT_TRUE(CfcTool::IsQuickZoomed(view));
  EXPECT_GT(CsgFreeCamEditor(camera).GetFocalLength(32), focal * 1.5);
  QTest::keyClick(view, Qt::Key_Z);
  EXPECT_FALSE(CfcTool::IsQuickZoomed(view));
  EXPECT_NEAR(CsgFreeCamEditor(camera).GetFocalLength(32), focal, 1e-9 * focal);
}

// The scene's world-space validation ends the world-space tool, which lets
// go of the world space it edited.
TEST_F(CfcToolControllerWindow, ValidatingTheWorldSpaceFinishesTheWorldSpaceTool) {
  CfcScene& scene = window->GetKernel()->Scene();
  controller->SelectToolByType(typeid(CfcSnapWSTool));
  auto* tool = dynamic_cast<CfcSnapWSTool*>(controller->GetActiveTool());
  ASSERT_NE(tool, nullptr);
  // The tool must be holding a world space now, or finding none after the validation would prove
  // nothing.
  ASSERT_NE(tool->GetWorldSpace(), nullptr);
  EXPECT_TRUE(controller->ActiveToolDefinesWorldSpace());
  // Called on the scene, not on the controller, so the test covers the whole way from the scene to
  // the active tool. Here the tool is the selected one, not an exclusive one as in the earlier
  // test.
  scene.OnValidateWorldSpace();
  EXPECT_EQ(tool->GetWorldSpace(), nullptr);
}

}  // namespace
