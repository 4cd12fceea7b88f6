// The command handler's table: enabled and checked rules before a project
// and in a real editor window (xvfb-run), the tool and navigation commands,
// the selection filter and the display toggles.
#include "QtTestSupport.h"

#include "commands/CfcCommandHandler.h"
#include "commands/CfcCommandTable.h"
#include "commands/CfcProjectInfoDlg.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "tools/core/CfcViewTransition.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>

#include <gtest/gtest.h>

#include <typeinfo>

namespace {

struct IdSub {
  std::int32_t id;
  std::int32_t sub;
};

// Entries offered before any project exists.
const IdSub kAlwaysEnabled[] = {{100000, -1}, {100024, -1}, {100025, -1}, {100026, -1}, {100027, -1}, {100028, -1},
                                {100029, -1}, {100030, -1}, {100031, -1}, {100061, -1}, {100062, -1}, {100066, -1},
                                {100073, -1}, {100091, -1}, {100111, -1}, {100118, -1}, {100136, -1}, {100147, -1},
                                {100155, -1}, {100160, -1}, {100161, -1}, {100163, -1}};
// Entries of the workflow evaluation: off without kernel, viewport, scene
// and tool controller.
const IdSub kWorkflow[] = {{100021, 0},  {100021, 9},       {100095, -1}, {100103, -1}, {100104, -1},
                           {100105, -1}, {100106, -1},      {100107, -1}, {100115, -1}, {100150, -1},
                           {100151, -1}, {8000065, 100034}, {8000064, 1}, {8000064, 11}};

TEST(CfcCommandHandlerBeforeProject, AlwaysEnabledEntriesStayOnAndTheRestIsOff) {
  TestApp();
  CfcCommandHandler handler;
  for (const IdSub& c : kAlwaysEnabled)
    EXPECT_TRUE(handler.IsCommandEnabled(c.id, c.sub)) << c.id;
  for (const IdSub& c : kWorkflow) {
    EXPECT_FALSE(handler.IsCommandEnabled(c.id, c.sub)) << c.id << "/" << c.sub;
    EXPECT_FALSE(handler.IsCommandChecked(c.id, c.sub)) << c.id << "/" << c.sub;
  }
  EXPECT_FALSE(handler.IsCommandEnabled(100072, -1));  // never offered
  EXPECT_FALSE(handler.IsCommandEnabled(100159, -1));
  EXPECT_FALSE(handler.IsCommandEnabled(123456, -1));
  // Unknown ids and rows without their target object run only the tail.
  EXPECT_FALSE(handler.ExecuteCommand(123456, -1));
  EXPECT_FALSE(handler.ExecuteCommand(100103, -1));
  EXPECT_FALSE(handler.ExecuteCommand(8000064, 10));
}

TEST(CfcCommandTable, SelectionFilterValuesAndTicks) {
  const struct {
    std::int32_t sub, value;
  } writes[] = {{1, 8}, {4, 32}, {7, 512}, {8, 1024}, {9, 2048}, {10, 3112}, {11, -1}, {0, -1}, {42, -1}, {-1, -1}};
  for (const auto& w : writes)
    EXPECT_EQ(SelectionFilterForSub(w.sub), w.value) << w.sub;

  const struct {
    std::int32_t sub, filter;
    bool checked;
  } ticks[] = {{1, 8, true},      {1, 40, false},   {4, 32, true},     {7, 512, true}, {8, 1024, true},
               {9, 2048, true},   {10, 3112, true}, {10, 1064, true},  // distance bit clear still ticks
               {10, 1576, false},                                      // cameras bit set
               {10, 40, false},   {11, -1, true},   {11, 3112, false}, {2, 8, false}};
  for (const auto& t : ticks)
    EXPECT_EQ(IsSelectionFilterChecked(t.sub, t.filter), t.checked) << t.sub << " " << t.filter;
}

TEST(CfcCommandTable, RowsForEverySubAndExactSubs) {
  ASSERT_NE(FindCommandRow(8000064, 99), nullptr);
  EXPECT_EQ(FindCommandRow(8000064, 99), FindCommandRow(8000064, 1));
  EXPECT_NE(FindCommandRow(100021, 5), nullptr);
  EXPECT_EQ(FindCommandRow(100103, 3), nullptr);
  EXPECT_EQ(FindCommandRow(100000, -1)->action, nullptr);
}

void CommandsTestSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

class CfcCommandHandlerWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    static QTemporaryDir work;
    CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
    CommandsTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    CommandsTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
    CommandsTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                        work.path() + QStringLiteral("/working"));
    InstallEditorTools();
    window = std::make_unique<CfcApp>();
    handler = std::make_unique<CfcCommandHandler>();
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    ASSERT_NE(controller, nullptr);
    context = window->GetView()->GetDrawContext();
    ASSERT_NE(context, nullptr);
  }
  void TearDown() override {
    handler.reset();
    window.reset();
    IfcEditorTools::SetFactory({});
    CfcViewTransition::Get().Stop();
  }
  // As a bound action does: execute only when enabled.
  void Trigger(std::int32_t id, std::int32_t sub = -1) {
    ASSERT_TRUE(handler->IsCommandEnabled(id, sub)) << id << "/" << sub;
    handler->ExecuteCommand(id, sub);
  }
  bool ActiveIs(const std::type_info& type) const {
    return controller->GetActiveTool() && typeid(*controller->GetActiveTool()) == type;
  }

  std::unique_ptr<CfcApp> window;
  std::unique_ptr<CfcCommandHandler> handler;
  CfcToolController* controller = nullptr;
  CsgDrawContext* context = nullptr;
};

