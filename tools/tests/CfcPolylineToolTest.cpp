// The polyline tool: its constraint rules as tables, the photo solvers
// against independent computations, and, in the box scene seen through shot
// 1 of the editor window (xvfb-run), drawing a line with real events, its
// overlay and its thumbnail projection.
#include "QtTestSupport.h"

#include "calibration/solver/Triangulation.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcThumbnailsView.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "kernel/main/CdnKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgNotifiers.h"
#include "scenegraph/nodes/CsgScene.h"
#include "tools/CfcPolylineTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcEpipolarSegment.h"
#include "editor/CfcMagnifier.h"
#include "preferences/CdnPreferences.h"
#include "toolcore/CfcViewTransition.h"
#include "ToolsBoxScene.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

using namespace zp;

namespace {

using PV = CdnVect3<double>;

// The midpoint of the common perpendicular of the two pixels' rays: the
// least-squares intersection of two rays, computed in closed form.
PV PolylineRayMidpoint(const CdnCamParam& a, const CdnVect2<double>& pa, const CdnCamParam& b,
                       const CdnVect2<double>& pb) {
  double da[3], db[3];
  const double xa[2] = {pa.x, pa.y}, xb[2] = {pb.x, pb.y};
  a.GetPixelRay(da, xa);
  b.GetPixelRay(db, xb);
  const PV u = PV(da[0], da[1], da[2]) * (1.0 / PV(da[0], da[1], da[2]).Length());
  const PV v = PV(db[0], db[1], db[2]) * (1.0 / PV(db[0], db[1], db[2]).Length());
  const PV w = a.position - b.position;
  const double uv = u.Dot(v), uw = u.Dot(w), vw = v.Dot(w), det = 1 - uv * uv;
  const double s = (uv * vw - uw) / det, t = (vw - uv * uw) / det;
  return (a.position + u * s + b.position + v * t) * 0.5;
}

// ---------------------------------------------------------------------------
// Constraint rules (no view: the keys go through OnKeyDown directly).

struct PolylineKeyCase {
  const char* name;
  int menuKind;  // applied from the menu first
  bool ctrl;     // then Tab (with Ctrl) or, with cycleFromMenu, kind 7
  bool cycleFromMenu;
  const char* detail;
  int rememberedAxis;
};

class PolylineConstraintTable : public ::testing::TestWithParam<PolylineKeyCase> {};

TEST_P(PolylineConstraintTable, AppliesTheKindOfTheCycle) {
  const PolylineKeyCase& c = GetParam();
  CfcCreatePolylineTool tool;
  CsgIntersectionElement vertex(PV(1, 2, 3));
  vertex.kind = 1;
  tool.AppendPoint(vertex);
  tool.ApplyConstraint(c.menuKind, true);
  if (c.cycleFromMenu) {
    tool.ApplyConstraint(7, true);
  } else {
    CdnToolEvent tab(nullptr, c.ctrl ? std::uint32_t(kToolCtrl) : 0u, 0, 0);
    tab.key = Qt::Key_Tab;
    tool.OnKeyDown(tab);
  }
  EXPECT_EQ(tool.GetLastNotice(), QStringLiteral("Constrain to: "));
  EXPECT_EQ(tool.GetLastNoticeDetail(), QLatin1String(c.detail));
  EXPECT_EQ(tool.GetRememberedAxis(), c.rememberedAxis);
}

INSTANTIATE_TEST_SUITE_P(Polyline, PolylineConstraintTable,
                         ::testing::Values(PolylineKeyCase{"TabAfterX", 0, false, false, "XY-Plane", 0},
                                           PolylineKeyCase{"CtrlTabAfterX", 0, true, false, "None", 0},
                                           PolylineKeyCase{"MenuCycleAfterX", 0, false, true, "X-Axis", 0},
                                           PolylineKeyCase{"TabWithoutAxis", 6, false, false, "Z-Axis", -1},
                                           PolylineKeyCase{"MenuCycleWithoutAxis", 6, false, true, "Y-Axis", -1},
                                           PolylineKeyCase{"PlaneForgetsTheAxis", 4, false, false, "Z-Axis", -1}),
                         [](const ::testing::TestParamInfo<PolylineKeyCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(PolylineConstraints, LockedKindsAndTheEmptyTool) {
  CfcCreatePolylineTool tool;
  // Nothing under the cursor and no vertex: nothing happens, nothing shown.
  tool.ApplyConstraint(0, true);
  EXPECT_FALSE(tool.GetSnap().IsLocked());
  EXPECT_TRUE(tool.GetLastNotice().isEmpty());

  CsgIntersectionElement vertex(PV(1, 2, 3));
  vertex.kind = 1;
  tool.AppendPoint(vertex);
  tool.ApplyConstraint(1, true);
  ASSERT_TRUE(tool.GetSnap().IsLockedOnLine());
  EXPECT_EQ(tool.GetSnap().GetLineLocks()[0].direction, PV(0, 1, 0));
  tool.ApplyConstraint(5, true);
  ASSERT_TRUE(tool.GetSnap().IsLockedOnPlane());
  EXPECT_EQ(tool.GetRememberedAxis(), -1);
  // Escape while locked: the lock goes, the vertices stay.
  CdnToolEvent escape(nullptr, 0, 0, 0);
  escape.key = Qt::Key_Escape;
  tool.OnKeyDown(escape);
  EXPECT_FALSE(tool.GetSnap().IsLocked());
  EXPECT_EQ(tool.GetLastNoticeDetail(), QStringLiteral("None"));
  EXPECT_EQ(tool.GetPoints().size(), 1u);

  tool.ToggleAxisSnapping();
  EXPECT_EQ(tool.GetLastNotice(), QStringLiteral("Snap to Axis Constraints: "));
  EXPECT_EQ(tool.GetLastNoticeDetail(), QStringLiteral("On"));
}

// Shift over a mesh edge that is almost, but not exactly, the Y axis.
TEST(PolylineConstraints, ShiftOverATiltedEdgeReportsLine) {
  CsgMesh::SetPickMethod(CsgMesh::PickCpu);
  CdnProject project;
  CdnDatabase* db = project.GetCurrentDatabase();
  auto* mesh = new CsgMesh;
  CdnTopoMeshAPI topo(&mesh->GetTopoMesh());
  const PV a(0, 0, 0), b(0, 0.9999, 0.01), c(1, 0, 0);
  CdnVertex* va = topo.AddVertex(a.x, a.y, a.z);
  CdnVertex* vb = topo.AddVertex(b.x, b.y, b.z);
  CdnVertex* vc = topo.AddVertex(c.x, c.y, c.z);
  ASSERT_TRUE(va && vb && vc);
  ASSERT_NE(topo.MakeFace({va, vc, vb}), nullptr);
  db->AddEntity(mesh, false);
  CsgScene scene(&project);
  CfcSnapEvent::SetScene(&scene);
  CsgCamera camera;
  camera.SetAspectRatio(1);
  CsgFreeCamEditor editor(&camera);
  editor.SetFieldOfView(40);
  camera.GetTransform().SetTranslation({0.2, 0.5, 3});
  editor.LookAt({0.2, 0.5, 0}, {0, 1, 0});
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(300, 300);
  ctx.SetSnappingTolerance(4);
  ctx.SetDraw3dObjects(true);

  CfcCreatePolylineTool tool;
  tool.GetSnap().SetSnapKinds(CfcSnapEvent::kEdges);
  const PV middle = (a + b) * 0.5;
  const double h[4] = {middle.x, middle.y, middle.z, 1};
  ASSERT_TRUE(tool.GetSnap().Snap(ctx.WorldToViewportPixel(h), &ctx));
  ASSERT_EQ(tool.GetSnap().GetTarget().kind, 2);
  tool.ApplyConstraint(8, false);
  ASSERT_TRUE(tool.GetSnap().IsLockedOnLine());
  EXPECT_EQ(tool.GetLastNoticeDetail(), QStringLiteral("Line"));
  EXPECT_EQ(tool.GetRememberedAxis(), 0);
  // Shift again releases the lock.
  tool.ApplyConstraint(8, false);
  EXPECT_FALSE(tool.GetSnap().IsLocked());
  EXPECT_EQ(tool.GetLastNoticeDetail(), QStringLiteral("None"));
  CfcSnapEvent::SetScene(nullptr);
}

// ---------------------------------------------------------------------------
// Solvers.

TEST(PolylineSolvers, RaysTriangulateLikeAnIndependentSolveAndNearParallelRaysDoNot) {
  const PV point(0.7, -0.3, 1.6);
  const CdnCamParam first = BoxSceneCamera({0.5, 0.8, 5}, {0, 0, 0});
  const CdnCamParam second = BoxSceneCamera({-3, 1.2, 4}, {0, 0, 0});
  const std::vector<CdnCamParam> cameras = {first, second};
  const std::vector<CdnVect2<double>> pixels = {BoxScenePixel(first, point), BoxScenePixel(second, point)};
  PV out;
  ASSERT_TRUE(CfcCreatePolylineTool::TriangulateRays(cameras, pixels, out, 0.1));
  std::map<int, CdnVect2<double>> observations = {{0, pixels[0]}, {1, pixels[1]}};
  PV reference;
  ASSERT_TRUE(TriangulateFromCameras(cameras, observations, reference));
  EXPECT_NEAR((out - reference).Length(), 0.0, 1e-6);
  EXPECT_NEAR((out - point).Length(), 0.0, 1e-6);

  // Two cameras whose rays to the point differ by less than 0.1 degree.
  const CdnCamParam near = BoxSceneCamera({0.5 + 0.004, 0.8, 5}, {0, 0, 0});
  const std::vector<CdnCamParam> parallel = {first, near};
  const std::vector<CdnVect2<double>> parallelPixels = {pixels[0], BoxScenePixel(near, point)};
  EXPECT_FALSE(CfcCreatePolylineTool::TriangulateRays(parallel, parallelPixels, out, 0.1));
}

TEST(PolylineSolvers, PlaneFitRefusesCollinearAndSpreadPoints) {
  double plane[4];
  EXPECT_FALSE(CfcCreatePolylineTool::FitPlaneToPoints({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, plane));
  EXPECT_FALSE(CfcCreatePolylineTool::FitPlaneToPoints({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}, plane));
  ASSERT_TRUE(CfcCreatePolylineTool::FitPlaneToPoints({{0, 0, 2}, {1, 0, 2}, {0, 1, 2}, {1, 1, 2.001}}, plane));
  EXPECT_NEAR(std::fabs(plane[2]), 1.0, 1e-3);
  EXPECT_NEAR(plane[3] / plane[2], -2.0, 1e-3);
}

TEST(PolylineSolvers, BatchSolvePicksThePhotoHoldingMorePhotoOnlyVertices) {
  struct Case {
    std::vector<int> shots;  // shot index of each photo-only vertex (-1: a snapped vertex)
    int expected;
  } cases[] = {{{2, 2, 1}, 2}, {{1, 2, 2, 1, 1}, 1}, {{3, 2}, 2}, {{-1, -1}, -1}};
  for (const Case& c : cases) {
    CfcCreatePolylineTool tool;
    for (int shot : c.shots) {
      CsgIntersectionElement e(PV(0, 0, 0));
      if (shot < 0)
        e.kind = 1;
      else
        e.AddObservation(nullptr, shot | (1 << 24), {10, 10});
      tool.Points().push_back(e);
    }
    EXPECT_EQ(tool.ChooseSolveShot(), c.expected);
  }
}

// The tool colour comes from the preferences from the start: the tool made
// with them holds it before anything is drawn; made without them it keeps
// the preference's default.
TEST(PolylineColour, TheToolIsMadeWithThePreferencesToolColour) {
  CdnPreferences preferences;
  preferences.SetToolColor(CdnPreferences::Rgb(10, 200, 30));
  const CfcCreatePolylineTool tool{CfcEditorContext(&preferences)};
  EXPECT_EQ(tool.GetToolColour(), CfcBgr::Rgb(10, 200, 30));
  const CfcCreatePolylineTool bare;
  EXPECT_EQ(bare.GetToolColour(), CfcBgr::Rgb(0, 0, 127));
}

// ---------------------------------------------------------------------------
// The box scene in the editor window, the view looking through shot 1.

class PolylineBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    KeepDisplayPointerAway();
    controller->SelectToolByType(typeid(CfcCreatePolylineTool));
    tool = dynamic_cast<CfcCreatePolylineTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
  }
  void DoubleClick(const QPoint& at) {
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &dbl);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &up);
  }

