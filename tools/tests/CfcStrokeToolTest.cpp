// The stroke (lasso) tool in the box scene (xvfb-run, real pointer events):
// faces whose centres project inside, the filters, Shift over a selected
// point, a click, and the 2-pixel sampling; a mesh large enough for the
// face pass's worker threads selects exactly the faces a plain per-face
// test finds.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "tools/CfcStrokeTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

#include <QtTest/QTest>

#include <cmath>
#include <vector>

using namespace zp;

namespace {

using KV = CdnVect3<double>;

// Base for the tests that stroke over the box. SetUp selects the tool through the controller, so
// pointer events sent to the view reach the same object that `tool` points at. Results are read
// back from the flags on the cube's faces or from the nodes' selection state.
class StrokeBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function, so the window has
    // to be tested before db, view or controller are used.
    if (!window) return;
    for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
      if (auto* mesh = dynamic_cast<CsgMesh*>(it.Current())) cube = mesh;
    ASSERT_NE(cube, nullptr);
    view->GetDrawContext()->SetDraw3dObjects(true);
    controller->SelectToolByType(typeid(CfcStrokeTool));
    tool = dynamic_cast<CfcStrokeTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
  }
  // The mode is set on both the view's draw context and the scene, so that the two agree on what
  // may be selected.
  void SetFilter(int filter) {
    view->GetDrawContext()->SetSelectionMode(filter);
    window->GetKernel()->Scene().SetSelectionMode(filter);
  }
  // A closed stroke through the corners of the window rectangle.
  void Stroke(const QRect& r, Qt::KeyboardModifiers modifiers = {}) {
    const QPoint corners[4] = {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    MouseMove(view, corners[0]);
    QTest::qWait(10);
    QTest::mousePress(view, Qt::LeftButton, modifiers, corners[0]);
    // Four sides of four moves each. `i % 4` brings the last side back to corner 0, and k = 4
    // lands exactly on each corner, so the path is closed before the release.
    for (int i = 1; i <= 4; ++i) {
      const QPoint from = corners[i - 1], to = corners[i % 4];
      for (int k = 1; k <= 4; ++k)
        MouseMove(view, from + (to - from) * k / 4);
    }
    QTest::mouseRelease(view, Qt::LeftButton, modifiers, corners[0]);
  }
  int SelectedFaces() const {
    int n = 0;
    for (CdnFace* f : cube->GetFaces())
      n += f->selected ? 1 : 0;
    return n;
  }
  // Keeps a few pixels clear of the view's border: at a width of 400 the columns run from 3 to
  // 395, as QRect's right edge is x + width - 1.
  QRect Whole() const { return QRect(3, 3, view->width() - 7, view->height() - 7); }

  CsgMesh* cube = nullptr;
  CfcStrokeTool* tool = nullptr;
};

TEST_F(StrokeBoxScene, FacesWhoseCentresProjectInsideAndACtrlStrokeKeepsThem) {
  SetFilter(8);
  const QRect left(3, 3, view->width() / 2, view->height() - 7);
  int expected = 0;
  for (CdnFace* f : cube->GetFaces())
    expected += left.contains(At(cube->PointToWorld(f->GetCenter()))) ? 1 : 0;
  // Some faces must fall inside and some outside, or selecting everything or nothing would pass
  // too.
  ASSERT_GT(expected, 0);
  ASSERT_LT(expected, int(cube->GetFaces().size()));
  Stroke(left);
  EXPECT_EQ(SelectedFaces(), expected);
  // The second stroke also encloses the faces already selected, so a Ctrl stroke that toggled or
  // cleared them would lower the count.
  Stroke(Whole(), Qt::ControlModifier);
  EXPECT_GE(SelectedFaces(), expected) << "faces only gain the flag";
}

