// The ruler and reference distance tools: the unit labels as a table, and in
// the editor window (xvfb-run) a distance ruler built with real events on
// the unit cube, the ruler's keys, and the reference pair with its distance
// box and redefinition question answered from a timer.
#include "ToolsEditorWindow.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "database/elements/CdnLocator.h"
#include "editor/CkvMsDNSA.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "tools/CfcReferenceDistanceTool.h"
#include "editor/CfcScene.h"
#include "tools/CfcRulerTool.h"
#include "tools/CfcSelectTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDockWidget>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <memory>
#include <numbers>

using namespace zp;

namespace {

using RV = CdnVect3<double>;

// A point placed in one photo only: a locator without a position and its node.
CsgLocator* AddUnplacedPoint(CdnDatabase* db) {
  auto* node = new CsgLocator(db);
  node->SetLocatorId(db->AddLocator(new CdnLocator, false));
  db->AddEntity(node, false);
  return node;
}

// Restores the measurement statics shared by every draw context.
struct MeasureUnitsGuard {
  int distance = CsgDrawContext::GetDistanceUnits();
  int angle = CsgDrawContext::GetAngleUnits();
  int decimals = CsgDrawContext::GetMeasurementDecimals();
  ~MeasureUnitsGuard() {
    CsgDrawContext::SetDistanceUnits(distance);
    CsgDrawContext::SetAngleUnits(angle);
    CsgDrawContext::SetMeasurementDecimals(decimals);
  }
};

TEST(CfcRulerToolUnits, LabelsInTheUsersUnitWithoutItsName) {
  MeasureUnitsGuard guard;
  struct Case {
    int unit, decimals;
    double metres;
    const char* text;
  } distances[] = {{5, 3, 1.0, "3.281"}, {5, 3, 2.0, "6.562"},   {0, 2, 1.0, "1000.00"},
                   {4, 1, 1.0, "39.4"},  {6, 4, 1000, "0.6214"}, {42, 2, 1.5, "1.50"}};
  for (const Case& c : distances) {
    CsgDrawContext::SetDistanceUnits(c.unit);
    CsgDrawContext::SetMeasurementDecimals(c.decimals);
    EXPECT_EQ(CfcRulerTool::FormatDistance(nullptr, c.metres), CdnString(c.text)) << c.unit;
  }
  const CsgAngleRuler right(0, 0, 0, 2, 0, 0, 0, 3, 0);
  struct AngleCase {
    int unit;
    const char* text;
  } angles[] = {{8, "90.00"}, {9, "100.00"}, {7, "1.57"}};
  CsgDrawContext::SetMeasurementDecimals(2);
  for (const AngleCase& c : angles) {
    CsgDrawContext::SetAngleUnits(c.unit);
    EXPECT_EQ(CfcRulerTool::FormatAngle(nullptr, right.GetAngle()), CdnString(c.text)) << c.unit;
  }
}

// The unit cube in the editor window, seen by the free view camera.
class RulerBoxScene : public ToolsEditorWindow {
protected:
  void SetUp() override {
    ToolsEditorWindow::SetUp();
    if (IsSkipped()) return;
    auto* cube = new CsgMesh;
    ASSERT_TRUE(CdnTopoMeshCreator(&cube->GetTopoMesh()).CreateCube(1.0f, 1.0f, 1.0f));
    db->AddEntity(cube, false);
    CsgCamera* camera = view->GetCamera();
    camera->GetTransform().SetTranslation({2.5, 2.0, 4.0});
    CsgFreeCamEditor(camera).LookAt({0, 0, 0}, {0, 1, 0});
    view->Refresh();
    QTest::qWait(20);
  }
  QPoint At(const RV& p) const {
    const double h[4] = {p.x, p.y, p.z, 1};
    const CdnVect2<double> v = view->GetDrawContext()->WorldToViewport(h);
    return QPoint(int(std::lround(v.x)), int(std::lround(view->GetDrawContext()->GetViewportHeight() - v.y)));
  }
  void Click(const QPoint& at) {
    MouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, {}, at);
  }
  template <class T> std::vector<T*> Entities() const {
    std::vector<T*> found;
    for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* e = dynamic_cast<T*>(it.Current())) found.push_back(e);
    return found;
  }
  CdnToolEvent KeyEvent(int key) const {
    CdnToolEvent event(view, 0, 0, 0);
    event.key = key;
    return event;
  }
  // As the command 100034 does.
  CfcRulerTool* StartDistanceRuler() {
    controller->SelectToolByType(typeid(CfcRulerTool));
    auto* ruler = dynamic_cast<CfcRulerTool*>(controller->GetSelectedTool());
    if (!ruler) return nullptr;
    ruler->SetRulerKind(1);
    ruler->SetEditExistingMode(true);
    return ruler;
  }
};