  void TearDown() override {
    if (CdnPreferences* preferences = window ? window->GetEditorContext().Preferences() : nullptr)
      preferences->SetMagnifierEnable(true);
    ToolsBoxScene::TearDown();
  }
  // A line from a point above the cube (seen in photo 1 only) to a corner,
  // drawn in photo 1; the first vertex's pixel there.
  CdnVect2<double> LineFromAboveToCorner(const PV& above, const PV& corner) {
    Click(At(above));
    Click(At(corner));
    DoubleClick(At(corner));
    EXPECT_EQ(tool->GetPoints().size(), 2u);
    return tool->GetPoints().at(0).observations.at(shots[0]->GetId());
  }

  // Two lines, each drawn and committed by Escape; the one whose first
  // vertex has the positive y first.
  std::pair<CsgLine*, CsgLine*> DrawTwoLines(const PV& a0, const PV& a1, const PV& b0, const PV& b1) {
    for (const auto& [from, to] : {std::pair(a0, a1), std::pair(b0, b1)}) {
      Click(At(from));
      Click(At(to));
      QTest::keyClick(view, Qt::Key_Escape);
    }
    std::vector<CsgLine*> lines = Lines();
    EXPECT_EQ(lines.size(), 2u);
    if (lines.size() != 2) return {nullptr, nullptr};
    CsgLine* first = lines[0]->GetElements()[0].point.y > 0 ? lines[0] : lines[1];
    return {first, first == lines[0] ? lines[1] : lines[0]};
  }