TEST_F(StrokeBoxScene, FilterOfCamerasSelectsCamerasOnly) {
  CsgLocator* point = AddLocatorAt({0.5, 0.5, 0.5});
  // With no photo bound the view uses its free camera, placed far enough back to have the photo
  // cameras in the picture.
  view->BindShotCamera(nullptr);
  CsgFreeCamEditor editor(view->GetCamera());
  editor.SetFieldOfView(60);
  view->GetCamera()->GetTransform().SetTranslation({0, 1, 12});
  editor.LookAt({0, 0, 0}, {0, 1, 0});
  view->GetDrawContext()->SetDrawCameras(true);
  view->Refresh();
  QTest::qWait(20);
  // Checks that the camera's centre is within the view, so that a failure below is down to the
  // filter and not to the framing.
  ASSERT_TRUE(QRect(0, 0, view->width(), view->height()).contains(At(cameras[1]->PointToWorld({0, 0, 0}))));
  SetFilter(512);
  Stroke(Whole());
  EXPECT_TRUE(cameras[1]->IsSelected());
  EXPECT_FALSE(point->IsSelected());
  EXPECT_FALSE(cube->IsSelected());
}

TEST_F(StrokeBoxScene, ShiftOverASelectedPointAddsItOnceAndAClickSelects) {
  SetFilter(32);
  CsgLocator* point = AddLocatorAt({0.5, 0.5, 0.5});
  const QPoint at = At({0.5, 0.5, 0.5});
  Click(at);
  EXPECT_TRUE(point->IsSelected()) << "the click's small polygon holds the point";
  Stroke(QRect(at - QPoint(20, 20), at + QPoint(20, 20)), Qt::ShiftModifier);
  EXPECT_TRUE(point->IsSelected());
  // IsSelected cannot tell one entry from two, so the selection list itself is searched for the
  // point's id.
  int count = 0;
  for (auto it = db->GetSelection(4); !it.IsDone(); it.Next())
    count += it.Current() == point->GetId() ? 1 : 0;
  EXPECT_EQ(count, 1);
  // On a selected point Ctrl takes the selection away, unlike on faces, which keep their flag.
  Stroke(QRect(at - QPoint(20, 20), at + QPoint(20, 20)), Qt::ControlModifier);
  EXPECT_FALSE(point->IsSelected());
}

TEST_F(StrokeBoxScene, SamplesCloserThanTwoPixelsAreDropped) {
  const QPoint start = At({0, 0, 0});
  CdnToolEvent press(view, kToolLeftButton, start.x(), start.y());
  tool->OnButtonDown(press);
  // Drags go straight to the tool, one pixel at a time. Positions 0 to 6 at a spacing of two
  // pixels leave at most 0, 2, 4 and 6, hence fewer than five samples.
  for (int dx = 1; dx <= 6; ++dx) {
    CdnToolEvent drag(view, kToolLeftButton, start.x() + dx, start.y(), start.x(), start.y(), start.x() + dx - 1,
                      start.y());
    tool->OnMouseDrag(drag);
  }
  const std::vector<KV>& samples = tool->GetSamples();
  ASSERT_GE(samples.size(), 2u);
  EXPECT_LT(samples.size(), 5u) << "not one sample per pixel";
  // Samples are world points, so they are projected back to compare them in pixels. The drag is
  // horizontal, which makes x enough; the limit of 1.99 leaves room for rounding.
  const auto column = [this](const KV& p) {
    const double h[4] = {p.x, p.y, p.z, 1};
    return view->GetDrawContext()->WorldToViewport(h).x;
  };
  for (std::size_t i = 1; i < samples.size(); ++i)
    EXPECT_GT(column(samples[i]) - column(samples[i - 1]), 1.99);
  tool->Deactivate();
  EXPECT_TRUE(tool->GetSamples().empty());
}