TEST_F(RulerBoxScene, TwoClicksOnCornersAddOneUndoableRuler) {
  CfcRulerTool* ruler = StartDistanceRuler();
  ASSERT_NE(ruler, nullptr);
  ASSERT_NE(ruler->GetDistanceRuler(), nullptr) << "a temporary ruler to build";
  EXPECT_TRUE(ruler->IsCreating());
  const RV a(0.5, 0.5, 0.5), b(-0.5, 0.5, 0.5);
  // The first move only enters the view.
  MouseMove(view, At(a) + QPoint(3, 3));
  Click(At(a));
  EXPECT_EQ(ruler->GetPointIndex(), 1);
  // Backspace: the first end is placed again.
  CdnToolEvent backspace = KeyEvent(Qt::Key_Backspace);
  ruler->OnKeyDown(backspace);
  EXPECT_EQ(ruler->GetPointIndex(), 0);
  EXPECT_TRUE(ruler->IsCreating());
  Click(At(a));
  MouseMove(view, At(b));
  Click(At(b));
  EXPECT_FALSE(ruler->IsCreating());
  EXPECT_EQ(ruler->GetDistanceRuler(), nullptr) << "the temporary ruler went to the scene";
  const std::vector<CsgDistanceRuler*> rulers = Entities<CsgDistanceRuler>();
  ASSERT_EQ(rulers.size(), 1u);
  EXPECT_NEAR(rulers[0]->GetDistance(), 1.0, 1e-9) << "snapped to the corners";
  EXPECT_NEAR((rulers[0]->PointToWorld(rulers[0]->GetFirstPoint()) - a).Length(), 0.0, 1e-9);
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_TRUE(Entities<CsgDistanceRuler>().empty()) << "one undo step";
}

// A hole in the surface: an end over empty space is refused with a word
// (it would lie on the working plane, off every surface), whichever end it
// is; Ctrl places it there on purpose.
TEST_F(RulerBoxScene, AnEndOverEmptySpaceIsRefusedWithANotice) {
  CfcRulerTool* ruler = StartDistanceRuler();
  ASSERT_NE(ruler, nullptr);
  const RV a(0.5, 0.5, 0.5);
  // A corner of the view, far from the cube.
  const QPoint empty(12, 12);
  MouseMove(view, At(a) + QPoint(3, 3));
  // The first end over empty space.
  MouseMove(view, empty);
  Click(empty);
  EXPECT_EQ(ruler->GetPointIndex(), 0);
  EXPECT_EQ(ruler->GetLastNotice(), CfcRulerTool::EmptySpaceNotice());
  Click(At(a));
  ASSERT_EQ(ruler->GetPointIndex(), 1);
  // The second end over empty space: nothing is measured.
  Click(empty);
  EXPECT_EQ(ruler->GetPointIndex(), 1);
  EXPECT_TRUE(ruler->IsCreating());
  EXPECT_TRUE(Entities<CsgDistanceRuler>().empty()) << "no measure ends off every surface";
  ASSERT_NE(view->GetThumbnailsView(), nullptr);
  EXPECT_EQ(view->GetThumbnailsView()->GetMessageText(), CfcRulerTool::EmptySpaceNotice());
  // With Ctrl the end goes there as asked.
  QTest::mouseMove(view, empty);
  QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, empty);
  EXPECT_EQ(Entities<CsgDistanceRuler>().size(), 1u);
}

// The refusal is read whole on the strip of the view beside the web panel in
// a 1280 x 1024 window, in the strip's own font; a message too long for a
// view is cut at its end, never at its start.
TEST_F(RulerBoxScene, TheEmptySpaceNoticeFitsTheStripBesideTheWebPanel) {
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  ASSERT_NE(window->GetDock(), nullptr);
  window->GetDock()->show();
  window->resize(1280, 1024);
  QTRY_VERIFY_WITH_TIMEOUT(window->width() == 1280 && window->GetDock()->isVisible() &&
                               view->width() <= 1280 - window->GetDock()->width(),
                           kHangGuardMs);
  strip->ShowMessage(CfcRulerTool::EmptySpaceNotice(), QString(), true, 0);
  QString text, detail;
  strip->FitMessage(view->width(), text, detail);
  EXPECT_EQ(text.toStdString(), CfcRulerTool::EmptySpaceNotice().toStdString()) << view->width();
  EXPECT_TRUE(detail.isEmpty());

  const QString longer = CfcRulerTool::EmptySpaceNotice().repeated(3);
  strip->ShowMessage(longer, QStringLiteral("detail"), true, 0);
  strip->FitMessage(view->width(), text, detail);
  EXPECT_LT(text.size(), longer.size());
  EXPECT_TRUE(text.endsWith(QChar(0x2026))) << text.toStdString();
  EXPECT_TRUE(longer.startsWith(text.chopped(1))) << "cut at the end only: " << text.toStdString();
  EXPECT_TRUE(detail.isEmpty());
}