  CfcCreatePolylineTool* tool = nullptr;
};

TEST_F(PolylineBoxScene, ThreeCornersAndADoubleClickMakeOneUndoableLine) {
  const PV corners[3] = {{0.5, 0.5, 0.5}, {0.5, -0.5, 0.5}, {-0.5, -0.5, 0.5}};
  ASSERT_TRUE(view->IsOnShot());
  Click(At(corners[0]));
  EXPECT_TRUE(tool->IsDrawing());
  Click(At(corners[1]));
  Click(At(corners[2]));
  DoubleClick(At(corners[2]));
  EXPECT_FALSE(tool->IsDrawing());
  const std::vector<CsgLine*> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<CsgIntersectionElement>& points = lines[0]->GetElements();
  ASSERT_EQ(points.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR((points[i].point - corners[i]).Length(), 0.0, 1e-6)
        << i << ": " << points[i].point.x << " " << points[i].point.y << " " << points[i].point.z << " kind "
        << points[i].kind;
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_TRUE(Lines().empty()) << "one undo step removes the line";
}

TEST_F(PolylineBoxScene, OneVertexThenDoubleClickCreatesNothingAndEscapeOrLeavingDecide) {
  Click(At({0.5, 0.5, 0.5}));
  DoubleClick(At({0.5, 0.5, 0.5}));
  EXPECT_TRUE(Lines().empty());

  // Escape while drawing commits.
  tool->Deactivate();
  tool->Activate();
  Click(At({0.5, 0.5, 0.5}));
  Click(At({0.5, -0.5, 0.5}));
  QTest::keyClick(view, Qt::Key_Escape);
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(tool->GetPoints().empty());

  // Leaving the tool while drawing discards.
  Click(At({-0.5, 0.5, 0.5}));
  Click(At({-0.5, -0.5, 0.5}));
  controller->SelectToolByType(typeid(CfcSelectTool));
  EXPECT_EQ(Lines().size(), 1u);
  EXPECT_TRUE(tool->GetPoints().empty());

  // Delete without a line only empties the tool.
  tool->Points().push_back(CsgIntersectionElement(PV(0, 0, 0)));
  CdnToolEvent del(view, 0, 0, 0);
  del.key = Qt::Key_Delete;
  tool->OnKeyDown(del);
  EXPECT_TRUE(tool->GetPoints().empty());
  EXPECT_EQ(Lines().size(), 1u);
}

// A click on a scene line loads it; a click on another line loads that one
// instead; Delete removes the loaded line from the scene, in one undo step.
TEST_F(PolylineBoxScene, ClickedLinesAreLoadedInTurnAndDeleteRemovesTheLoadedOne) {
  // The two diagonals of the cube's top face, each picked a quarter along.
  const PV a0(0.5, 0.5, 0.5), a1(-0.5, -0.5, 0.5), b0(0.5, -0.5, 0.5), b1(-0.5, 0.5, 0.5);
  const auto [first, second] = DrawTwoLines(a0, a1, b0, b1);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(tool->GetPoints().empty());

  Click(At(a0 + (a1 - a0) * 0.25));
  ASSERT_EQ(tool->GetCurrentLine(), first);
  EXPECT_EQ(tool->GetPoints().size(), 2u);
  Click(At(b0 + (b1 - b0) * 0.25));
  ASSERT_EQ(tool->GetCurrentLine(), second);
  EXPECT_NEAR(tool->GetPoints()[0].point.y, -0.5, 1e-6);
  EXPECT_EQ(first->GetElements().size(), 2u) << "the first line keeps its vertices";

  QTest::keyClick(view, Qt::Key_Delete);
  EXPECT_EQ(tool->GetCurrentLine(), nullptr);
  EXPECT_TRUE(tool->GetPoints().empty());
  ASSERT_EQ(Lines(), std::vector<CsgLine*>{first});
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_EQ(Lines().size(), 2u) << "one undo brings the deleted line back";
}

// The snap label fades in beside the pointer: its yellow text centred 10
// pixels right of it, about 30 pixels below it.
TEST_F(PolylineBoxScene, SnapLabelIsDrawnBesideThePointer) {
  const PV corner(0.5, 0.5, 0.5);
  const QPoint at = At(corner);
  // From a point with nothing to snap to (its label is empty) to the corner.
  Move(QPoint(3, 3));
  Move(at + QPoint(2, 0));
  Move(at);
  ASSERT_FALSE(window->GetKernel()->Scene().GetMessage().isEmpty()) << "the corner is named";
  // The fade in, tick by tick of the view's timer 11.
  view->StopTimer(11);
  for (int tick = 0; tick < 6; ++tick)
    view->OnTimer(11);
  view->repaint();
  const QImage frame = view->grabFramebuffer();
  int left = frame.width(), right = -1, top = frame.height(), bottom = -1;
  for (int y = std::max(0, at.y() - 80); y < std::min(frame.height(), at.y() + 80); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const QColor c = frame.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() < 80) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  ASSERT_GE(right, 0) << "the label is drawn near the pointer";
  EXPECT_GT(top, at.y() + 5);
  EXPECT_LT(bottom, at.y() + 60);
  if (left > 0 && right < frame.width() - 1) { EXPECT_NEAR((left + right) / 2.0, at.x() + 10, 4); }
}

// The constraint notices reach the user on the view's thumbnail strip: Tab
// names the constraint it moves to, the axis-snapping key says whether axis
// snapping is now on or off.
TEST_F(PolylineBoxScene, ConstraintNoticesShowOnTheViewsStrip) {
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  ASSERT_NE(strip, nullptr);
  Move(At({0.5, 0.5, 0.5}));
  QTest::keyClick(view, Qt::Key_Tab);
  ASSERT_FALSE(tool->GetLastNoticeDetail().isEmpty());
  EXPECT_EQ(strip->GetMessageText(), QStringLiteral("Constrain to:  "));
  EXPECT_EQ(strip->GetMessageDetail(), tool->GetLastNoticeDetail());
  EXPECT_FALSE(strip->GetMessageEmphasis());
  EXPECT_EQ(strip->GetMessageAlpha(), 255);

  const bool snapping = tool->GetAxisSnapping();
  QTest::keyClick(view, Qt::Key_A);
  ASSERT_NE(tool->GetAxisSnapping(), snapping);
  EXPECT_EQ(strip->GetMessageText(), QStringLiteral("Snap to Axis Constraints:  "));
  EXPECT_EQ(strip->GetMessageDetail(), snapping ? QStringLiteral("Off") : QStringLiteral("On"));
}

// A press on a locator away from the model starts the polyline on the
// locator itself, not on the pointer's ray.
TEST_F(PolylineBoxScene, AClickOnALocatorStartsThePolylineThere) {
  const PV above(0.2, 0.9, -0.3);
  CsgLocator* locator = AddLocatorAt(above);
  ASSERT_NE(locator, nullptr);
  view->Refresh();
  QTest::qWait(20);
  Click(At(above));
  ASSERT_TRUE(tool->IsDrawing());
  ASSERT_FALSE(tool->GetPoints().empty());
  const CsgIntersectionElement& first = tool->GetPoints().front();
  EXPECT_EQ(first.kind, CfcSnapEvent::kLocators);
  EXPECT_NEAR((first.point - above).Length(), 0.0, 1e-9);
  EXPECT_EQ(first.observations.count(shots[0]->GetId()), 1u);
}

// A point above the cube clicked in shot 1, then dragged onto its place in
// shot 2: the two clicked pixels triangulate it.
TEST_F(PolylineBoxScene, PointOffTheCubeClickedInTwoPhotosIsTriangulated) {
  const PV above(0.2, 0.9, -0.3), corner(0.5, 0.5, 0.5);
  Click(At(above));
  ASSERT_FALSE(tool->GetPoints().empty());
  ASSERT_EQ(tool->GetPoints()[0].kind, 0) << "nothing under the cursor: a photo-only vertex";
  Click(At(corner));
  DoubleClick(At(corner));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  ASSERT_NE(tool->GetCurrentLine(), nullptr);

  view->BindShotCamera(cameras[1]);
  view->EnterShot();
  view->Refresh();
  QTest::qWait(20);
  // A plain drag: the magnifier would place the vertex at its own point.
  window->GetEditorContext().Preferences()->SetMagnifierEnable(false);
  const QPoint from = At(tool->GetPoints()[0].point), to = At(above);
  Move(from);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  Move((from + to) / 2);
  Move(to);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);

  const CsgIntersectionElement& vertex = tool->GetPoints()[0];
  ASSERT_EQ(vertex.observations.size(), 2u);
  EXPECT_EQ(vertex.state, CfcCreatePolylineTool::kSolvedMode);
  const PV reference = PolylineRayMidpoint(records[0], vertex.observations.at(shots[0]->GetId()), records[1],
                                           vertex.observations.at(shots[1]->GetId()));
  EXPECT_NEAR((vertex.point - reference).Length(), 0.0, 1e-6);
  EXPECT_NEAR((vertex.point - above).Length(), 0.0, 0.02) << "within the pixel rounding of the clicks";
}

