// The line creation tool in the box scene (xvfb-run, real pointer events):
// two clicks and Return make one undoable line, a click away makes it too,
// the keys, and the corner preview on a checkerboard photo.
#include "QtTestSupport.h"
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/main/CdnKernel.h"
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgLine.h"
#include "tools/CfcCreateLineTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QInputDialog>
#include <QtTest/QTest>

#include <cmath>
#include <string>

using namespace zp;

namespace {

using LV = CdnVect3<double>;

class LineBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    // Line matching off: Return creates at once.
    MarkerProperties()->SetLineMatchingOn(false);
    controller->SelectToolByType(typeid(CfcCreateLineTool));
    tool = dynamic_cast<CfcCreateLineTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
  }
  CfckToolProperties* MarkerProperties() { return window->GetKernel()->App().GetToolProperties(13); }
  void Key(int key) { QTest::keyClick(view, Qt::Key(key)); }

  CfcCreateLineTool* tool = nullptr;
};

TEST_F(LineBoxScene, TwoClicksAndReturnMakeOneUndoableLine) {
  const LV a(0.5, 0.5, 0.5), b(-0.5, 0.5, 0.5);
  Click(At(a));
  Click(At(b));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  Key(Qt::Key_Return);
  const std::vector<CsgLine*> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<LV> ends = lines[0]->GetPointPositions();
  ASSERT_EQ(ends.size(), 2u);
  // The first point snaps to edges only: within a pixel of the corner.
  EXPECT_NEAR((lines[0]->PointToWorld(ends[0]) - a).Length(), 0.0, 5e-3);
  EXPECT_NEAR((lines[0]->PointToWorld(ends[1]) - b).Length(), 0.0, 1e-6);
  EXPECT_TRUE(tool->GetPoints().empty());
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_TRUE(Lines().empty());
}

// Without a point the snapping plane goes through the scene's centre (its
// box with the locators and cameras), as the stroke tool's does; with one,
// through the first point.
TEST_F(LineBoxScene, WithoutPointsTheSnappingPlaneGoesThroughTheSceneCentre) {
  CfcScene& scene = window->GetKernel()->Scene();
  const LV centre = scene.GetSceneCenter();
  ASSERT_GT((centre - scene.GetReferencePoint()).Length(), 1e-3) << "the scene tells the two apart";
  Move(At({0.4, 0.5, 0.5}));
  Move(At({0.5, 0.5, 0.5}));
  ASSERT_TRUE(tool->GetPoints().empty());
  const LV w = tool->GetSnap().GetWorkingPoint();
  EXPECT_NEAR((w - centre).Length(), 0.0, 1e-12) << w.x << " " << w.y << " " << w.z;
  Click(At({0.5, 0.5, 0.5}));
  Move(At({0.0, 0.5, 0.5}));
  ASSERT_EQ(tool->GetPoints().size(), 1u);
  EXPECT_NEAR((tool->GetSnap().GetWorkingPoint() - tool->GetPoints().front().point).Length(), 0.0, 1e-12);
}

TEST_F(LineBoxScene, ThreePointsMakeNothingAndAClickAwayMakesTheLineAndStartsAnew) {
  for (const LV& p : {LV(0, 0, 0), LV(1, 0, 0), LV(0, 1, 0)})
    tool->AddPoint(CsgIntersectionElement(p));
  tool->OnValidate();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(tool->GetPoints().size(), 3u) << "Return with three points keeps them";
  tool->Clear();

  Click(At({0.5, 0.5, 0.5}));
  Click(At({0.5, -0.5, 0.5}));
  Click(At({-0.5, -0.5, 0.5}));
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(tool->GetPoints().empty());

  // The line picked again and Delete: gone.
  const LV middle(0.5, 0, 0.5);
  Click(At(middle));
  ASSERT_EQ(tool->GetEditedLine(), Lines()[0]);
  Key(Qt::Key_Delete);
  EXPECT_TRUE(Lines().empty());
}

// Backspace without a highlighted point removes the last point; over a
// point it removes that one.
TEST_F(LineBoxScene, BackspaceRemovesTheLastOrTheHighlightedPoint) {
  const LV a(0.5, 0.5, 0.5), b(-0.5, 0.5, 0.5), c(-0.5, -0.5, 0.5);
  Click(At(a));
  Click(At(b));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  MovePointer(view, At(c) + QPoint(1, 0));
  MovePointer(view, At(c));
  ASSERT_EQ(tool->GetHighlightIndex(), -1);
  Key(Qt::Key_Backspace);
  ASSERT_EQ(tool->GetPoints().size(), 1u);
  EXPECT_NEAR((tool->GetPoints()[0].point - a).Length(), 0.0, 5e-3) << "the last point went";
  Click(At(b));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  MovePointer(view, At(a) + QPoint(1, 0));
  MovePointer(view, At(a));
  ASSERT_EQ(tool->GetHighlightIndex(), 0);
  Key(Qt::Key_Backspace);
  ASSERT_EQ(tool->GetPoints().size(), 1u);
  EXPECT_NEAR((tool->GetPoints()[0].point - b).Length(), 0.0, 1e-6) << "the highlighted point went";
}