// A point inside the cube lies behind its front faces, its marker drawn over
// them. A user's point is taken where its marker is drawn, also beside an
// axis line through the first end; an automatic one (drawn among the
// surfaces) and a user's point whose markers are not shown leave the end on
// the surface in front. The label says which.
TEST_F(RulerBoxScene, AnEndOnAMarkerDrawnOverTheSurfaceTakesThePoint) {
  CsgDrawContext* ctx = view->GetDrawContext();
  const bool manual = ctx->GetDrawManualLocators(), automatic = ctx->GetDrawAutoLocators();
  ASSERT_TRUE(ctx->GetDrawLocators());
  struct Case {
    RV point;
    bool automaticPoint, drawManual;
    bool takesPoint;
    const char* label;
  } cases[] = {{{0.3, -0.3, -0.3}, false, true, true, " [point] "},
               // Beside the upright axis through the first end: the point,
               // not the axis line near it.
               {{0.51, -0.3, 0.5}, false, true, true, " [point] "},
               {{-0.35, -0.35, 0.0}, true, true, false, " [edge] "},
               {{-0.3, -0.3, 0.3}, false, false, false, " [edge] "}};
  const RV corner(0.5, 0.5, 0.5);
  std::size_t made = 0;
  for (const Case& c : cases) {
    CsgLocator* point = AddLocatorAt(c.point);
    if (c.automaticPoint) point->GetLocator()->type = 1;
    ctx->SetDrawAutoLocators(true);
    ctx->SetDrawManualLocators(c.drawManual);
    CfcRulerTool* ruler = StartDistanceRuler();
    ASSERT_NE(ruler, nullptr);
    MouseMove(view, At(corner) + QPoint(3, 3));
    Click(At(corner));
    ASSERT_EQ(ruler->GetPointIndex(), 1);
    MouseMove(view, At(c.point) + QPoint(2, 0));
    Click(At(c.point));
    EXPECT_EQ(CfcSnapEvent::GetLastLabel().ToUtf8(), std::string(c.label)) << c.point;
    const std::vector<CsgDistanceRuler*> rulers = Entities<CsgDistanceRuler>();
    ASSERT_EQ(rulers.size(), ++made) << c.point;
    CsgDistanceRuler* measure = nullptr;
    for (CsgDistanceRuler* r : rulers)
      if ((r->PointToWorld(r->GetFirstPoint()) - corner).Length() < 1e-9 &&
          r->GetId() > (measure ? measure->GetId() : 0))
        measure = r;
    ASSERT_NE(measure, nullptr);
    const RV end = measure->PointToWorld(measure->GetSecondPoint());
    if (c.takesPoint) {
      EXPECT_NEAR((end - c.point).Length(), 0.0, 1e-9) << c.point;
      EXPECT_NEAR(measure->GetDistance(), (c.point - corner).Length(), 1e-9);
    } else {
      // On a face of the cube, in front of the point.
      const double onFace = std::max({std::fabs(end.x), std::fabs(end.y), std::fabs(end.z)});
      EXPECT_NEAR(onFace, 0.5, 1e-6) << c.point;
      const RV eye = view->GetCamera()->PointToWorld({0, 0, 0});
      EXPECT_LT((end - eye).Length(), (c.point - eye).Length()) << c.point;
    }
    controller->SelectToolByType(typeid(CfcSelectTool));
    point->SetShown(false);
  }
  ctx->SetDrawManualLocators(manual);
  ctx->SetDrawAutoLocators(automatic);
}

