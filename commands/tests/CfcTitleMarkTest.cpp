// The project's changed mark and the window title, through the editor's
// commands (xvfb-run): only a change marks the project, and the title says
// what the project is while a box is up. Also the reference distance's
// reset from its menu.
#include "QtTestSupport.h"
#include "commands/tests/EditorWindowFixture.h"
#include "commands/CfcCommandHandler.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcCommandIds.h"
#include "editor/CfcEditorKernel.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "toolcore/CfcSnapEvent.h"
#include "tools/CfcReferenceDistanceTool.h"
#include "tools/CfcSnapWSTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QInputDialog>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

using namespace zp;

namespace {

// A locator at `at` and its node added to db: the node's id.
std::int32_t AddLocatorAt(CdnDatabase* db, const CdnVect3<double>& at) {
  auto* locator = new CdnLocator;
  locator->SetPosition(at);
  auto* node = new CsgLocator(db);
  node->SetLocatorId(db->AddLocator(locator, false));
  node->GetTransform().SetTranslation(at);
  db->AddEntity(node, false);
  return node->GetId();
}

class ChangedMarkWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    static QTemporaryDir work;
    editor_window_fixture::PrepareEditorWindowSettings(work.path());
    ASSERT_NO_FATAL_FAILURE(editor_window_fixture::ShowEditorWindowWithHandler(window, handler));
    controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    ASSERT_NE(controller, nullptr);
  }
  void TearDown() override {
    if (handler) handler->NewProject(false);
    editor_window_fixture::CloseEditorWindowWithHandler(window, handler);
  }
  // Two grey photos written to dir, loaded and saved as dir/name (after
  // `before` ran on the loaded photos), then opened: its path, empty when
  // that failed.
  QString OpenGrayProject(const QTemporaryDir& dir, const QString& name, const std::function<void()>& before = {}) {
    std::vector<CdnString> files;
    for (const char* photo : {"a.jpg", "b.jpg"}) {
      QImage image(32, 24, QImage::Format_RGB32);
      image.fill(Qt::gray);
      if (!image.save(dir.filePath(QString::fromLatin1(photo)), "JPEG")) return QString();
      files.emplace_back(dir.filePath(QString::fromLatin1(photo)));
    }
    const QString project = dir.filePath(name);
    if (!handler->LoadPhotos(files, 0, -1, CdnString(QStringLiteral("Camera Device")), 49.1343)) return QString();
    if (before) before();
    if (!handler->SaveProject(false, project, 1) || !handler->OpenProject(CdnString(project), false, false))
      return QString();
    return project;
  }
  bool Marked() const { return window->GetKernel()->Database()->IsModified(); }
  bool TitleMarked() const { return window->windowTitle().endsWith(QLatin1Char('*')); }

  std::unique_ptr<CfcApp> window;
  std::unique_ptr<CfcCommandHandler> handler;
  CfcToolController* controller = nullptr;
};

// Entering Define World Coordinate System or Define Reference Distance from
// the menu and leaving it again, with nothing changed, leaves the project
// unmarked: Quit would ask about nothing.
TEST_F(ChangedMarkWindow, EnteringTheWorldSpaceToolsMarksNothing) {
  QTemporaryDir dir;
  ASSERT_FALSE(OpenGrayProject(dir, QStringLiteral("Plain.3dp")).isEmpty());
  ASSERT_FALSE(Marked());
  ASSERT_FALSE(TitleMarked()) << window->windowTitle().toStdString();
  const struct {
    std::int32_t sub;
    const std::type_info& tool;
  } tools[] = {{kSubDefineWorldSpace, typeid(CfcSnapWSTool)},
               {kSubDefineReferenceDistance, typeid(CfcReferenceDistanceTool)},
               {kSubDefineWorldSpace, typeid(CfcSnapWSTool)}};
  for (const auto& t : tools) {
    ASSERT_TRUE(handler->IsCommandEnabled(CfckFacetorKernel::kCmdToolChoice, t.sub)) << t.sub;
    handler->ExecuteCommand(CfckFacetorKernel::kCmdToolChoice, t.sub);
    ASSERT_TRUE(controller->GetSelectedTool() && typeid(*controller->GetSelectedTool()) == t.tool) << t.sub;
    EXPECT_FALSE(Marked()) << t.sub;
    EXPECT_FALSE(TitleMarked()) << t.sub << " " << window->windowTitle().toStdString();
  }
  controller->SelectDefaultEditTool();
  handler->RefreshState();
  EXPECT_FALSE(Marked());
  EXPECT_FALSE(TitleMarked()) << window->windowTitle().toStdString();
}