TEST_F(CfcCommandHandlerWindow, NavigationCommandsToggleBackAndTickTheirEntries) {
  for (const IdSub& c : kWorkflow)
    EXPECT_TRUE(handler->IsCommandEnabled(c.id, c.sub)) << c.id << "/" << c.sub;
  Trigger(100150);
  EXPECT_TRUE(handler->IsCommandChecked(100150, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100159, -1));

  const struct {
    std::int32_t id;
    const std::type_info& tool;
    std::int32_t alsoChecked;
    bool togglesBack;
  } rows[] = {{100103, typeid(CfcPanTool), -1, true},
              {100104, typeid(CfcFreeOrbitTool), -1, true},
              {100106, typeid(CfcDollyTool), -1, true},
              {100105, typeid(CfcZoomTool), 100106, false},
              {100107, typeid(CfcRollTool), -1, false}};
  for (const auto& row : rows) {
    Trigger(row.id);
    EXPECT_TRUE(ActiveIs(row.tool)) << row.id;
    EXPECT_TRUE(handler->IsCommandChecked(row.id, -1)) << row.id;
    if (row.alsoChecked != -1) EXPECT_TRUE(handler->IsCommandChecked(row.alsoChecked, -1)) << row.id;
    EXPECT_FALSE(handler->IsCommandChecked(100150, -1)) << row.id;
    EXPECT_TRUE(handler->IsCommandEnabled(100159, -1)) << row.id;
    Trigger(row.id);
    if (row.togglesBack) {
      EXPECT_TRUE(ActiveIs(typeid(CfcSelectTool))) << row.id;
    } else {
      EXPECT_TRUE(ActiveIs(row.tool)) << row.id;
      Trigger(100159);
      EXPECT_TRUE(ActiveIs(typeid(CfcSelectTool))) << row.id;
    }
  }
  // The lasso and the ruler are editing tools.
  Trigger(100151);
  EXPECT_TRUE(ActiveIs(typeid(CfcStrokeTool)));
  EXPECT_TRUE(handler->IsCommandChecked(100151, -1));
  Trigger(8000065, 100034);
  EXPECT_TRUE(handler->IsCommandChecked(8000065, 100034));
  EXPECT_TRUE(handler->IsCommandEnabled(100033, -1));
  EXPECT_FALSE(handler->IsCommandEnabled(100146, -1));
}

TEST_F(CfcCommandHandlerWindow, SelectionFilterReachesDrawContextAndScene) {
  const struct {
    std::int32_t sub, value;
  } cases[] = {{1, 8}, {4, 32}, {7, 512}, {8, 1024}, {9, 2048}, {10, 3112}, {11, -1}, {5, -1}};
  for (const auto& c : cases) {
    Trigger(8000064, c.sub);
    EXPECT_EQ(context->GetSelectionMode(), c.value) << c.sub;
    EXPECT_EQ(window->GetKernel()->Scene().GetSelectionMode(), c.value) << c.sub;
    if (c.sub != 5) EXPECT_TRUE(handler->IsCommandChecked(8000064, c.sub)) << c.sub;
  }
}