TEST_F(PolylineBoxScene, PhotoPointsTriangulateInsideTheBoxOnly) {
  const PV inside(0.2, 0.9, -0.3);
  CsgIntersectionElement e(inside);
  e.AddObservation(db, shots[0]->GetId(), BoxScenePixel(records[0], inside));
  e.observations[shots[1]->GetId()] = BoxScenePixel(records[1], inside);
  tool->Points().push_back(e);
  PV out;
  ASSERT_TRUE(tool->TriangulatePoint(out, 0));
  std::map<int, CdnVect2<double>> observations = {{0, e.observations.begin()->second},
                                                  {1, e.observations.rbegin()->second}};
  PV reference;
  ASSERT_TRUE(TriangulateFromCameras({records[0], records[1]}, observations, reference));
  EXPECT_NEAR((out - reference).Length(), 0.0, 1e-6);

  const PV outside(0.2, 0.3, -8);  // beyond the scene box (cameras included) along z
  CsgIntersectionElement far(outside);
  far.AddObservation(db, shots[0]->GetId(), BoxScenePixel(records[0], outside));
  far.observations[shots[1]->GetId()] = BoxScenePixel(records[1], outside);
  tool->Points().push_back(far);
  EXPECT_FALSE(tool->TriangulatePoint(out, 1));
}

