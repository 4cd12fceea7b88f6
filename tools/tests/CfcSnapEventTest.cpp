// The snapping engine on a unit cube seen by a free camera: corners, edges
// and empty space; distance snapping; anchors; exclusion of a group; the
// locks the keys set through the tool base, its status text and the label.
// The scene's CPU pick needs no display.
#include "QtTestSupport.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnProject.h"
#include "framework/qt/CdnGLSymbols.h"
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgMesh.h"
#include "scenegraph/nodes/CsgScene.h"
#include "tools/CfcTool.h"
#include "toolcore/CfcSnapEvent.h"

#include <QtCore/Qt>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace zp;

namespace {

using V = CdnVect3<double>;

class CubeSnap : public ::testing::Test {
protected:
  void SetUp() override {
    CsgMesh::SetPickMethod(CsgMesh::PickCpu);
    camera.SetAspectRatio(1);
    CsgFreeCamEditor editor(&camera);
    editor.SetFieldOfView(50);
    camera.GetTransform().SetTranslation(eye);
    editor.LookAt({0, 0, 0}, {0, 1, 0});
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(kSize, kSize);
    ctx->SetSnappingTolerance(4);
    ctx->SetDraw3dObjects(true);
    db = project.GetCurrentDatabase();
    mesh = new CsgMesh;
    ASSERT_TRUE(CdnTopoMeshCreator(&mesh->GetTopoMesh()).CreateCube(1.0f, 1.0f, 1.0f));
    db->AddEntity(mesh, false);
    scene = std::make_unique<CsgScene>(&project);
    CfcSnapEvent::SetScene(scene.get());
    CfcSnapEvent::SetLabelWording(0);
    snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kFaces);
  }
  void TearDown() override {
    CfcSnapEvent::SetScene(nullptr);
    CfcSnapEvent::SetLabelSink(nullptr);
  }
  CdnVect2<int> Pixel(const V& p) const {
    const double h[4] = {p.x, p.y, p.z, 1};
    return ctx->WorldToViewportPixel(h);
  }
  // The corner nearest the eye and the three corners next to it.
  V NearestCorner() const {
    V best;
    double bestDistance = 1e300;
    for (CdnVertex* v : mesh->GetTopoMesh().vertices) {
      const V p = mesh->PointToWorld(v->GetPosition());
      if ((p - eye).Length() < bestDistance) bestDistance = (p - eye).Length(), best = p;
    }
    return best;
  }

  static constexpr int kSize = 300;
  const V eye{2.5, 2.0, 4.0};
  CdnProject project;
  CdnDatabase* db = nullptr;
  CsgMesh* mesh = nullptr;
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  std::unique_ptr<CsgScene> scene;
  CfcSnapEvent snap;
};

TEST_F(CubeSnap, CornerEdgeAndEmptySpace) {
  const V corner = NearestCorner();
  ASSERT_TRUE(snap.Snap(Pixel(corner), ctx.get()));
  EXPECT_EQ(snap.GetTarget().kind, 1) << "a vertex stays the target over its edges and faces";
  EXPECT_EQ(snap.GetSnappedPosition(), corner);
  EXPECT_EQ(snap.GetTarget().entityId, mesh->GetId());

  // The midpoint of an edge leaving the nearest corner towards the eye's side.
  const V other = corner - V(corner.x > 0 ? 1 : -1, 0, 0);
  const V middle = (corner + other) * 0.5;
  ASSERT_TRUE(snap.Snap(Pixel(middle), ctx.get()));
  EXPECT_EQ(snap.GetTarget().kind, 2);
  const V p = snap.GetSnappedPosition();
  EXPECT_NEAR(p.y, corner.y, 1e-9);
  EXPECT_NEAR(p.z, corner.z, 1e-9);
  EXPECT_NEAR(p.x, middle.x, 0.05);

  // Nothing under the pointer: one unit in front of the camera, under it.
  const CdnVect2<int> empty{10, 12};
  EXPECT_FALSE(snap.Snap(empty, ctx.get()));
  EXPECT_EQ(snap.GetTarget().kind, 0);
  const V q = snap.GetSnappedPosition();
  const V direction = camera.DirectionToWorld({0, 0, -1});
  EXPECT_NEAR((q - eye).Dot(direction) / direction.Length(), 1.0, 1e-9);
  const CsgPickRay ray = ctx->GetPickRay(empty);
  const V o(ray.origin[0], ray.origin[1], ray.origin[2]);
  EXPECT_LT((q - o).Cross(ray.direction).Length(), 1e-9) << "on the pick ray through the pointer";
}