TEST_F(CfcCommandHandlerWindow, DisplayTogglesFlipTheirFlagAndMirrorIt) {
  const struct {
    std::int32_t id;
    bool (CsgDrawContext::*get)() const;
  } rows[] = {{100024, &CsgDrawContext::GetDrawManualLocators}, {100025, &CsgDrawContext::GetDrawCameras},
              {100026, &CsgDrawContext::GetDrawSplats},         {100027, &CsgDrawContext::GetDrawGrid},
              {100029, &CsgDrawContext::GetDrawDimensions},     {100030, &CsgDrawContext::GetDrawBackgroundImage},
              {100031, &CsgDrawContext::GetDrawGuidingLines},   {100032, &CsgDrawContext::GetDrawLocatorLabels},
              {100163, &CsgDrawContext::GetDrawAnimationPath}};
  for (const auto& row : rows) {
    const bool before = (context->*row.get)();
    EXPECT_EQ(handler->IsCommandChecked(row.id, -1), before) << row.id;
    Trigger(row.id);
    EXPECT_EQ((context->*row.get)(), !before) << row.id;
    EXPECT_EQ(handler->IsCommandChecked(row.id, -1), !before) << row.id;
  }
  // "Labels" is offered only while locators are drawn.
  context->SetDrawLocators(false);
  EXPECT_FALSE(handler->IsCommandEnabled(100032, -1));
}

TEST_F(CfcCommandHandlerWindow, ProjectInformationOpensModallyWithTheEmptyProjectsCounts) {
  QString faces, title;
  bool pointsShown = false, durationShown = true;
  QTimer::singleShot(0, [&] {
    auto* dialog = dynamic_cast<CfcProjectInfoDlg*>(QApplication::activeModalWidget());
    if (!dialog) return;
    title = dialog->windowTitle();
    faces = dialog->ui.m_pLaNumberOfFaces->text();
    pointsShown = dialog->ui.m_pLaNumberOfAuto->isVisible();
    durationShown = dialog->ui.m_pLaComputingTime->isVisible();
    QTest::keyClick(dialog, Qt::Key_Escape);
  });
  Trigger(100028);
  EXPECT_EQ(title, QStringLiteral("Project Information"));
  EXPECT_EQ(faces, QStringLiteral("0"));
  EXPECT_TRUE(pointsShown);
  EXPECT_FALSE(durationShown);
}

}  // namespace

namespace {

TEST(CfcProjectInfoDlg, FillsTheCountsAndHidesTheRowsThatDoNotApply) {
  TestApp();
  const struct {
    std::int64_t faces;
    bool pointsShown;
  } cases[] = {{0, true}, {12, false}};
  for (const auto& c : cases) {
    CfcProjectInfoDlg dialog;
    CfcProjectCounts counts;
    counts.shotsInScene = 5;
    counts.calibratedShots = 3;
    counts.computedPoints = 120;
    counts.manualPoints = 2;
    counts.lines = 1;
    counts.measures = 1;
    counts.meshFaces = c.faces;
    FillProjectInfo(dialog, counts);
    dialog.show();
    const CfcProjectInfoUI& ui = dialog.ui;
    EXPECT_EQ(ui.m_pLaNumberOfAuto->isVisible(), c.pointsShown);
    EXPECT_EQ(ui.label->isVisible(), c.pointsShown);
    if (c.pointsShown) EXPECT_EQ(ui.m_pLaNumberOfAuto->text(), QStringLiteral("120"));
    EXPECT_FALSE(ui.m_pLaComputingTime->isVisible());
    EXPECT_FALSE(ui.label_3->isVisible());
    EXPECT_EQ(ui.m_pLaNumberOfManual->text(), QStringLiteral("2"));
    EXPECT_EQ(ui.m_pLaLines->text(), QStringLiteral("1"));
    EXPECT_EQ(ui.m_pLaMeasures->text(), QStringLiteral("1"));
    EXPECT_EQ(ui.m_pLaNumberOfFaces->text(), QString::number(c.faces));
    EXPECT_EQ(ui.m_pProgressNumberOfStitched->maximum(), 5);
    EXPECT_EQ(ui.m_pProgressNumberOfStitched->value(), 3);
    EXPECT_EQ(ui.m_pProgressNumberOfStitched->text(), QStringLiteral("3 on 5 (60%)"));
    // Hidden rows keep the grid positions of the others.
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(ui.m_pLaNumberOfManual), &row, &column, &rowSpan,
                                   &columnSpan);
    EXPECT_EQ(row, 3);
    ui.gridLayout->getItemPosition(ui.gridLayout->indexOf(ui.m_pLaMeasures), &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(row, 7);
    // Not resizable.
    EXPECT_EQ(dialog.minimumSize(), QSize(300, 200));
    EXPECT_EQ(dialog.maximumSize(), QSize(300, 200));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Project Information"));
  }
}

}  // namespace