// N steps to the next point and brings it to the middle of the active view,
// also when pressed again at once.
TEST_F(LineBoxScene, NCentresTheActiveViewOnEachNextPoint) {
  Click(At({0.5, 0.5, 0.5}));
  Click(At({-0.5, -0.5, 0.5}));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  view->SetOnShot(false);
  int previous = tool->GetHighlightIndex();
  QPoint first;
  for (int press = 0; press < 3; ++press) {
    SCOPED_TRACE(press);
    Key(Qt::Key_N);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tool->GetHighlightIndex() != previous; }, kHangGuardMs));
    const int index = tool->GetHighlightIndex();
    ASSERT_EQ(index, (previous + 1) % 2);
    previous = index;
    const QPoint centre = At(tool->GetPoints()[std::size_t(index)].point);
    EXPECT_NEAR(centre.x(), view->GetViewportWidth() / 2.0, 1.5);
    if (press == 0) first = centre;
    EXPECT_LE((centre - first).manhattanLength(), 2) << "each point comes to the same middle";
  }
}

TEST_F(LineBoxScene, WindowProposalsF5AndEscapeOrder) {
  EXPECT_EQ(CfcCreateLineTool::ProposeWindowSize(1024, 768), 3);
  EXPECT_EQ(CfcCreateLineTool::ProposeWindowSize(4000, 3000), 7);
  shots[0]->SetImageSize(4000, 3000);
  tool->Deactivate();
  tool->Activate();
  EXPECT_EQ(tool->GetWindowSize(), 7);

  for (int expected : {1, 2, 0}) {
    Key(Qt::Key_F5);
    EXPECT_EQ(tool->GetCornerAlgorithm(), expected);
    EXPECT_EQ(tool->GetDetector().GetAlgorithm(), expected);
  }

  Click(At({0.5, 0.5, 0.5}));
  Click(At({0.5, -0.5, 0.5}));
  ASSERT_TRUE(tool->IsFixedSnap()) << "the second click landed on a cube corner";
  tool->GetSnap().LockOnLine({0, 0, 0}, {1, 0, 0});
  Key(Qt::Key_Escape);
  EXPECT_FALSE(tool->GetSnap().IsLocked());
  EXPECT_TRUE(tool->IsFixedSnap());
  Key(Qt::Key_Escape);
  EXPECT_FALSE(tool->IsFixedSnap());
  EXPECT_EQ(tool->GetPoints().size(), 2u);
  Key(Qt::Key_Escape);
  EXPECT_TRUE(tool->GetPoints().empty());
}

// The trace lines of the corner detection go to standard output: the
// proposed window at activation, then F3 (a window of 9 typed), F4 and F5.
TEST_F(LineBoxScene, OTogglesTheObjectAxesAndTheCornerSettingsAreTracedOnStandardOutput) {
  shots[0]->SetImageSize(4000, 3000);
  testing::internal::CaptureStdout();
  tool->Deactivate();
  tool->Activate();
  const bool axesOnObjects = tool->GetSnap().GetAxesOnObjects();
  Key(Qt::Key_O);
  EXPECT_NE(tool->GetSnap().GetAxesOnObjects(), axesOnObjects);
  Key(Qt::Key_O);
  EXPECT_EQ(tool->GetSnap().GetAxesOnObjects(), axesOnObjects);
  const auto typed = AnswerModal([](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    if (!dialog) return false;
    dialog->setIntValue(9);
    dialog->accept();
    return true;
  });
  Key(Qt::Key_F3);
  EXPECT_EQ(*typed, 1);
  EXPECT_EQ(tool->GetWindowSize(), 9);
  Key(Qt::Key_F4);
  Key(Qt::Key_F4);
  const int algorithm = (tool->GetCornerAlgorithm() + 1) % 3;
  Key(Qt::Key_F5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "m_nForstnerWinSize: 7 w: 4000 h: 3000\n"
                                                    "m_nForstnerWinSize 9\n"
                                                    "m_bForstnerShift 1\n"
                                                    "m_bForstnerShift 0\n"
                                                    "m_bForstnerAlgo " +
                                                        std::to_string(algorithm) + "\n");
}