TEST_F(RulerBoxScene, ReturnWhileEditingASceneRulerKeepsIt) {
  auto* sceneRuler = new CsgDistanceRuler(0, 0, 0, 1, 0, 0);
  db->AddEntity(sceneRuler, false);
  CfcRulerTool* ruler = StartDistanceRuler();
  ASSERT_NE(ruler, nullptr);
  ruler->SetRulerKind(0);
  ruler->SetEditExistingMode(false);
  window->GetKernel()->Main().SelectOnly(sceneRuler->GetId());
  ruler->ResetAndRefresh();
  ASSERT_EQ(ruler->GetDistanceRuler(), sceneRuler);
  EXPECT_TRUE(ruler->IsEditingSceneRuler());
  EXPECT_EQ(ruler->GetPointIndex(), -1);
  CdnToolEvent enter = KeyEvent(Qt::Key_Return);
  ruler->OnKeyDown(enter);
  EXPECT_EQ(ruler->GetDistanceRuler(), nullptr);
  EXPECT_TRUE(ruler->IsCreating());
  EXPECT_EQ(Entities<CsgDistanceRuler>().size(), 1u) << "the scene ruler stays";
  // Delete frees a temporary ruler (the tool no longer reaches it).
  ruler->SetRulerKind(1);
  ASSERT_NE(ruler->GetDistanceRuler(), nullptr);
  CdnToolEvent del = KeyEvent(Qt::Key_Delete);
  ruler->OnKeyDown(del);
  EXPECT_EQ(ruler->GetDistanceRuler(), nullptr);
  EXPECT_EQ(Entities<CsgDistanceRuler>().size(), 1u);
}

class ReferenceDistanceScene : public RulerBoxScene {
protected:
  void SetUp() override {
    RulerBoxScene::SetUp();
    if (IsSkipped()) return;
    window->GetEditorContext().Preferences()->SetDistMeasurementUnits(5);
    locators[0] = AddLocatorAt({0, 0, 0});
    locators[1] = AddLocatorAt({1, 0, 0});
    locators[2] = AddLocatorAt({0, 0, 0});
    controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
    tool = dynamic_cast<CfcReferenceDistanceTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(tool->GetWorldSpace(), nullptr) << "activation finds or makes a world space";
  }
  void TearDown() override {
    if (CdnPreferences* preferences = window ? window->GetEditorContext().Preferences() : nullptr)
      preferences->SetDistMeasurementUnits(2);
    RulerBoxScene::TearDown();
  }
  // A release over a locator, as the snap reports it.
  void ReleaseOn(CsgLocator* node) {
    tool->GetSnap().Target().kind = CfcSnapEvent::kLocators;
    tool->GetSnap().Target().entityId = node->GetId();
    CdnToolEvent up(view, kToolMouseEvent, 10, 10);
    tool->OnButtonUp(up);
  }
  // Answers the distance box with value (or cancels) and records the
  // proposal.
  std::shared_ptr<int> AnswerDistance(double value, bool ok, double* proposal, QString* label) {
    return AnswerModal([=](QWidget* widget) {
      auto* box = qobject_cast<QInputDialog*>(widget);
      if (!box) return false;
      *proposal = box->doubleValue();
      *label = box->labelText();
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Reference Distance"));
      if (ok) {
        box->setDoubleValue(value);
        box->accept();
      } else {
        box->reject();
      }
      return true;
    });
  }

  CsgLocator* locators[3] = {};
  CfcReferenceDistanceTool* tool = nullptr;
};

TEST_F(ReferenceDistanceScene, PairInFeetProposesAndStoresTheAnswerInMetres) {
  double proposal = 0;
  QString label;
  ReleaseOn(locators[0]);
  EXPECT_EQ(tool->GetPickCount(), 1);
  ReleaseOn(locators[0]);
  EXPECT_EQ(tool->GetPickCount(), 1) << "the same locator twice keeps one end";
  EXPECT_EQ(tool->GetEnd(1), -1);
  auto answered = AnswerDistance(10, true, &proposal, &label);
  ReleaseOn(locators[1]);
  EXPECT_EQ(*answered, 1);
  EXPECT_NEAR(proposal, 3.28, 1e-12) << "3.28084 with 2 decimals";
  EXPECT_EQ(label, QStringLiteral("Enter Distance feet"));
  CsgWorldSpace* ws = tool->GetWorldSpace();
  std::int32_t a = -1, b = -1;
  ASSERT_TRUE(ws->GetScaleLocators(a, b));
  EXPECT_EQ(a, locators[0]->GetId());
  EXPECT_EQ(b, locators[1]->GetId());
  EXPECT_DOUBLE_EQ(ws->GetValidatedDistance(), 1.0);
  EXPECT_DOUBLE_EQ(ws->GetReferenceDistance(), 3.047999902464003);

  // Backspace drops the second end, then the first, then nothing.
  CdnToolEvent backspace = KeyEvent(Qt::Key_Backspace);
  tool->OnKeyDown(backspace);
  EXPECT_EQ(tool->GetEnd(0), locators[0]->GetId());
  EXPECT_EQ(tool->GetEnd(1), -1);
  tool->OnKeyDown(backspace);
  EXPECT_EQ(tool->GetEnd(0), -1);
  tool->OnKeyDown(backspace);
  EXPECT_EQ(tool->GetPickCount(), 0);

  // Re-activation shows the stored pair, measured and reference lengths equal.
  controller->SelectToolByType(typeid(CfcRulerTool));
  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  EXPECT_EQ(tool->GetPickCount(), 2);
  EXPECT_EQ(tool->GetEnd(0), locators[0]->GetId());
  EXPECT_EQ(tool->GetEnd(1), locators[1]->GetId());
  EXPECT_DOUBLE_EQ(ws->GetValidatedDistance(), ws->GetReferenceDistance());
}