TEST_F(CubeSnap, AnchorWithinThePickSizeWinsAndClearsTheAxes) {
  const V anchor(0, 3, 0);
  snap.SetPointList(anchor);
  snap.SetAxesFrame(nullptr);
  ASSERT_EQ(snap.GetCandidateAxes().size(), 3u);
  const CdnVect2<int> at = Pixel(anchor);
  // Near an axis line through the anchor (far from the anchor): followed.
  const CdnVect2<int> alongX = Pixel(anchor + V(0.8, 0, 0));
  snap.Snap(alongX, ctx.get());
  ASSERT_TRUE(snap.HasAxes());
  EXPECT_EQ(snap.GetActiveAxes().front().name, CdnString("X Axis"));
  EXPECT_NEAR(snap.GetSnappedPosition().y, 3.0, 1e-9);
  // On the anchor: the anchor, no axes.
  snap.Snap({at.x + 2, at.y + 1}, ctx.get());
  EXPECT_TRUE(snap.IsOnAnchor());
  EXPECT_FALSE(snap.HasAxes());
  EXPECT_EQ(snap.GetSnappedPosition(), anchor);
}

TEST_F(CubeSnap, RayNearThePointerSnapsAndGivesItsNearestPoint) {
  // A ray along y through (0.3, 0, 0.2); the pointer over one of its points
  // and over points 3 and 10 pixels aside of it.
  const V origin(0.3, 0.0, 0.2), direction(0, 1, 0);
  const V on = origin + direction * 0.7;
  const CdnVect2<int> at = Pixel(on);
  const CdnVect2<int> screenX = Pixel(on + V(0.01, 0, 0));
  const double sx = screenX.x - at.x, sy = screenX.y - at.y;
  const double norm = std::hypot(sx, sy);
  struct Case {
    double pixels;
    bool snaps;
  };
  for (const Case c : {Case{0, true}, Case{3, true}, Case{10, false}}) {
    SCOPED_TRACE(c.pixels);
    const CdnVect2<int> pointer{at.x + int(std::lround(c.pixels * sx / norm)),
                                at.y + int(std::lround(c.pixels * sy / norm))};
    V out;
    EXPECT_EQ(CfcSnapEvent::SnapToRay(origin, direction, pointer, ctx.get(), out), c.snaps);
    EXPECT_LT((out - origin).Cross(direction).Length(), 1e-9) << "the point lies on the ray";
    if (c.snaps) {
      EXPECT_NEAR(out.y, 0.7, 0.05);
    }
  }
  // A ray along the pointer's own viewing ray gives no nearest point.
  const CsgPickRay ray = ctx->GetPickRay(at);
  const V e = ray.direction;
  V out;
  EXPECT_FALSE(CfcSnapEvent::SnapToRay(on, e * (1.0 / e.Length()), at, ctx.get(), out));
}

TEST_F(CubeSnap, PointsWithinTheSnappingToleranceOnScreen) {
  // The tolerance is 4 pixels: 3 pixels apart are within it, 4 and 6 are not.
  const V p(0, 0, 0);
  const CdnVect2<int> at = Pixel(p);
  const CsgPickRay ray = ctx->GetPickRay(at);
  for (const auto& [dx, within] : std::vector<std::pair<int, bool>>{{0, true}, {3, true}, {4, false}, {6, false}}) {
    SCOPED_TRACE(dx);
    // The point under pixel (at.x + dx, at.y) at the depth of p.
    const CsgPickRay aside = ctx->GetPickRay({at.x + dx, at.y});
    const V o(aside.origin[0], aside.origin[1], aside.origin[2]);
    const V d = aside.direction;
    const V n = ray.direction;
    const V q = o + d * ((p - o).Dot(n) / d.Dot(n));
    ASSERT_EQ(Pixel(q).x, at.x + dx);
    EXPECT_EQ(IsWithinSnapTolerance(p, q, ctx.get()), within);
  }
}