// A reference distance saved without a frame is the world space of both
// tools once reopened: Define World Coordinate System takes it (without a
// mark), and Define Reference Distance then shows its pair and length.
TEST_F(ChangedMarkWindow, AReopenedScaleIsTheWorldSpaceOfBothTools) {
  QTemporaryDir dir;
  const QString project = OpenGrayProject(dir, QStringLiteral("Scaled.3dp"), [this] {
    CdnDatabase* db = window->GetKernel()->Database();
    const std::int32_t ends[2] = {AddLocatorAt(db, {0, 0, 0}), AddLocatorAt(db, {2.5, 0, 0})};
    auto* space = new CsgWorldSpace;
    space->SetScaleLocators(ends[0], ends[1]);
    space->SetValidatedDistance(2.5);
    space->SetReferenceDistance(2.5);
    db->AddEntity(space, false);
  });
  ASSERT_FALSE(project.isEmpty());
  ASSERT_FALSE(Marked());
  handler->ExecuteCommand(CfckFacetorKernel::kCmdToolChoice, kSubDefineWorldSpace);
  ASSERT_TRUE(controller->GetSelectedTool() && typeid(*controller->GetSelectedTool()) == typeid(CfcSnapWSTool));
  EXPECT_FALSE(Marked());
  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  auto* tool = dynamic_cast<CfcReferenceDistanceTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->GetPickCount(), 2);
  EXPECT_NEAR(tool->GetDistance(), 2.5, 1e-9);
  int spaces = 0;
  CdnDatabase* db = window->GetKernel()->Database();
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    spaces += dynamic_cast<CsgWorldSpace*>(it.Current()) != nullptr;
  EXPECT_EQ(spaces, 1);
  EXPECT_FALSE(Marked());
}

}  // namespace

namespace {

// "Reset Reference Distance" from the tool's menu after two points and a
// length of 2.5: the ends go, Validate is greyed and validating applies no
// scale (the scene keeps its size); so does a later validation of the
// world coordinate system.
TEST_F(ChangedMarkWindow, ResetReferenceDistanceLeavesNothingToValidate) {
  QTemporaryDir dir;
  const QString project = OpenGrayProject(dir, QStringLiteral("Reset.3dp"));
  ASSERT_FALSE(project.isEmpty());
  CdnDatabase* db = window->GetKernel()->Database();
  const std::int32_t ends[2] = {AddLocatorAt(db, {0, 0, 0}), AddLocatorAt(db, {5.64, 0, 0})};
  handler->ExecuteCommand(CfckFacetorKernel::kCmdToolChoice, kSubDefineReferenceDistance);
  auto* tool = dynamic_cast<CfcReferenceDistanceTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  // The two points as the snap reports them under the pointer; 2.5 entered.
  auto answered = AnswerModal([](QWidget* widget) {
    auto* box = qobject_cast<QInputDialog*>(widget);
    if (!box) return false;
    box->setDoubleValue(2.5);
    box->accept();
    return true;
  });
  for (const std::int32_t end : ends) {
    tool->GetSnap().Target().kind = CfcSnapEvent::kLocators;
    tool->GetSnap().Target().entityId = end;
    CdnToolEvent up(window->GetView(), kToolMouseEvent, 10, 10);
    tool->OnButtonUp(up);
  }
  ASSERT_EQ(*answered, 1);
  ASSERT_EQ(tool->GetPickCount(), 2);
  ASSERT_TRUE(handler->IsCommandEnabled(kCmdValidate, -1)) << "a distance to validate";

  handler->ExecuteCommand(kCmdResetTool, -1);
  EXPECT_EQ(tool->GetEnd(0), -1);
  EXPECT_EQ(tool->GetEnd(1), -1);
  EXPECT_EQ(tool->GetPickCount(), 0);
  EXPECT_FALSE(handler->IsCommandEnabled(kCmdValidate, -1)) << "nothing left to validate";
  CsgWorldSpace* space = tool->GetWorldSpace();
  ASSERT_NE(space, nullptr);
  EXPECT_DOUBLE_EQ(space->GetReferenceDistance(), space->GetValidatedDistance()) << "no scale pending";
  // Validated anyway (Return in the tool, or the world coordinate system's
  // validation), the points stay 5.64 apart.
  CdnToolEvent enter(window->GetView(), 0, 0, 0);
  enter.key = Qt::Key_Return;
  tool->OnKeyDown(enter);
  handler->ExecuteCommand(kCmdValidate, -1);
  window->GetKernel()->Scene().OnWorldSpaceChanged(space);
  const auto position = [db](std::int32_t id) { return CsgWorldSpace::GetLocatorPosition(db, id); };
  EXPECT_NEAR((position(ends[1]) - position(ends[0])).Length(), 5.64, 1e-9);
}

}  // namespace