// 2 x 320 x 320 triangles: the pass runs on two threads. Every face's
// flag equals the even-odd test of its centre's projection.
TEST(StrokeFacePass, LargeMeshSelectsWhatAPlainPerFaceTestFinds) {
  const int n = 320;
  CsgMesh mesh;
  CdnTopoMeshAPI topo(&mesh.GetTopoMesh());
  // Neighbouring faces share these vertices: 321 x 321 of them for 204800 triangles, stored row by
  // row, so vertex (i, j) is at j * 321 + i.
  std::vector<CdnVertex*> grid((n + 1) * (n + 1));
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      grid[j * (n + 1) + i] = topo.AddVertex(-1 + 2.0 * i / n, -1 + 2.0 * j / n, 0.3 * std::sin(i * 0.1));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      CdnVertex* a = grid[j * (n + 1) + i];
      CdnVertex* b = grid[j * (n + 1) + i + 1];
      CdnVertex* c = grid[(j + 1) * (n + 1) + i + 1];
      CdnVertex* d = grid[(j + 1) * (n + 1) + i];
      topo.MakeFace({a, b, c});
      topo.MakeFace({a, c, d});
    }
  ASSERT_EQ(mesh.GetFaces().size(), std::size_t(2 * n * n));
  CsgCamera camera;
  camera.SetAspectRatio(800.0 / 600.0);
  CsgFreeCamEditor editor(&camera);
  editor.SetFieldOfView(60);
  camera.GetTransform().SetTranslation({0.2, -0.1, 2.5});
  editor.LookAt({0, 0, 0}, {0, 1, 0});
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(800, 600);
  // A star: concave, so that the even-odd rule matters.
  std::vector<CdnVect2<double>> polygon;
  // Even corners lie 260 pixels from the middle and odd ones 120. The star spans 140 to 660 across
  // and 40 to 560 down, inside the 800 x 600 viewport.
  for (int k = 0; k < 40; ++k) {
    const double angle = 2 * M_PI * k / 40, radius = k % 2 ? 120 : 260;
    polygon.push_back({400 + radius * std::cos(angle), 300 + radius * std::sin(angle)});
  }
  const int inside = CfcStrokeTool::SelectMeshFacesInPolygon(mesh, &ctx, polygon);
  // The expected flags come from the tool's own point test, run face by face on one thread.
  // `differing` catches wrong faces that happen to add up to the right count.
  int expected = 0, differing = 0;
  for (const CdnFace* face : mesh.GetFaces()) {
    const CdnVect3<double> c = face->GetCenter();
    const double h[4] = {c.x, c.y, c.z, 1};
    const bool in = CfcStrokeTool::IsInsidePolygon(polygon, ctx.WorldToViewport(h));
    expected += in;
    differing += in != (face->selected != 0);
  }
  // At least a thousand faces on either side of the outline keep the comparison from being
  // trivial.
  EXPECT_GT(expected, 1000);
  EXPECT_LT(expected, 2 * n * n - 1000);
  EXPECT_EQ(inside, expected);
  EXPECT_EQ(differing, 0);
}

// A lock the base's Tab makes does not hold the stroke: every stroke snap
// clears it, so a Tab before stroking still selects what the stroke encloses.
TEST_F(StrokeBoxScene, ATabLockDoesNotHoldTheStroke) {
  SetFilter(8);
  Stroke(Whole());
  const int all = SelectedFaces();
  ASSERT_GT(all, 0);
  // Clears the first stroke's result; otherwise the final count would match even if the second
  // stroke selected nothing.
  for (CdnFace* f : cube->GetFaces())
    f->selected = 0;
  MouseMove(view, QPoint(40, 40));
  QTest::keyClick(view, Qt::Key_Tab);
  // The lock must really be on before the stroke, or the test would pass without exercising it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tool->GetSnap().IsLocked(); }, kHangGuardMs))
      << "the base locks on the X axis";
  Stroke(Whole());
  EXPECT_FALSE(tool->GetSnap().IsLocked());
  EXPECT_EQ(SelectedFaces(), all);
}

}  // namespace