TEST_F(CubeSnap, ExcludingAGroupExcludesItsMembers) {
  auto* group = new CsgGroup;
  db->AddEntity(group, false);
  auto* member = new CsgMesh;
  ASSERT_TRUE(CdnTopoMeshCreator(&member->GetTopoMesh()).CreateCube(1.0f, 1.0f, 1.0f));
  member->GetTransform().SetTranslation({0, 0, 1.5});  // between the eye side and the cube
  group->AddChild(member);
  db->AddEntity(member, false);
  const V front = member->PointToWorld({0, 0, 0.5});
  ASSERT_TRUE(snap.Snap(Pixel(front), ctx.get()));
  EXPECT_EQ(snap.GetTarget().entityId, member->GetId());
  snap.Snap(Pixel(front), ctx.get(), nullptr, nullptr, group->GetId());
  EXPECT_NE(snap.GetTarget().entityId, member->GetId());
}

// Distance snapping along a line from the anchor, step s: a point within a
// tenth of a step past a whole step moves onto it.
TEST(SnapDistance, WholeStepsAlongALineAndInAPlane) {
  struct Case {
    double step, at, expected;
  } cases[] = {
      {1.0, 2.05, 2.0},   // moved
      {1.0, 2.15, 2.15},  // left
      {1.0, 0.95, 0.95},  // within the first step: never
      {1.0, 1.0, 1.0},
      {1.0, -2.05, -2.0},  // the other side
      // A tenth of a step, not a tenth of the step's length (0.05 here).
      {0.5, 1.03, 1.0},
      {10.0, 20.9, 20.0},
  };
  for (const Case& c : cases) {
    CfcSnapEvent snap;
    snap.SetDistanceSnapping(true, c.step);
    snap.SetDistanceAnchor({0, 0, 0});
    V p(c.at, 0, 0);
    snap.SnapPointToDistanceOnLine(p, {0, 0, 0}, {1, 0, 0});
    EXPECT_DOUBLE_EQ(p.x, c.expected) << "step " << c.step << " at " << c.at;
    // In the plane z = 0 along the same direction.
    V q(c.at, 0, 0);
    snap.SnapPointToDistanceOnPlane(q, CfcColoredPlane3D::Through({0, 0, 0}, {0, 0, 1}));
    EXPECT_DOUBLE_EQ(q.x, c.expected) << "plane, step " << c.step << " at " << c.at;
  }
  // Off the line: the distance from the anchor is the whole step.
  CfcSnapEvent snap;
  snap.SetDistanceSnapping(true, 1.0);
  snap.SetDistanceAnchor({0, 1, 0});
  V p(std::sqrt(4.0 - 1.0) + 0.02, 0, 0);
  ASSERT_TRUE(snap.SnapPointToDistanceOnLine(p, {0, 0, 0}, {1, 0, 0}));
  EXPECT_NEAR((p - V(0, 1, 0)).Length(), 2.0, 1e-12);
}