TEST_F(PolylineBoxScene, OverlayDashesOnlyWhileDrawingAndTheThumbnailSkipsUnprojectableVertices) {
  Click(At({0.5, 0.5, 0.5}));
  Move(At({0.5, -0.5, 0.5}));
  view->makeCurrent();
  tool->Draw(view);
  ASSERT_EQ(tool->GetLastDrawnSegments().size(), 1u);
  EXPECT_TRUE(tool->GetLastDrawnSegments()[0].dashed);
  EXPECT_EQ(tool->GetLastDrawnDots(), 1) << "the floating vertex has no dot";

  tool->segmentsHidden = true;
  tool->Draw(view);
  EXPECT_TRUE(tool->GetLastDrawnSegments().empty());
  tool->segmentsHidden = false;

  Click(At({0.5, -0.5, 0.5}));
  DoubleClick(At({0.5, -0.5, 0.5}));
  view->makeCurrent();
  tool->Draw(view);
  ASSERT_EQ(tool->GetLastDrawnSegments().size(), 1u);
  EXPECT_FALSE(tool->GetLastDrawnSegments()[0].dashed) << "a finished line draws no dashes";

  // Thumbnail of shot 2: green strip at the projected vertices; a vertex
  // behind its camera is skipped and the strip joins its neighbours.
  tool->Points().clear();
  const PV a(0.5, 0.5, 0.5), behind(-5, 2, 8), b(-0.5, -0.5, 0.5);
  for (const PV& p : {a, behind, b})
    tool->Points().push_back(CsgIntersectionElement(p));
  tool->DrawOnPhoto(10, 20, 64, 48, 0, 0, shots[1]);
  view->doneCurrent();
  const std::vector<CdnVect2<double>>& strip = tool->GetLastThumbnailStrip();
  ASSERT_EQ(strip.size(), 2u);
  const CdnVect2<double> pa = BoxScenePixel(records[1], a);
  EXPECT_NEAR(strip[0].x, 10 + pa.x * 64 / 640, 1e-9);
  EXPECT_NEAR(strip[0].y, 20 + (480 - pa.y) * 48 / 480, 1e-9);
}