// An answered distance, and Return on a stored pair, tell the scene that
// its world space changed: its bounds and grid are computed again; a
// cancelled box leaves them.
TEST_F(ReferenceDistanceScene, AChangedScaleRenewsTheScenesBoundsAndGrid) {
  CfcScene& scene = window->GetKernel()->Scene();
  const auto settle = [&] {
    CdnBox3D box;
    scene.GetSceneBox(box, true, true);
    scene.SetGridCached(true);
    ASSERT_FALSE(scene.IsContentChanged());
  };
  double proposal = 0;
  QString label;
  ReleaseOn(locators[0]);
  settle();
  auto cancelled = AnswerDistance(0, false, &proposal, &label);
  ReleaseOn(locators[1]);
  EXPECT_EQ(*cancelled, 1);
  EXPECT_FALSE(scene.IsContentChanged());
  EXPECT_TRUE(scene.IsGridCached());

  // The cancelled pair was not kept: picked again, it is asked for again.
  ReleaseOn(locators[1]);
  auto answered = AnswerDistance(10, true, &proposal, &label);
  ReleaseOn(locators[0]);
  EXPECT_EQ(*answered, 1);
  EXPECT_TRUE(scene.IsContentChanged());
  EXPECT_FALSE(scene.IsGridCached());

  settle();
  CdnToolEvent enter = KeyEvent(Qt::Key_Return);
  tool->OnKeyDown(enter);
  EXPECT_TRUE(scene.IsContentChanged());
  EXPECT_FALSE(scene.IsGridCached());
}