TEST(SnapLocks, CyclePerpendicularAndColours) {
  CfcSnapEvent snap;
  const V p(1, 2, 3);
  const char* names[] = {"X axis", "Y axis", "Z axis", "X axis"};
  const V axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    snap.CycleAxisLock(p);
    ASSERT_EQ(snap.GetLineLocks().size(), 1u);
    EXPECT_EQ(snap.GetLineLocks()[0].name, CdnString(names[i]));
    EXPECT_EQ(snap.GetLineLocks()[0].direction, axes[i]);
    EXPECT_EQ(snap.GetLineLocks()[0].origin, p);
  }
  EXPECT_EQ(snap.GetLockColour(), CfcBgr::Rgb(255, 0, 0));
  // Line -> perpendicular plane -> its normal.
  snap.LockPerpendicular(true, p);
  ASSERT_TRUE(snap.IsLockedOnPlane());
  EXPECT_FALSE(snap.IsLockedOnLine());
  EXPECT_EQ(snap.GetPlaneLocks()[0].Normal(), V(1, 0, 0));
  EXPECT_EQ(snap.GetPlaneLocks()[0].orientation, 3);
  snap.LockPerpendicular(true, p);
  ASSERT_TRUE(snap.IsLockedOnLine());
  EXPECT_EQ(snap.GetLineLocks()[0].name, CdnString("plane nomal"));
  EXPECT_EQ(snap.GetLineLocks()[0].colour, CfcBgr::Rgb(255, 0, 0));
  // Clearing keeps the lock colour; an oblique line is white.
  snap.ClearLocks();
  EXPECT_FALSE(snap.IsLocked());
  EXPECT_EQ(snap.GetLockColour(), CfcBgr::Rgb(255, 0, 0));
  snap.LockOnLine(p, {0.6, 0.8, 0});
  EXPECT_EQ(snap.GetLockColour(), CfcBgr());
  // Any other locked direction is followed by X.
  snap.CycleAxisLock(p);
  EXPECT_EQ(snap.GetLineLocks()[0].direction, V(1, 0, 0));
}

TEST(SnapLocks, GridSizeByScale) {
  struct Case {
    double worldOf500, size;
  } cases[] = {{3.2, 10}, {0.5, 1}, {0.05, 0.1}, {1.0, 1}, {123.0, 1000}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(CfcSnapEvent::GridSizeFor(c.worldOf500), c.size) << c.worldOf500;
  // Lines every size / 10: every 1 unit where 500 pixels cover 3.2.
  EXPECT_DOUBLE_EQ(CfcSnapEvent::GridSizeFor(3.2) / 10, 1.0);
}

TEST_F(CubeSnap, LabelsByWording) {
  std::vector<std::pair<std::string, std::pair<int, int>>> shown;
  CfcSnapEvent::SetLabelSink([&](const CdnString& text, int x, int y) { shown.push_back({text.ToUtf8(), {x, y}}); });
  snap.SetLabel(true);
  snap.SetCenterSnap(true);
  // The centre of the face facing +z (the eye is on that side).
  const V centre(0, 0, 0.5);
  ASSERT_TRUE(snap.Snap(Pixel(centre), ctx.get()));
  ASSERT_EQ(snap.GetTarget().kind, 4);
  EXPECT_EQ(snap.GetSnappedPosition(), centre) << "moved to the face's centre";
  EXPECT_EQ(snap.BuildLabel(), CdnString(" [face] (center)"));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().first, " [face] (center)");
  EXPECT_EQ(shown.back().second, std::make_pair(Pixel(centre).x + 10, Pixel(centre).y - 30));
  CfcSnapEvent::SetLabelWording(1);
  EXPECT_EQ(snap.BuildLabel(), CdnString(" [edge] "));
  CfcSnapEvent::SetLabelWording(0);
  // Unchanged text is not shown again; an empty one hides it.
  const std::size_t count = shown.size();
  snap.UpdateLabel(Pixel(centre));
  EXPECT_EQ(shown.size(), count);
  snap.ResetTarget();
  snap.UpdateLabel({0, 0});
  EXPECT_EQ(shown.back().first, "");
  EXPECT_TRUE(CfcSnapEvent::GetLastLabel().IsEmpty());
}

// A tool of the base class, driven by its key handler.
class KeyTool : public CfcTool {
public:
  KeyTool() { m_snap.SetSnapKinds(CfcSnapEvent::kVertices | CfcSnapEvent::kEdges | CfcSnapEvent::kFaces); }
};

CdnToolEvent KeyEvent(int key, std::uint32_t flags = 0) {
  CdnToolEvent event(nullptr, flags, 0, 0);
  event.key = key;
  return event;
}

