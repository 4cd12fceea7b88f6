// The editor's tool controller with its 23 tools, driven through the editor
// window and real QTest events where the routing matters (xvfb-run).
#include "QtTestSupport.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcViewSplitter.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "tools/core/CfcViewTransition.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

void ToolsTestSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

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
  EXPECT_NE(dynamic_cast<CfcCreatePolylineTool*>(controller.GetTool(typeid(CfcStrokeTool))), nullptr);
  EXPECT_NE(dynamic_cast<CfcCameraTool*>(controller.GetTool(typeid(CfcSnapOrbitTool))), nullptr);
  EXPECT_EQ(controller.GetThumbnailTool(), controller.GetTool(typeid(CfcThumbnailTool)));
  EXPECT_EQ(controller.GetPhotoNavTool(), controller.GetTool(typeid(CfcPhotoNavTool)));
  EXPECT_EQ(controller.GetAnimationPathTool(), controller.GetTool(typeid(CfcAnimationPathTool)));
  EXPECT_EQ(controller.GetSelectedTool(), nullptr) << "the window selects the first tool";

  auto* second = new CfcSelectTool;
  EXPECT_FALSE(controller.AddTool(second)) << "one tool per type";
  delete second;

  // The placeholders accept no event.
  CdnToolEvent event(nullptr, kToolLeftButton | kToolMouseEvent, 5, 5);
  EXPECT_FALSE(controller.AcceptsEvent(event));
  controller.SelectCurrentTool(event);
  EXPECT_EQ(controller.GetOverrideTool(), nullptr);
}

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
  EXPECT_FALSE(controller.SetModalToolByType(typeid(int)));
  EXPECT_EQ(controller.GetState(), CdnToolController::kIdle);
  EXPECT_TRUE(controller.SetModalToolByType(typeid(CfcRulerTool)));
  EXPECT_EQ(controller.GetState(), CdnToolController::kExclusive);
}

class CfcToolControllerWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    static QTemporaryDir work;
    CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
    ToolsTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    ToolsTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
    ToolsTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                     work.path() + QStringLiteral("/working"));
    InstallEditorTools();
    window = std::make_unique<CfcApp>();
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    ASSERT_NE(controller, nullptr);
    view = window->GetView();
  }
  void TearDown() override {
    window.reset();
    IfcEditorTools::SetFactory({});
    CfcViewTransition::Get().Stop();
  }
  CdnTool* Tool(const std::type_info& type) const { return controller->GetTool(type); }

  std::unique_ptr<CfcApp> window;
  CfcToolController* controller = nullptr;
  Cfc3DView* view = nullptr;
};

TEST_F(CfcToolControllerWindow, EscapeReturnsToTheDefaultEditingTool) {
  // Start-up without "defaultIsRect": the stroke tool, which Escape returns to.
  EXPECT_EQ(controller->GetSelectedTool(), Tool(typeid(CfcStrokeTool)));
  controller->SelectToolByType(typeid(CfcRulerTool));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(controller->GetSelectedTool(), Tool(typeid(CfcStrokeTool)));

  controller->SelectToolByType(typeid(CfcSelectTool));
  controller->SelectToolByType(typeid(CfcRulerTool));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(controller->GetSelectedTool(), Tool(typeid(CfcSelectTool)));
}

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

  shot.SetCalibrated(true);
  controller->SelectToolByType(typeid(CfcRulerTool));
  EXPECT_FALSE(controller->IsViewBlockedForTool(probe));
  view->SetOnShot(false);
  view->BindShotCamera(nullptr);
}

TEST_F(CfcToolControllerWindow, PressInterruptsAFlight) {
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.Start(*view->GetCamera(), nullptr, {0.0, 0.0, 4.0});
  view->StartTimer(99, 100000);
  view->SetOnShot(true);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_FALSE(flight.IsRunning());
  EXPECT_FALSE(view->IsTimerRunning(99));
  EXPECT_FALSE(view->IsOnShot());
}

TEST_F(CfcToolControllerWindow, SelectingAToolTurnsTheStripOnAndCtrlShiftITogglesPaintTime) {
  view->GetDrawContext()->SetDrawThumbnails(false);
  controller->SelectToolByType(typeid(CfcRulerTool));
  EXPECT_TRUE(view->GetDrawContext()->GetDrawThumbnails());

  EXPECT_FALSE(view->m_showPaintTime);
  QTest::keyClick(view, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(view->m_showPaintTime);
}

}  // namespace