// Dragging a photo-only vertex in the second photo with the magnifier on:
// the magnifier opens at the pointer with the vertex's epipolar segment from
// the first photo (on the projected viewing ray), the vertex takes the
// magnifier's point, and the release closes it; N aims the view at the
// next vertex.
TEST_F(PolylineBoxScene, MagnifierShowsTheEpipolarSegmentWhileAVertexIsDragged) {
  const PV above(0.2, 0.9, -0.3), corner(0.5, 0.5, 0.5);
  const CdnVect2<double> seen = LineFromAboveToCorner(above, corner);
  ASSERT_EQ(tool->GetPoints().size(), 2u);

  view->BindShotCamera(cameras[1]);
  view->EnterShot();
  view->Refresh();
  QTest::qWait(20);
  window->GetEditorContext().Preferences()->SetMagnifierEnable(true);
  // The vertex (at its provisional depth) is taken where it projects, then
  // dragged onto the point's pixel in this photo.
  const QPoint from = At(tool->GetPoints()[0].point), to = At(above);
  // The pointer rests away from `to` first, so that the move is a motion.
  Move(to + QPoint(0, 8));
  QTest::qWait(20);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  Move(to);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool->GetMagnifier() != nullptr; }, kHangGuardMs));
  CfcMagnifier* magnifier = tool->GetMagnifier();
  ASSERT_NE(magnifier, nullptr);
  EXPECT_TRUE(magnifier->isVisible());
  ASSERT_EQ(magnifier->GetGuidePolylines().size(), 1u);
  // The segment lies on the projection of the first photo's viewing ray.
  const PV eye0 = records[0].position;
  const PV onRay[2] = {above, eye0 + (above - eye0) * 1.5};
  CdnVect2<double> ends[2];
  ComputeVisibleEpipolarSegment(*cameras[1], 640, 480, *cameras[0], seen, ends);
  const CdnVect2<double> u = ends[1] - ends[0];
  ASSERT_GT(std::hypot(u.x, u.y), 10.0);
  for (const PV& p : onRay) {
    const CdnVect2<double> q = BoxScenePixel(records[1], p) - ends[0];
    EXPECT_LT(std::fabs(u.x * q.y - u.y * q.x) / std::hypot(u.x, u.y), 1.0) << "on the epipolar line";
  }
  // The vertex sits at the magnifier's point, the pointer's pixel.
  EXPECT_LT((At(tool->GetPoints()[0].point) - to).manhattanLength(), 3);

  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tool->GetMagnifier() == nullptr; }, kHangGuardMs))
      << "the release closes the magnifier";
  ASSERT_EQ(tool->GetPoints()[0].observations.size(), 2u);
  EXPECT_NEAR((tool->GetPoints()[0].point - above).Length(), 0.0, 0.02) << "triangulated from both photos";

  // N: the next vertex comes to the middle of a free view (above its
  // thumbnail strip).
  view->SetOnShot(false);
  QTest::keyClick(view, Qt::Key_N);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tool->GetHoverIndex() >= 0; }, kHangGuardMs));
  const int hovered = tool->GetHoverIndex();
  ASSERT_GE(hovered, 0);
  const QPoint centre = At(tool->GetPoints()[std::size_t(hovered)].point);
  EXPECT_NEAR(centre.x(), view->GetViewportWidth() / 2.0, 1.5);
  EXPECT_NEAR(centre.y(), view->GetVisibleHeight() / 2.0, 1.5);
}