TEST_F(CubeSnap, KeysOfTheToolBase) {
  KeyTool tool;
  // Status text without a target.
  const CdnString status = tool.GetStatusText();
  EXPECT_EQ(status.ToUtf8().rfind(" [Pos : ", 0), 0u);
  EXPECT_EQ(status.ToUtf8().substr(status.ToUtf8().size() - 2), "] ");
  EXPECT_EQ(status.ToUtf8().find("- ["), std::string::npos);

  // Tab four times: X, Y, Z, X.
  const char* names[] = {"X axis", "Y axis", "Z axis", "X axis"};
  for (const char* name : names) {
    CdnToolEvent tab = KeyEvent(Qt::Key_Tab);
    ASSERT_TRUE(tool.AcceptsEvent(tab));
    tool.OnKeyDown(tab);
    EXPECT_EQ(tool.GetSnap().GetLineLocks().at(0).name, CdnString(name));
  }
  EXPECT_NE(tool.GetStatusText().ToUtf8().find("- [Locked On Line] "), std::string::npos);
  // Ctrl+Tab: the plane of normal X; again: the red line "plane nomal".
  CdnToolEvent ctrlTab = KeyEvent(Qt::Key_Tab, kToolCtrl);
  tool.OnKeyDown(ctrlTab);
  ASSERT_TRUE(tool.GetSnap().IsLockedOnPlane());
  EXPECT_EQ(tool.GetSnap().GetPlaneLocks()[0].Normal(), V(1, 0, 0));
  EXPECT_NE(tool.GetStatusText().ToUtf8().find("- [Locked On Plane] "), std::string::npos);
  tool.OnKeyDown(ctrlTab);
  EXPECT_EQ(tool.GetSnap().GetLineLocks().at(0).name, CdnString("plane nomal"));
  EXPECT_EQ(tool.GetSnap().GetLockColour(), CfcBgr::Rgb(255, 0, 0));

  // Escape: closes the gizmo, then clears the locks, then is refused.
  tool.GetSnappingMenu().SetActive(true);
  CdnToolEvent escape = KeyEvent(Qt::Key_Escape);
  ASSERT_TRUE(tool.AcceptsEvent(escape));
  tool.OnKeyDown(escape);
  EXPECT_FALSE(tool.GetSnappingMenu().IsActive());
  EXPECT_TRUE(tool.GetSnap().IsLocked());
  ASSERT_TRUE(tool.AcceptsEvent(escape));
  tool.OnKeyDown(escape);
  EXPECT_FALSE(tool.GetSnap().IsLocked());
  EXPECT_FALSE(tool.AcceptsEvent(escape));
  CdnToolEvent altTab = KeyEvent(Qt::Key_Tab, kToolAlt);
  EXPECT_FALSE(tool.AcceptsEvent(altTab));

  // Shift over an edge: its line; again on the same edge: the plane across
  // it; again: the line.
  const V corner = NearestCorner();
  const V middle = (corner + (corner - V(corner.x > 0 ? 1 : -1, 0, 0))) * 0.5;
  ASSERT_TRUE(tool.GetSnap().Snap(Pixel(middle), ctx.get()));
  ASSERT_EQ(tool.GetSnap().GetTarget().kind, 2);
  CdnToolEvent shift = KeyEvent(Qt::Key_Shift, kToolShift);
  tool.OnKeyDown(shift);
  ASSERT_TRUE(tool.GetSnap().IsLockedOnLine());
  EXPECT_NEAR(std::fabs(tool.GetSnap().GetLineLocks()[0].direction.x), 1.0, 1e-12);
  EXPECT_FALSE(tool.GetSnap().IsTargetChangedSinceLock());
  tool.OnKeyDown(shift);
  ASSERT_TRUE(tool.GetSnap().IsLockedOnPlane());
  EXPECT_FALSE(tool.GetSnap().IsLockedOnLine());
  tool.OnKeyDown(shift);
  EXPECT_TRUE(tool.GetSnap().IsLockedOnLine());
  EXPECT_NE(tool.GetStatusText().ToUtf8().find("- [Element : edge] "), std::string::npos);

  // Deactivation resets the target but keeps the locks; the next
  // activation starts without them.
  tool.Deactivate();
  EXPECT_TRUE(tool.GetSnap().IsLocked());
  EXPECT_EQ(tool.GetSnap().GetTarget().kind, 0);
  tool.Activate();
  EXPECT_FALSE(tool.GetSnap().IsLocked());
}