// Return validates the reference distance: the scene takes it as its scale
// (a new measure between the pair reads the distance given, and so does the
// scene saved and opened again), one undo step away; the default tool
// follows. Before any pair, Return and the distance box say why nothing
// happens.
TEST_F(ReferenceDistanceScene, ReturnScalesTheSceneToTheReferenceDistance) {
  window->GetEditorContext().Preferences()->SetDistMeasurementUnits(2);
  CdnToolEvent enter = KeyEvent(Qt::Key_Return);
  tool->OnKeyDown(enter);
  EXPECT_EQ(tool->GetLastNotice(), CfcReferenceDistanceTool::NoDistanceNotice());
  EXPECT_EQ(controller->GetSelectedTool(), tool) << "nothing to validate yet";
  EXPECT_FALSE(tool->AskReferenceDistance());
  EXPECT_EQ(view->GetThumbnailsView()->GetMessageText(), CfcReferenceDistanceTool::NoDistanceNotice());

  double proposal = 0;
  QString label;
  ReleaseOn(locators[0]);
  auto answered = AnswerDistance(2.5, true, &proposal, &label);
  ReleaseOn(locators[1]);
  ASSERT_EQ(*answered, 1);
  const auto span = [&] {
    return (tool->GetLocatorPosition(locators[1]->GetId()) - tool->GetLocatorPosition(locators[0]->GetId())).Length();
  };
  EXPECT_NEAR(span(), 1.0, 1e-12) << "nothing scaled before the validation";
  // A point placed in one photo only has no position, and keeps none.
  const CdnLocator* flat = AddUnplacedPoint(db)->GetLocator();
  tool->OnKeyDown(enter);
  EXPECT_NEAR(span(), 2.5, 1e-9);
  EXPECT_FALSE(flat->hasPosition) << "the validation gave a point without a position one";
  EXPECT_NE(controller->GetSelectedTool(), tool) << "back to the default tool";
  CsgDistanceRuler measure(
      locators[0]->GetTransform().GetTranslation().x, locators[0]->GetTransform().GetTranslation().y,
      locators[0]->GetTransform().GetTranslation().z, locators[1]->GetTransform().GetTranslation().x,
      locators[1]->GetTransform().GetTranslation().y, locators[1]->GetTransform().GetTranslation().z);
  EXPECT_NEAR(measure.GetDistance(), 2.5, 1e-9) << "a new measure between the same points";

  QTemporaryDir folder;
  const CdnString path = CdnString((folder.path() + QStringLiteral("/scaled.dni")).toStdString().c_str());
  ASSERT_TRUE(window->GetKernel()->Kernel().SaveProjectAs(path));
  // As a new project does: the kernel lets go of the space before it goes.
  window->GetKernel()->Kernel().SceneGraph().SetCurrentWorldSpace(nullptr);
  window->GetKernel()->Kernel().Empty();
  ASSERT_TRUE(window->GetKernel()->Kernel().Load(path));
  std::vector<CdnVect3<double>> points;
  int unplaced = 0;
  for (CdnMapIterator<CdnLocator*> it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
    if (it.Current()->hasPosition)
      points.push_back(it.Current()->position);
    else
      ++unplaced;
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(unplaced, 1) << "saved without a position";
  EXPECT_NEAR((points[1] - points[0]).Length(), 2.5, 1e-6) << "the saved scene keeps the scale";

  // The reopened scene's tool knows its pair and its distance.
  controller->SelectToolByType(typeid(CfcRulerTool));
  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  auto* reopened = dynamic_cast<CfcReferenceDistanceTool*>(controller->GetSelectedTool());
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(reopened->GetPickCount(), 2);
  ASSERT_NE(reopened->GetEnd(0), -1);
  ASSERT_NE(reopened->GetEnd(1), -1);
  EXPECT_NEAR(reopened->GetDistance(), 2.5, 1e-6);
  std::int32_t a = -1, b = -1;
  ASSERT_NE(reopened->GetWorldSpace(), nullptr);
  EXPECT_TRUE(reopened->GetWorldSpace()->GetScaleLocators(a, b));
  int spaces = 0;
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    spaces += dynamic_cast<CsgWorldSpace*>(it.Current()) != nullptr;
  EXPECT_EQ(spaces, 1) << "the saved space is taken, no second one made";
}

// Cancel in the distance box leaves the scale as it was before the click:
// after "Redefine Scale" nothing (no pair drawn, nothing to validate); after
// a pair's end was picked again, the old pair with its lengths, shown and
// validatable. A pair beside the length given for another would validate
// a scale nobody entered.
TEST_F(ReferenceDistanceScene, ACancelledDistanceLeavesTheScaleAsItWas) {
  CsgWorldSpace* ws = tool->GetWorldSpace();
  CsgLocator* far = AddLocatorAt({0, 2, 0});
  double proposal = 0;
  QString label;
  std::int32_t a = -1, b = -1;

  // A scale defined (0-1, 10 feet), then "Redefine Scale", OK, and Cancel.
  ReleaseOn(locators[0]);
  auto answered = AnswerDistance(10, true, &proposal, &label);
  ReleaseOn(locators[1]);
  ASSERT_EQ(*answered, 1);
  controller->SelectToolByType(typeid(CfcRulerTool));
  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  auto redefine = AnswerModal([](QWidget* widget) {
    auto* box = dynamic_cast<CkvMsDNSA*>(widget);
    if (!box) return false;
    box->GetProceedButton()->click();
    return true;
  });
  ASSERT_TRUE(tool->ConfirmRedefine());
  EXPECT_EQ(*redefine, 1);
  const double reference = ws->GetReferenceDistance();
  ReleaseOn(locators[0]);
  auto cancelled = AnswerDistance(0, false, &proposal, &label);
  ReleaseOn(far);
  ASSERT_EQ(*cancelled, 1);
  EXPECT_FALSE(ws->GetScaleLocators(a, b)) << "nothing to validate (the Validate entry reads the pair)";
  EXPECT_EQ(tool->GetEnd(0), -1);
  EXPECT_EQ(tool->GetEnd(1), -1);
  EXPECT_EQ(tool->GetPickCount(), 0);
  EXPECT_DOUBLE_EQ(ws->GetReferenceDistance(), reference);
  CdnToolEvent enter = KeyEvent(Qt::Key_Return);
  tool->OnValidate();
  EXPECT_EQ(tool->GetLastNotice(), CfcReferenceDistanceTool::NoDistanceNotice());
  EXPECT_EQ(controller->GetSelectedTool(), tool);

  // A pair defined (0-1, 10 feet); its second end picked again, Cancel.
  ReleaseOn(locators[0]);
  answered = AnswerDistance(10, true, &proposal, &label);
  ReleaseOn(locators[1]);
  ASSERT_EQ(*answered, 1);
  CdnToolEvent backspace = KeyEvent(Qt::Key_Backspace);
  tool->OnKeyDown(backspace);
  ASSERT_EQ(tool->GetEnd(1), -1);
  cancelled = AnswerDistance(0, false, &proposal, &label);
  ReleaseOn(far);
  ASSERT_EQ(*cancelled, 1);
  ASSERT_TRUE(ws->GetScaleLocators(a, b));
  EXPECT_EQ(a, locators[0]->GetId());
  EXPECT_EQ(b, locators[1]->GetId());
  EXPECT_DOUBLE_EQ(ws->GetValidatedDistance(), 1.0);
  EXPECT_DOUBLE_EQ(ws->GetReferenceDistance(), 3.047999902464003);
  EXPECT_EQ(tool->GetEnd(0), locators[0]->GetId()) << "the old pair shown";
  EXPECT_EQ(tool->GetEnd(1), locators[1]->GetId());
  EXPECT_EQ(tool->GetPickCount(), 2);
  EXPECT_DOUBLE_EQ(tool->GetDistance(), 1.0);
  // Validated, the scene takes the old pair's distance.
  tool->OnKeyDown(enter);
  EXPECT_NEAR((tool->GetLocatorPosition(locators[1]->GetId()) - tool->GetLocatorPosition(locators[0]->GetId())).Length(),
              3.047999902464003, 1e-9);
}

// A point without a position (placed in one photo only), as the snap reports
// it under the pointer, is no end: the strip says why and the ends stay.
TEST_F(ReferenceDistanceScene, APointWithoutAPositionIsNoEnd) {
  CsgLocator* flat = AddUnplacedPoint(db);
  ReleaseOn(flat);
  EXPECT_EQ(tool->GetEnd(0), -1);
  EXPECT_EQ(tool->GetPickCount(), 0);
  EXPECT_EQ(tool->GetLastNotice(), CfcReferenceDistanceTool::OnePhotoPointNotice());
  EXPECT_EQ(view->GetThumbnailsView()->GetMessageText(), CfcReferenceDistanceTool::OnePhotoPointNotice());
  ReleaseOn(locators[0]);
  view->GetThumbnailsView()->ShowMessage(QString(), QString(), false, 0);
  ReleaseOn(flat);
  EXPECT_EQ(tool->GetEnd(0), locators[0]->GetId());
  EXPECT_EQ(tool->GetEnd(1), -1);
  EXPECT_EQ(tool->GetPickCount(), 1);
  EXPECT_EQ(view->GetThumbnailsView()->GetMessageText(), CfcReferenceDistanceTool::OnePhotoPointNotice());
  std::int32_t a = -1, b = -1;
  EXPECT_FALSE(tool->GetWorldSpace()->GetScaleLocators(a, b));
}

TEST_F(ReferenceDistanceScene, CoincidentLocatorsAreRefused) {
  double proposal = 0;
  QString label;
  auto answered = AnswerDistance(10, true, &proposal, &label);
  ReleaseOn(locators[0]);
  ReleaseOn(locators[2]);
  EXPECT_EQ(tool->GetPickCount(), 0) << "the ends are emptied";
  EXPECT_EQ(tool->GetEnd(0), -1);
  std::int32_t a = -1, b = -1;
  EXPECT_FALSE(tool->GetWorldSpace()->GetScaleLocators(a, b));
  QTest::qWait(30);
  EXPECT_EQ(*answered, 0) << "no distance box";
  // The answer still waiting takes a box of its own, so that it does not
  // outlive the test (and its variables) to answer a later test's box.
  QInputDialog spare;
  spare.setWindowTitle(QStringLiteral("Reference Distance"));
  spare.exec();
  EXPECT_EQ(*answered, 1);
}

TEST_F(ReferenceDistanceScene, RedefineScaleOnceTickedNeverShowsAgain) {
  tool->GetWorldSpace()->SetScaleLocators(locators[0]->GetId(), locators[1]->GetId());
  int shown = 0;
  auto answer = [&shown](bool tick) {
    return AnswerModal([&shown, tick](QWidget* widget) {
      auto* box = dynamic_cast<CkvMsDNSA*>(widget);
      if (!box) return false;
      ++shown;
      EXPECT_EQ(box->windowTitle(), QStringLiteral("Redefine Scale"));
      box->GetCheckBox()->setChecked(tick);
      box->GetProceedButton()->click();
      return true;
    });
  };
  answer(true);
  EXPECT_TRUE(tool->ConfirmRedefine());
  EXPECT_EQ(shown, 1);
  std::int32_t a = -1, b = -1;
  EXPECT_FALSE(tool->GetWorldSpace()->GetScaleLocators(a, b)) << "the pair is dropped";
  tool->GetWorldSpace()->SetScaleLocators(locators[0]->GetId(), locators[1]->GetId());
  auto late = answer(false);
  EXPECT_TRUE(tool->ConfirmRedefine());
  QTest::qWait(30);
  EXPECT_EQ(shown, 1) << "ticked once: never shown again";
  EXPECT_FALSE(tool->GetWorldSpace()->GetScaleLocators(a, b)) << "the pair is dropped at once";
}

// As a user does it: a reference pair answered in the box, a ruler of two
// clicks, then undo twice and redo twice (the ruler, then the world space
// the tool made): all comes back as it was; saved twice and opened again,
// the ruler is there with its length.
TEST_F(ReferenceDistanceScene, RulerAndPairSurviveUndoRedoSaveAndReopen) {
  double proposal = 0;
  QString label;
  ReleaseOn(locators[0]);
  auto answered = AnswerDistance(10, true, &proposal, &label);
  ReleaseOn(locators[1]);
  ASSERT_EQ(*answered, 1);
  CfcRulerTool* ruler = StartDistanceRuler();
  ASSERT_NE(ruler, nullptr);
  const RV a(0.5, 0.5, 0.5), b(-0.5, 0.5, 0.5);
  MouseMove(view, At(a) + QPoint(3, 3));
  Click(At(a));
  MouseMove(view, At(b));
  Click(At(b));
  ASSERT_EQ(Entities<CsgDistanceRuler>().size(), 1u);
  const auto rulerState = [&] {
    std::ostringstream out;
    for (CsgDistanceRuler* r : Entities<CsgDistanceRuler>())
      out << "ruler " << r->GetDistance() << " from " << r->PointToWorld(r->GetFirstPoint()).x << " ";
    return out.str();
  };
  const auto state = [&] {
    std::vector<CsgDistanceRuler*> rulers = Entities<CsgDistanceRuler>();
    std::vector<CsgWorldSpace*> spaces = Entities<CsgWorldSpace>();
    std::int32_t p = -1, q = -1;
    std::ostringstream out;
    out << rulers.size() << " rulers";
    for (CsgDistanceRuler* r : rulers)
      out << " " << r->GetDistance();
    out << "; " << spaces.size() << " world spaces";
    for (CsgWorldSpace* ws : spaces) {
      out << " pair " << ws->GetScaleLocators(p, q) << " " << p << " " << q << " lengths " << ws->GetValidatedDistance()
          << " " << ws->GetReferenceDistance();
    }
    return out.str();
  };
  const std::string done = state(), rulers = rulerState();
  CdnKernel& kernel = window->GetKernel()->Main();
  kernel.UndoSteps(1);
  kernel.UndoSteps(1);
  EXPECT_NE(state(), done);
  kernel.RedoSteps(1);
  kernel.RedoSteps(1);
  EXPECT_EQ(state(), done);
  // The tool chosen again takes the world space back with its pair.
  controller->SelectToolByType(typeid(CfcReferenceDistanceTool));
  EXPECT_EQ(Entities<CsgWorldSpace>().size(), 1u) << "no second world space";
  EXPECT_EQ(window->GetKernel()->Kernel().SceneGraph().GetCurrentWorldSpace(), Entities<CsgWorldSpace>()[0]);
  EXPECT_EQ(tool->GetPickCount(), 2);
  EXPECT_EQ(tool->GetEnd(1), locators[1]->GetId());
  controller->SelectToolByType(typeid(CfcRulerTool));

  QTemporaryDir folder;
  const CdnString path = CdnString((folder.path() + QStringLiteral("/measured.dni")).toStdString().c_str());
  ASSERT_TRUE(window->GetKernel()->Kernel().SaveProjectAs(path));
  ASSERT_TRUE(window->GetKernel()->Kernel().SaveProject()) << "saved a second time";
  controller->SelectToolByType(typeid(CfcRulerTool));
  window->GetKernel()->Kernel().Empty();
  EXPECT_EQ(Entities<CsgDistanceRuler>().size(), 0u);
  ASSERT_TRUE(window->GetKernel()->Kernel().Load(path));
  EXPECT_EQ(rulerState(), rulers);
}

}  // namespace