// A drag before the first vertex opens the magnifier; the release starts
// the polyline at the magnifier's point, snapped to nothing there, though the
// press was on a corner of the cube.
TEST_F(PolylineBoxScene, ADragBeforeTheFirstVertexStartsThePolylineAtTheMagnifiersPoint) {
  window->GetEditorContext().Preferences()->SetMagnifierEnable(true);
  const QPoint at = At({0.5, 0.5, 0.5});
  Move(at + QPoint(0, 8));
  QTest::qWait(20);
  QTest::mousePress(view, Qt::LeftButton, {}, at);
  Move(at + QPoint(1, 0));
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool->GetMagnifier() != nullptr; }, kHangGuardMs))
      << "opened with no vertex placed";
  EXPECT_TRUE(tool->GetPoints().empty());
  // The magnifier takes the motion at a zoomth of the hand's.
  const QPoint release = at + QPoint(41, 0);
  Move(release);
  QTest::qWait(20);
  ASSERT_NE(tool->GetMagnifier(), nullptr);
  const CdnVect2<double> picked = tool->MagnifierPoint();
  const CdnVect2<double> pointer = view->GetDrawContext()->WindowToImagePoint(release.x() + 0.5, release.y() + 0.5);
  ASSERT_GT(std::hypot(picked.x - pointer.x, picked.y - pointer.y), 5.0) << "the magnifier's point is not the pointer's";
  QTest::mouseRelease(view, Qt::LeftButton, {}, release);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tool->GetMagnifier() == nullptr; }, kHangGuardMs))
      << "the release closes the magnifier";
  ASSERT_TRUE(tool->IsDrawing());
  ASSERT_EQ(tool->GetPoints().size(), 2u) << "the first vertex and the floating one";
  const CsgIntersectionElement& first = tool->GetPoints()[0];
  EXPECT_EQ(first.kind, 0) << "snapped to nothing: not the corner under the press";
  ASSERT_EQ(first.observations.size(), 1u);
  const CdnVect2<double> seen = first.observations.at(shots[0]->GetId());
  EXPECT_NEAR(seen.x, picked.x, 1e-9);
  EXPECT_NEAR(seen.y, picked.y, 1e-9);
  // On the viewing ray of the magnifier's point (a view pixel of rounding).
  const CdnVect2<double> projected = BoxScenePixel(records[0], first.point);
  EXPECT_NEAR(projected.x, picked.x, 2.0);
  EXPECT_NEAR(projected.y, picked.y, 2.0);
}

// A line loaded while another line and the cube are selected ends selected
// alone, through one selection change.
TEST_F(PolylineBoxScene, ALoadedLineEndsSelectedAloneInOneSelectionChange) {
  const PV a0(0.5, 0.5, 0.5), a1(-0.5, -0.5, 0.5), b0(0.5, -0.5, 0.5), b1(-0.5, 0.5, 0.5);
  const auto [first, second] = DrawTwoLines(a0, a1, b0, b1);
  ASSERT_NE(first, nullptr);
  std::int32_t cubeId = -1;
  for (CdnMapIterator<CdnEntity*> it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (dynamic_cast<CsgMesh*>(it.Current())) cubeId = it.Current()->GetId();
  ASSERT_NE(cubeId, -1);
  CdnKernel& kernel = window->GetKernel()->Main();
  kernel.SelectOnly(first->GetId());
  kernel.AddToSelection(cubeId);
  ASSERT_TRUE(db->IsSelected(first->GetId()));
  ASSERT_TRUE(db->IsSelected(cubeId));

  struct Changes : CdnSubscriber {
    void OnNotify(CdnNotifier* notifier) override {
      if (auto* change = dynamic_cast<CdnSelectionChangeNotifier*>(notifier)) after.push_back(change->idsAfter);
    }
    std::vector<std::set<std::int32_t>> after;
  } changes;
  changes.Subscribe(CdnSelectionChangeNotifier::kType);
  Click(At(b0 + (b1 - b0) * 0.25));
  ASSERT_EQ(tool->GetCurrentLine(), second);
  std::set<std::int32_t> selected;
  for (auto it = db->GetSelection(KindEntity); !it.IsDone(); it.Next())
    selected.insert(it.Current());
  EXPECT_EQ(selected, std::set<std::int32_t>{second->GetId()});
  ASSERT_EQ(changes.after.size(), 1u);
  EXPECT_EQ(changes.after[0], std::set<std::int32_t>{second->GetId()});
}

// The segments take the preference's tool colour at the next paint after
// it changed.
TEST_F(PolylineBoxScene, SegmentsAreDrawnInTheToolColourThePreferenceHasNow) {
  const PV from(0.5, 0.5, 0.5), to(-0.5, 0.5, 0.5);
  Click(At(from));
  Click(At(to));
  DoubleClick(At(to));
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  Move(QPoint(3, 3));
  window->GetEditorContext().Preferences()->SetToolColor(CdnPreferences::Rgb(230, 30, 200));
  const QImage frame = view->grabFramebuffer();
  EXPECT_EQ(tool->GetToolColour(), CfcBgr::Rgb(230, 30, 200));
  const QPoint middle = At((from + to) * 0.5);
  int matching = 0;
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      const QColor c = frame.pixelColor(middle + QPoint(dx, dy));
      matching += std::abs(c.red() - 230) < 40 && std::abs(c.green() - 30) < 40 && std::abs(c.blue() - 200) < 40;
    }
  EXPECT_GT(matching, 0) << "the segment's middle is drawn in the new colour";
}