TEST_F(LineBoxScene, CornerPreviewLandsOnAGridCrossing) {
  // A 640 x 480 checkerboard of 40-pixel squares as photo 1.
  QTemporaryDir dir;
  QImage board(640, 480, QImage::Format_RGB888);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      board.setPixelColor(x, y, ((x / 40 + y / 40) % 2) ? Qt::white : Qt::black);
  const QString path = dir.filePath(QStringLiteral("board.png"));
  ASSERT_TRUE(board.save(path));
  shots[0]->SetImageFile(CdnString(path), 0);
  shots[0]->SetImageSize(640, 480);
  if (!shots[0]->GetImage(-1)) GTEST_SKIP() << "the photo does not load";
  window->GetKernel()->App().GetToolProperties(1)->SetLineOption2(true);

  CsgDrawContext* ctx = view->GetDrawContext();
  const CdnVect2<double> near = ctx->FlipY(ctx->ImagePointToViewport({203.4, 157.2}));
  MouseMove(view, QPoint(int(near.x) + 1, int(near.y)));
  MouseMove(view, QPoint(int(near.x), int(near.y)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool->IsCornerFound(); }, kHangGuardMs));
  const CdnVect2<double> corner = tool->GetCornerPosition();
  EXPECT_LE(std::hypot(corner.x - 200, corner.y - 160), 1.0) << corner.x << " " << corner.y;

  // The mark: magenta on the corner, its black outline 2 pixels left of it.
  const QImage shown = view->grabFramebuffer();
  const CdnVect2<double> at = ctx->ImagePointToViewport(corner);
  const int x = int(std::floor(at.x + 0.375)), row = shown.height() - 1 - int(std::floor(at.y + 0.375));
  EXPECT_EQ(shown.pixelColor(x, row), QColor(255, 0, 255));
  EXPECT_EQ(shown.pixelColor(x - 2, row), QColor(0, 0, 0));
}

// With the snapping menu open a move makes the tool's point the only snap
// anchor; "Reset" (the tools' CancelOperation) drops the points of the line
// and the polyline tools.
TEST_F(LineBoxScene, SnappingMenuAnchorsAtThePointAndResetDropsThePoints) {
  const LV a(0.5, 0.5, 0.5), b(-0.5, 0.5, 0.5);
  Click(At(a));
  ASSERT_EQ(tool->GetPoints().size(), 1u);
  tool->GetSnap().AddAnchorPoint({9, 9, 9});
  tool->GetSnappingMenu().SetActive(true);
  MouseMove(view, At(b) + QPoint(1, 0));
  MouseMove(view, At(b));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tool->GetSnap().GetAnchors().empty(); }, kHangGuardMs));
  tool->GetSnappingMenu().SetActive(false);
  ASSERT_EQ(tool->GetSnap().GetAnchors().size(), 1u);
  EXPECT_EQ(tool->GetSnap().GetAnchors()[0], tool->GetPoints()[0].point);

  EXPECT_EQ(tool->CancelOperation(), -1);
  EXPECT_TRUE(tool->GetPoints().empty());
  controller->SelectToolByType(typeid(CfcCreatePolylineTool));
  auto* polyline = dynamic_cast<CfcCreatePolylineTool*>(controller->GetSelectedTool());
  ASSERT_NE(polyline, nullptr);
  Click(At(a));
  Click(At(b));
  ASSERT_FALSE(polyline->GetPoints().empty());
  EXPECT_EQ(static_cast<CfcTool*>(polyline)->CancelOperation(), -1);
  EXPECT_TRUE(polyline->GetPoints().empty());
}

// Over the photo a point placed on the model shows the marker glyph (scale
// 6, tip on the point, body above it) in the guiding-lines colour.
TEST_F(LineBoxScene, PhotoOverlayMarksAPointOnTheModel) {
  const LV a(0.5, 0.5, 0.5);
  Click(At(a));
  ASSERT_EQ(tool->GetPoints().size(), 1u);
  ASSERT_NE(tool->GetPoints()[0].kind, 0);
  const QImage shown = view->grabFramebuffer();
  const QPoint at = At(tool->GetPoints()[0].point);
  const CdnColour guiding = window->GetEditorContext().Preferences()->GetGuidingLinesColor();
  EXPECT_EQ(shown.pixelColor(at.x(), at.y() - 3), QColor(guiding.red, guiding.green, guiding.blue));
}

}  // namespace