TEST_F(CubeSnap, GizmoItemsLockThroughTheReferencePoint) {
  KeyTool tool;
  struct Case {
    int item;
    bool line;
    V direction;
  } cases[] = {{4, true, {1, 0, 0}},  {5, true, {0, 1, 0}},  {6, true, {0, 0, 1}},
               {7, false, {0, 0, 1}}, {8, false, {0, 1, 0}}, {9, false, {1, 0, 0}}};
  const V q(0.25, -1, 2);
  tool.GetSnap().SetPointList(q);
  for (const Case& c : cases) {
    tool.GetSnappingMenu().SetActive(true);
    tool.GetSnappingMenu().Choose(c.item);
    tool.GetSnap().SetPointList(q);
    // DrawSnapping without drawing: a context without a camera draws nothing.
    CsgDrawContext blind(nullptr);
    tool.DrawSnapping(&blind);
    if (c.line) {
      ASSERT_TRUE(tool.GetSnap().IsLockedOnLine()) << c.item;
      EXPECT_EQ(tool.GetSnap().GetLineLocks()[0].direction, c.direction);
      EXPECT_EQ(tool.GetSnap().GetLineLocks()[0].origin, q);
    } else {
      ASSERT_TRUE(tool.GetSnap().IsLockedOnPlane()) << c.item;
      EXPECT_EQ(tool.GetSnap().GetPlaneLocks()[0].Normal(), c.direction);
      EXPECT_EQ(tool.GetSnap().GetPlaneLocks()[0].origin, q);
    }
  }
  tool.GetSnappingMenu().Choose(-1);
  CsgDrawContext blind(nullptr);
  tool.DrawSnapping(&blind);
  EXPECT_FALSE(tool.GetSnap().IsLocked());
}