// With "Snap to Axis Constraints" on, dragging the middle vertex of three
// makes both its neighbours anchor points, each with its three axis lines.
TEST_F(PolylineBoxScene, AxisSnappingAnchorsAtBothNeighboursOfADraggedVertex) {
  const PV corners[3] = {{0.5, 0.5, 0.5}, {0.5, -0.5, 0.5}, {-0.5, -0.5, 0.5}};
  for (const PV& c : corners)
    Click(At(c));
  DoubleClick(At(corners[2]));
  ASSERT_EQ(tool->GetPoints().size(), 3u);
  // Corners on the model; a vertex seen in one photo alone and not solved
  // would be no anchor.
  for (CsgIntersectionElement& vertex : tool->Points())
    vertex.observations.clear();
  window->GetEditorContext().Preferences()->SetMagnifierEnable(false);
  tool->ToggleAxisSnapping();
  const QPoint from = At(corners[1]), to = from + QPoint(5, 3);
  Move(from + QPoint(1, 0));
  Move(from);
  QTest::qWait(10);
  QTest::mousePress(view, Qt::LeftButton, {}, from);
  Move(to);
  QTest::qWait(20);
  ASSERT_EQ(tool->GetCurrentIndex(), 1);
  const std::vector<PV>& anchors = tool->GetSnap().GetAnchors();
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_NEAR((anchors[0] - tool->GetPoints()[0].point).Length(), 0.0, 1e-12);
  EXPECT_NEAR((anchors[1] - tool->GetPoints()[2].point).Length(), 0.0, 1e-12);
  EXPECT_EQ(tool->GetSnap().GetCandidateAxes().size(), 6u);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
}

// The epipolar check while a vertex is dragged with the magnifier: a vertex
// seen in one other photo only falls back to its snapped position with
// solid guides; seen in two, a point along the epipolar line is
// triangulated with dashed guides, and one pushed off the line falls back.
TEST_F(PolylineBoxScene, MagnifierDragTriangulatesOnTheEpipolarLineAndFallsBackOffIt) {
  const PV above(0.2, 0.9, -0.3), corner(0.5, 0.5, 0.5);
  const CdnVect2<double> seen = LineFromAboveToCorner(above, corner);
  ASSERT_EQ(tool->GetPoints().size(), 2u);
  ShowPhoto(1);
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  preferences->SetMagnifierEnable(true);
  const double zoom = preferences->GetMagnifierZoom();
  const QPoint to = At(above);

  // First drag: one other photo, nothing to triangulate with.
  Move(to + QPoint(0, 8));
  QTest::qWait(20);
  QTest::mousePress(view, Qt::LeftButton, {}, At(tool->GetPoints()[0].point));
  Move(to);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool->GetMagnifier() != nullptr; }, kHangGuardMs));

  EXPECT_TRUE(tool->IsMultiViewFallback());
  EXPECT_EQ(tool->GetMagnifier()->GetLineStyle(), Qt::SolidLine);
  EXPECT_NEAR((tool->GetPoints()[0].point - tool->GetSnap().GetSnappedPosition()).Length(), 0.0, 1e-12);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool->GetMagnifier() == nullptr; }, kHangGuardMs));
  ASSERT_EQ(tool->GetPoints()[0].observations.size(), 2u);

  // Second drag, a few pixels along the epipolar line of the first photo.
  CdnVect2<double> ends[2];
  ComputeVisibleEpipolarSegment(*cameras[1], 640, 480, *cameras[0], seen, ends);
  CdnVect2<double> along = ends[1] - ends[0];
  along = along * (1.0 / std::hypot(along.x, along.y));
  const QPoint step(int(std::lround(4 * along.x)), int(std::lround(4 * along.y)));
  Move(to + QPoint(0, 8));
  QTest::qWait(20);
  QTest::mousePress(view, Qt::LeftButton, {}, At(tool->GetPoints()[0].point));
  Move(to + step);
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool->GetMagnifier() != nullptr; }, kHangGuardMs));
  CfcMagnifier* magnifier = tool->GetMagnifier();
  ASSERT_NE(magnifier, nullptr);
  EXPECT_FALSE(tool->IsMultiViewFallback());
  EXPECT_EQ(magnifier->GetLineStyle(), Qt::DashLine);
  PV triangulated;
  ASSERT_TRUE(tool->TriangulatePoint(triangulated, 0));
  EXPECT_NEAR((tool->GetPoints()[0].point - triangulated).Length(), 0.0, 1e-12) << "triangulated, not snapped";
  EXPECT_NEAR((tool->GetPoints()[0].point - above).Length(), 0.0, 0.1);

  // Pushed across the line by 40 photo pixels (the magnifier moves by a
  // zoomth of the hand): the vertex falls back and the guides turn solid.
  const QPoint across(int(std::lround(-40 * zoom * along.y)), int(std::lround(40 * zoom * along.x)));
  Move(to + step + across);
  EXPECT_TRUE(QTest::qWaitFor([&] { return tool->IsMultiViewFallback(); }, kHangGuardMs));
  EXPECT_EQ(magnifier->GetLineStyle(), Qt::SolidLine);
  EXPECT_NEAR((tool->GetPoints()[0].point - tool->GetSnap().GetSnappedPosition()).Length(), 0.0, 1e-12);
  QTest::mouseRelease(view, Qt::LeftButton, {}, to + step);
}

}  // namespace