// The feedback cross, read back: in ConstraintColor at the snapped point of
// empty space, nothing 10 pixels away; without the option nothing at all.
TEST_F(CubeSnap, FeedbackCrossInTheConstraintColour) {
  TestApp();
  GLTestContext gl(kSize);
  if (!gl.Valid()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  CfcSnapEvent::Colours().constraint = CfcBgr::Rgb(255, 128, 0);
  const CdnVect2<int> at{40, 50};
  snap.Snap(at, ctx.get());
  ASSERT_EQ(snap.GetTarget().kind, 0);
  auto draw = [&] {
    gl.Begin();
    camera.LoadGLMatrices();
    snap.DrawFeedback(ctx.get(), 60);
    return gl.Grab();
  };
  // Pixels of the colour near the snapped point (the cross runs through
  // the corner of its pixel) and anywhere.
  auto count = [&](const QImage& image, int radius) {
    int n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
      for (int dx = -radius; dx <= radius; ++dx)
        n += QColor(image.pixel(at.x + dx, kSize - 1 - at.y + dy)) == QColor(255, 128, 0);
    return n;
  };
  const QImage plain = draw();
  EXPECT_EQ(count(plain, 30), 0);
  snap.SetCross(true);
  const QImage crossed = draw();
  EXPECT_GT(count(crossed, 2), 2);
  EXPECT_EQ(count(crossed, 30), count(crossed, 8)) << "5 pixels across";
}

// An active axis line draws its circle of 12 pixels around the anchor as
// the framework's unit circle (compiled once into its display list).
TEST_F(CubeSnap, AxisCircleIsTheUnitCircle) {
  TestApp();
  GLTestContext gl(kSize);
  if (!gl.Valid()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  CfcSnapEvent::Colours().xAxis = CfcBgr::Rgb(255, 0, 0);
  const V anchor(0, 0, 2);
  snap.SetSnapKinds(0);
  snap.SetPointList(anchor);
  snap.SetAxesFrame(nullptr);
  const CdnVect2<int> a = Pixel(anchor), along = Pixel(anchor + V(0.6, 0, 0));
  snap.Snap(along, ctx.get());
  ASSERT_TRUE(snap.HasAxes());
  ASSERT_EQ(snap.GetActiveAxes().front().name, CdnString("X Axis"));
  gl.Begin();
  DeleteSymbolLists();
  camera.LoadGLMatrices();
  snap.DrawFeedback(ctx.get(), 60);
  const QImage image = gl.Grab();
  EXPECT_EQ(CountSymbolLists(), 1) << "the circle's list";
  // Red on the circle across the axis line, none at its centre's side.
  const double dx = along.x - a.x, dy = along.y - a.y, l = std::hypot(dx, dy);
  auto red = [&](double x, double y) {
    int n = 0;
    for (int oy = -1; oy <= 1; ++oy)
      for (int ox = -1; ox <= 1; ++ox)
        n += QColor(image.pixel(int(std::lround(x)) + ox, kSize - 1 - int(std::lround(y)) + oy)) == QColor(255, 0, 0);
    return n;
  };
  EXPECT_GT(red(a.x - dy / l * 12, a.y + dx / l * 12), 0);
  EXPECT_GT(red(a.x + dy / l * 12, a.y - dx / l * 12), 0);
  EXPECT_EQ(red(a.x - dy / l * 6, a.y + dx / l * 6), 0);
}

// The distance label: with distance snapping on, setting the anchor shows
// the distance to the snapped point with the context's decimals midway
// between them, through the context's port; off, or hidden, nothing.
TEST_F(CubeSnap, DistanceLabelShowsTheDistanceFromTheAnchor) {
  TestApp();
  GLTestContext gl(kSize);
  if (!gl.Valid()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  struct TextPort : public CoglPort {
    void MakeCurrent() override {}
    bool IsCurrent() override { return true; }
    bool IsValid() override { return true; }
    int GetFontSize() override { return 12; }
    void RegisterTexture(std::uint32_t, CdnImage*, std::int32_t, std::uint8_t) override {}
    void ChooseTextureSize(int w, int h, std::uint32_t, int* ow, int* oh) override { *ow = w, *oh = h; }
    void DrawTextAt3D(double x, double y, double z, const CdnString& text, int, int) override {
      texts.push_back(text);
      at = V(x, y, z);
    }
    std::vector<CdnString> texts;
    V at;
  } port;
  ctx->SetPort(&port);
  const int decimals = CsgDrawContext::GetMeasurementDecimals();
  CsgDrawContext::SetMeasurementDecimals(3);
  snap.SetSnapKinds(0);
  const V anchor(0.25, -0.5, 1.0);
  const struct {
    bool snapping, hidden;
    std::size_t texts;
  } cases[] = {{true, false, 1}, {false, false, 0}, {true, true, 0}};
  for (const auto& c : cases) {
    port.texts.clear();
    snap.SetDistanceSnapping(c.snapping, 0.0);
    snap.SetDistanceAnchor(anchor);
    if (c.hidden) snap.HideDistanceLabel();
    snap.Snap({40, 50}, ctx.get());
    const V p = snap.GetSnappedPosition();
    gl.Begin();
    camera.LoadGLMatrices();
    snap.DrawFeedback(ctx.get(), 60);
    ASSERT_EQ(port.texts.size(), c.texts) << c.snapping << c.hidden;
    if (!c.texts) continue;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.3f", (p - anchor).Length());
    EXPECT_EQ(port.texts[0], CdnString(expected));
    EXPECT_NEAR((port.at - (p + anchor) * 0.5).Length(), 0.0, 1e-12);
  }
  CsgDrawContext::SetMeasurementDecimals(decimals);
  ctx->SetPort(nullptr);
}

}  // namespace
