// The working plane, box placement and world space tools: the plane's
// arithmetic on the tool alone, then the tools in a real editor window
// (xvfb-run) with a 2-unit cube and locators, driven by QTest events.
#include "QtTestSupport.h"
#include "ToolsEditorWindow.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "kernel/application/CfckKernel.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "kernel/tools/CfckToolProperties.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgWorldSpace.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgMaterialMgr.h"
#include "editor/CfcScene.h"
#include "scenegraph/halfedge/CdnTopoRecords.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "tools/CfcObjectPlacementTool.h"
#include "tools/CfcSnapWSTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "tools/CfcWorkingPlaneTool.h"
#include "toolcore/CfcSnapEvent.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

void PlacementTestSetting(const QString& file, const QString& key, const QVariant& value) {
  QSettings settings(QSettings::IniFormat, QSettings::UserScope, CdnApplication::GetSettingsOrganization(), file);
  settings.setValue(key, value);
}

// A tool that exposes the plane steps without a window.
class PlaneProbe : public CfcWorkingPlaneTool {
public:
  void SetDrag(int index) { m_dragIndex = index; }
};

TEST(CfcWorkingPlaneTool, ThreePointsGiveTheirPlaneAndCollinearPointsKeepThePreviousOne) {
  PlaneProbe tool;
  tool.Activate();  // no window: no default definition
  EXPECT_EQ(tool.GetPointCount(), 0);
  tool.AddOrMovePoint({1, 0, 2});
  tool.AddOrMovePoint({0, 1, 2});
  EXPECT_EQ(tool.GetPlane(), nullptr);  // two points and no pending normal: none yet
  tool.AddOrMovePoint({0, 0, 2});
  ASSERT_NE(tool.GetPlane(), nullptr);
  const CfcPlane3D p = *tool.GetPlane();
  EXPECT_NEAR(std::fabs(p.c), 1.0, 1e-9);
  EXPECT_NEAR(p.a, 0.0, 1e-9);
  EXPECT_NEAR(p.b, 0.0, 1e-9);
  EXPECT_NEAR(p.d / p.c, -2.0, 1e-9);
  // A fourth point is ignored.
  tool.AddOrMovePoint({5, 5, 5});
  EXPECT_EQ(tool.GetPointCount(), 3);
  EXPECT_EQ(*tool.GetPoint(2), Vec(0, 0, 2));

  // Dragging point 0 drops the others and the plane; collinear points then
  // define no plane and the previous one stays.
  tool.SetDrag(0);
  tool.AddOrMovePoint({0, 0, 0});
  EXPECT_EQ(tool.GetPoint(1), nullptr);
  EXPECT_EQ(tool.GetPoint(2), nullptr);
  EXPECT_EQ(tool.GetPlane(), nullptr);
  EXPECT_EQ(tool.GetPointCount(), 1);
  tool.SetDrag(-1);
  tool.SetPendingNormal(0, 0, 0);
  tool.ComputePlane();
  EXPECT_EQ(tool.GetPlane(), nullptr);  // a zero pending normal defines nothing
  tool.SetPendingNormal(0, 2, 0);
  tool.ComputePlane();
  ASSERT_NE(tool.GetPlane(), nullptr);
  EXPECT_NEAR(tool.GetPlane()->b, 1.0, 1e-12);
  tool.AddOrMovePoint({1, 0, 0});
  tool.AddOrMovePoint({2, 0, 0});  // collinear with point 0
  ASSERT_NE(tool.GetPlane(), nullptr);
  EXPECT_NEAR(tool.GetPlane()->b, 1.0, 1e-12);
}

TEST(CfcWorkingPlaneTool, EulerAnglesOfAQuaternionRebuildItsRotation) {
  const Vec axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 2, 3}, {-1, 0.5, 0.2}};
  for (const Vec& axis : axes)
    for (double angle : {0.3, 1.5, 3.0}) {
      const CdnQuaternion q = QuaternionFromAxisAngle(axis, angle);
      CsgTransformParams t;
      t.SetRotationContinuous(QuaternionToEulerAngles(q));
      const CdnMatrix33 m = q.GetMatrix();
      const CdnMatrix44 r = t.GetMatrix();
      // Row vectors: p' = p M, so the rotation matrix is the transpose.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          EXPECT_NEAR(r.m[j][i], m(i, j), 1e-9) << angle;
    }
}

class CfcPlacementWindow : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    static QTemporaryDir work;
    CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
    PlacementTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/ShowAnalyticsAlert"), true);
    PlacementTestSetting(QStringLiteral("ADT_ANALYTICS"), QStringLiteral("UserSettings/AllowAnalytics"), false);
    PlacementTestSetting(QStringLiteral("ADT_PREF"), QStringLiteral("PrefKernel/WorkingDir"),
                         work.path() + QStringLiteral("/working"));
    InstallEditorTools();
    window = std::make_unique<CfcApp>();
    window->resize(1000, 800);
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), kHangGuardMs));
    controller = dynamic_cast<CfcToolController*>(window->GetEditorTools());
    ASSERT_NE(controller, nullptr);
    view = window->GetView();
    kernel = window->GetKernel();
    db = kernel->Database();
  }
  void TearDown() override {
    window.reset();
    IfcEditorTools::SetFactory({});
    CfcViewTransition::Get().Stop();
  }
  void AddCube() {
    cube = new CsgCube(2.0f, 1, 1, 1);
    kernel->Kernel().SceneGraph().AddObject(cube, false, false);
  }
  CsgLocator* AddLocator(const Vec& p) {
    auto* point = new CdnLocator;
    point->SetPosition(p);
    const std::int32_t id = db->AddLocator(point, false);
    auto* node = new CsgLocator(db);
    node->SetLocatorId(id);
    node->GetTransform().SetTranslation(p);
    db->AddEntity(node, false);
    return node;
  }
  void LookFrom(const Vec& eye) {
    CsgCamera* camera = view->GetCamera();
    camera->GetTransform().SetTranslation(eye);
    CsgFreeCamEditor(camera).LookAt({0, 0, 0}, {0, 0, 1});
    camera->SetTargetDistance(eye.Length());
    view->repaint();
    QCoreApplication::processEvents();
  }
  // Widget position of a world point.
  QPoint At(const Vec& p) const {
    CsgDrawContext* ctx = view->GetDrawContext();
    const double h[4] = {p.x, p.y, p.z, 1};
    const CdnVect2<double> v = ctx->WorldToViewport(h);
    return QPoint(int(std::lround(v.x)), int(std::lround(ctx->GetViewportHeight() - v.y)));
  }
  // The pointer moved to a view position (sent to the view at once).
  void MoveTo(const QPoint& at, Qt::MouseButtons buttons = Qt::NoButton) { MovePointer(view, at, buttons); }
  void ClickAt(const Vec& p, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPoint at = At(p);
    MoveTo(at);
    MoveTo(at + QPoint(1, 0));
    MoveTo(at);
    QTest::mouseClick(view, Qt::LeftButton, modifiers, at);
  }
  CfckToolProperties* Record(int type) { return kernel->App().GetToolProperties(type); }
  // The cube seen from (5, -6, 4) and the box tool started on the plain
  // working plane, in free scale mode or without a scale mode set.
  CfcCubicObjectPlacementTool* StartBoxOnTheCube(bool freeScale) {
    AddCube();
    LookFrom({5, -6, 4});
    controller->SelectToolByType(typeid(CfcCubicObjectPlacementTool));
    auto* tool = dynamic_cast<CfcCubicObjectPlacementTool*>(controller->GetSelectedTool());
    if (!tool) return nullptr;
    CfckToolProperties* record = Record(4);
    record->SetPlaneKind(0);
    if (freeScale) {
      record->SetFaceOption1(true);
      record->SetFaceOption2(false);
      record->SetFaceOption3(false);
    }
    tool->StartPlacement(0);
    return tool;
  }
  std::vector<CdnString> UndoLabels() {
    std::vector<CdnString> labels;
    kernel->Main().GetActionManager().GetUndoLabels(labels);
    return labels;
  }

  std::unique_ptr<CfcApp> window;
  CfcToolController* controller = nullptr;
  Cfc3DView* view = nullptr;
  CfcEditorKernel* kernel = nullptr;
  CdnDatabase* db = nullptr;
  CsgCube* cube = nullptr;
};

TEST_F(CfcPlacementWindow, ActivationWithAnEmptyRecordStartsAtTheCameraTarget) {
  LookFrom({6, -7, 5});
  auto* tool = dynamic_cast<CfcCubicObjectPlacementTool*>(controller->GetTool(typeid(CfcCubicObjectPlacementTool)));
  ASSERT_NE(tool, nullptr);
  controller->SelectToolByType(typeid(CfcCubicObjectPlacementTool));
  const Vec t = view->GetCamera()->GetTargetPoint();
  const double h = view->GetDrawContext()->PixelSizeToWorld(t, 40);
  ASSERT_NE(tool->GetPoint(0), nullptr);
  ASSERT_NE(tool->GetPoint(2), nullptr);
  EXPECT_LT((*tool->GetPoint(0) - t).Length(), 1e-9);
  EXPECT_LT((*tool->GetPoint(1) - (t + Vec(h, 0, 0))).Length(), 1e-9);
  EXPECT_LT((*tool->GetPoint(2) - (t + Vec(0, h, 0))).Length(), 1e-9);
}

TEST_F(CfcPlacementWindow, PageKeysCycleTheWorkingPlaneModeAndSubdivisionsStayInRange) {
  controller->SelectToolByType(typeid(CfcCubicObjectPlacementTool));
  auto* tool = dynamic_cast<CfcCubicObjectPlacementTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  CfckToolProperties* record = Record(4);
  ASSERT_NE(record, nullptr);
  record->SetPlaneKind(0);
  view->setFocus();
  QTest::keyClick(view, Qt::Key_PageUp);
  EXPECT_EQ(record->GetPlaneKind(), 4);
  EXPECT_EQ(Record(3)->GetPlaneKind(), 4);  // one mode for the whole family
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(record->GetPlaneKind(), 0);
  for (int i = 0; i < 105; ++i)
    QTest::keyClick(view, Qt::Key_Plus);
  EXPECT_EQ(tool->GetSubdivisions(), 100);
  for (int i = 0; i < 105; ++i)
    QTest::keyClick(view, Qt::Key_Minus);
  EXPECT_EQ(tool->GetSubdivisions(), 1);
}

// With the snapping menu open the move only anchors the snap: at the
// snapped position before the first point, at the last placed point after.
TEST_F(CfcPlacementWindow, SnappingMenuAnchorsAtTheLastPlacedPoint) {
  AddCube();
  LookFrom({5, -6, 4});
  controller->SelectToolByType(typeid(CfcCubicObjectPlacementTool));
  auto* tool = dynamic_cast<CfcCubicObjectPlacementTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  Record(4)->SetPlaneKind(0);
  tool->StartPlacement(0);
  const int step = tool->GetStep();
  tool->GetSnappingMenu().SetActive(true);
  MoveTo(At({1, 1, 1}) + QPoint(1, 0));
  MoveTo(At({1, 1, 1}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tool->GetSnap().GetAnchors().empty(); }, kHangGuardMs));
  ASSERT_EQ(tool->GetSnap().GetAnchors().size(), 1u);
  EXPECT_EQ(tool->GetSnap().GetAnchors()[0], tool->GetSnap().GetSnappedPosition());
  EXPECT_EQ(tool->GetStep(), step) << "the menu's move places nothing";
  tool->GetSnappingMenu().SetActive(false);
  ClickAt({-1, -1, 1});
  ASSERT_EQ(tool->GetStep(), 1);
  tool->GetSnappingMenu().SetActive(true);
  MoveTo(At({1, 1, 1}) + QPoint(1, 0));
  MoveTo(At({1, 1, 1}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tool->GetSnap().GetAnchors().empty(); }, kHangGuardMs));
  tool->GetSnappingMenu().SetActive(false);
  ASSERT_EQ(tool->GetSnap().GetAnchors().size(), 1u);
  EXPECT_EQ(tool->GetSnap().GetAnchors()[0], tool->GetPlacedPoint(0));
}

TEST_F(CfcPlacementWindow, FourClicksOnCubeCornersMakeACubeWithThoseCorners) {
  AddCube();
  LookFrom({5, -6, 4});
  controller->SelectToolByType(typeid(CfcCubicObjectPlacementTool));
  auto* tool = dynamic_cast<CfcCubicObjectPlacementTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  CfckToolProperties* record = Record(4);
  record->SetPlaneKind(0);
  record->SetFaceOption1(true);  // free scale
  record->SetFaceOption2(false);
  record->SetFaceOption3(false);
  tool->StartPlacement(0);
  const Vec corners[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}};
  const int before = int(UndoLabels().size());
  for (int i = 0; i < 4; ++i) {
    ClickAt(corners[i]);
    if (i < 3) {
      EXPECT_EQ(tool->GetStep(), i + 1) << i;
    }
  }
  EXPECT_EQ(tool->GetStep(), -1);
  const std::vector<CdnString> labels = UndoLabels();
  ASSERT_EQ(int(labels.size()), before + 1);
  EXPECT_EQ(labels.back().ToQString(), QStringLiteral("Cube Creation"));
  // The new box is the selection and its corners are the cube's.
  CsgCube* made = nullptr;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* c = dynamic_cast<CsgCube*>(it.Current()); c && c != cube) made = c;
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->IsSelected());
  // Its projection came in the same undo group: the box has its mapping.
  EXPECT_EQ(CsgMaterialMgr(db).GetMappingGroupsOfMesh(made->GetId()).Count(), 1);
  for (const CdnVertex* v : made->GetVertices()) {
    const Vec w = made->PointToWorld(v->GetPosition());
    for (double c : {w.x, w.y, w.z})
      EXPECT_NEAR(std::fabs(c), 1.0, 1e-6);
  }
  // One undo removes it.
  kernel->Main().GetActionManager().Undo();
  EXPECT_EQ(db->GetEntity(made->GetId()), nullptr);
}

// The top is held to the "Height" line through the width's end along the
// base's normal, wherever the pointer is.
TEST_F(CfcPlacementWindow, TheTopSnapsOntoTheHeightLineThroughTheThirdPoint) {
  CfcCubicObjectPlacementTool* tool = StartBoxOnTheCube(true);
  ASSERT_NE(tool, nullptr);
  const Vec corners[3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}};
  for (const Vec& corner : corners)
    ClickAt(corner);
  ASSERT_EQ(tool->GetStep(), 3);
  for (const Vec& aside : {Vec(1.4, 0.3, -0.2), Vec(1.8, 1.7, 2.2)}) {
    MoveTo(At(aside));
    MoveTo(At(aside) + QPoint(1, 0));
    const std::vector<CfcColoredLine3D>& guides = tool->GetSnap().GetGuideLines();
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0].name.ToQString(), QStringLiteral("Height"));
    EXPECT_NEAR((guides[0].origin - corners[2]).Length(), 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(guides[0].direction.z), 1.0, 1e-9) << "the base's normal";
    const Vec q = tool->GetSnap().GetSnappedPosition();
    EXPECT_NEAR(q.x, 1.0, 1e-6);
    EXPECT_NEAR(q.y, 1.0, 1e-6);
  }
  // After the fourth click the next placement snaps freely again.
  ClickAt({1, 1, -1});
  EXPECT_EQ(tool->GetStep(), -1);
  EXPECT_TRUE(tool->GetSnap().GetGuideLines().empty());
}

// Shift locks through the last placed point: over an edge of the cube after
// the first corner, the lock is the line along that edge through the corner.
TEST_F(CfcPlacementWindow, ShiftLocksThroughTheLastPlacedPoint) {
  CfcCubicObjectPlacementTool* tool = StartBoxOnTheCube(false);
  ASSERT_NE(tool, nullptr);
  ClickAt({-1, -1, 1});
  ASSERT_EQ(tool->GetStep(), 1);
  MoveTo(At({1, 0, 1}) + QPoint(1, 0));
  MoveTo(At({1, 0, 1}));
  ASSERT_EQ(tool->GetSnap().GetTarget().kind, CfcSnapEvent::kEdges) << "the pointer is on the edge x = 1, z = 1";
  QTest::keyClick(view, Qt::Key_Shift);
  const std::vector<CfcColoredLine3D>& locks = tool->GetSnap().GetLineLocks();
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_NEAR((locks[0].origin - Vec(-1, -1, 1)).Length(), 0.0, 1e-9) << "through the placed point";
  EXPECT_NEAR(std::fabs(locks[0].direction.y), locks[0].direction.Length(), 1e-9) << "along the edge";
  // The next corner is placed on the lock, which then goes.
  ClickAt({1, 1, 1});
  ASSERT_EQ(tool->GetStep(), 2);
  EXPECT_NEAR(tool->GetPlacedPoint(1).x, -1.0, 1e-9) << "on the line through the first corner";
  EXPECT_FALSE(tool->GetSnap().IsLocked());
  // Return makes the box; no lock reaches the next one.
  MoveTo(At({1, 0, 1}) + QPoint(1, 0));
  MoveTo(At({1, 0, 1}));
  QTest::keyClick(view, Qt::Key_Shift);
  ASSERT_TRUE(tool->GetSnap().IsLocked());
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(tool->GetStep(), -1);
  EXPECT_FALSE(tool->GetSnap().IsLocked());
  tool->StartPlacement(0);
  MoveTo(At({1, 0, 1}) + QPoint(1, 0));
  MoveTo(At({1, 0, 1}));
  EXPECT_FALSE(tool->GetSnap().IsLocked()) << "the pointer snaps freely";
}

// The last placed point is the snapping anchor: a free corner placed with
// Ctrl in empty space catches the pointer 2 pixels aside of it; Backspace
// back to the start leaves the world origin as the anchor.
TEST_F(CfcPlacementWindow, TheLastPlacedPointIsTheAnchor) {
  CfcCubicObjectPlacementTool* tool = StartBoxOnTheCube(false);
  ASSERT_NE(tool, nullptr);
  const QPoint empty(25, 25);
  MoveTo(empty + QPoint(1, 0));
  MoveTo(empty);
  QTest::mouseClick(view, Qt::LeftButton, Qt::ControlModifier, empty);
  ASSERT_EQ(tool->GetStep(), 1);
  const Vec first = tool->GetPlacedPoint(0);
  MoveTo(empty + QPoint(3, 1));
  MoveTo(empty + QPoint(2, 1));
  EXPECT_TRUE(tool->GetSnap().IsOnAnchor());
  EXPECT_EQ(tool->GetSnap().GetSnappedPosition(), first);
  QTest::keyClick(view, Qt::Key_Backspace);
  EXPECT_EQ(tool->GetStep(), 0);
  EXPECT_EQ(tool->GetSnap().GetAnchors(), std::vector<Vec>{Vec(0, 0, 0)});
  // With the cube moved aside, a plain click on the anchor (the origin) is a
  // snap and places the first corner there.
  cube->GetTransform().SetTranslation({0, 0, -10});
  ClickAt({0, 0, 0});
  ASSERT_EQ(tool->GetStep(), 1) << "a click on the anchor is accepted";
  EXPECT_EQ(tool->GetPlacedPoint(0), Vec(0, 0, 0));
}

// The preview's edges are drawn stippled through everything, then solid
// where they face the eye and are seen: the top of a box standing on the
// cube is drawn whole in the tool colour.
TEST_F(CfcPlacementWindow, ThePreviewsSeenEdgesAreDrawnSolid) {
  CfcCubicObjectPlacementTool* tool = StartBoxOnTheCube(true);
  ASSERT_NE(tool, nullptr);
  for (const Vec& corner : {Vec(-1, -1, 1), Vec(1, -1, 1), Vec(1, 1, 1)})
    ClickAt(corner);
  ASSERT_EQ(tool->GetStep(), 3);
  MoveTo(At({1.8, 1.7, 2.2}));
  MoveTo(At({1.8, 1.7, 2.2}) + QPoint(1, 0));
  const Vec q = tool->GetSnap().GetSnappedPosition();
  ASSERT_GT(q.z, 1.5) << "a box higher than the cube";
  view->repaint();
  const QImage frame = view->grabFramebuffer();
  CsgDrawContext* ctx = view->GetDrawContext();
  const double ratio = frame.width() / double(ctx->GetViewportWidth());
  const CdnColour t = window->GetEditorContext().Preferences()->GetToolColor();
  const QColor tool3(t.red, t.green, t.blue);
  Csg3DPrimitive* preview = tool->GetPreview();
  ASSERT_NE(preview, nullptr);
  int samples = 0, lit = 0;
  for (const CdnFace* face : preview->GetFaces()) {
    std::vector<CdnEdge*> edges;
    face->CollectEdges(edges);
    for (CdnEdge* e : edges) {
      CdnVertex *a = nullptr, *b = nullptr;
      e->GetVertices(a, b);
      const Vec wa = preview->PointToWorld(a->GetPosition()), wb = preview->PointToWorld(b->GetPosition());
      // The top's edges away from the snapped corner, where the snap's own
      // lines run.
      if (std::fabs(wa.z - q.z) > 1e-6 || std::fabs(wb.z - q.z) > 1e-6) continue;
      if ((wa - q).Length() < 1e-3 || (wb - q).Length() < 1e-3) continue;
      const double ha[4] = {wa.x, wa.y, wa.z, 1}, hb[4] = {wb.x, wb.y, wb.z, 1};
      const CdnVect2<double> pa = ctx->WorldToViewport(ha), pb = ctx->WorldToViewport(hb);
      const bool flat = std::fabs(pb.x - pa.x) >= std::fabs(pb.y - pa.y);
      for (double s = 0.2; s <= 0.8; s += 0.01) {
        const double x = (pa.x + s * (pb.x - pa.x)) * ratio;
        const double y = (ctx->GetViewportHeight() - (pa.y + s * (pb.y - pa.y))) * ratio;
        bool found = false;
        // Across the line only: a stipple gap along it stays a gap.
        for (int d = -1; d <= 1; ++d) {
          const QPoint at(int(x) + (flat ? 0 : d), int(y) + (flat ? d : 0));
          found = found || (frame.rect().contains(at) && frame.pixelColor(at) == tool3);
        }
        ++samples;
        lit += found;
      }
    }
  }
  ASSERT_GT(samples, 0);
  EXPECT_GT(lit, samples * 9 / 10) << lit << " of " << samples;
}

TEST_F(CfcPlacementWindow, ReturnAfterThreePointsMakesAFlatBoxAndARepeatedPointIsRefused) {
  AddCube();
  LookFrom({5, -6, 4});
  controller->SelectToolByType(typeid(CfcCubicObjectPlacementTool));
  auto* tool = dynamic_cast<CfcCubicObjectPlacementTool*>(controller->GetSelectedTool());
  CfckToolProperties* record = Record(4);
  record->SetPlaneKind(0);
  record->SetFaceOption1(true);
  tool->StartPlacement(0);
  ClickAt({-1, -1, 1});
  ClickAt({1, -1, 1});
  ClickAt({1, -1, 1});  // the same point again
  EXPECT_EQ(tool->GetStep(), 2);
  EXPECT_FALSE(tool->IsAccepting());
  QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, At({1, -1, 1}));  // only re-enables
  EXPECT_TRUE(tool->IsAccepting());
  ClickAt({1, 1, 1});
  EXPECT_EQ(tool->GetStep(), 3);
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_EQ(tool->GetStep(), -1);
  const std::vector<CdnString> labels = UndoLabels();
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.back().ToQString(), QStringLiteral("Object Creation"));
}

TEST_F(CfcPlacementWindow, ABoxAroundTheCameraHasItsFacesReversed) {
  LookFrom({5, -6, 4});
  auto* box = new CsgCube(2.0f, 1, 1, 1);
  box->GetTransform().SetTranslation(view->GetCamera()->PointToWorld({0, 0, 0}));
  const Vec n0 = box->GetFace(0)->GetNormal();
  CfcCubicObjectPlacementTool::OrientFacesTowardsCamera(box, view);
  EXPECT_NEAR(box->GetFace(0)->GetNormal().Dot(n0), -1.0, 1e-9);
  // Away from the camera nothing changes.
  auto* far = new CsgCube(2.0f, 1, 1, 1);
  const Vec f0 = far->GetFace(0)->GetNormal();
  CfcCubicObjectPlacementTool::OrientFacesTowardsCamera(far, view);
  EXPECT_NEAR(far->GetFace(0)->GetNormal().Dot(f0), 1.0, 1e-9);
  delete box;
  delete far;
}

TEST_F(CfcPlacementWindow, WorkingPlaneFromThreeCubeVerticesWhileEditingTheCustomPlane) {
  AddCube();
  LookFrom({5, -6, 4});
  Record(4)->SetPlaneKind(4);
  Record(4)->SetUserPlaneFlag(true);
  Record(3)->SetUserPlane(nullptr);
  for (int i = 0; i < 3; ++i)
    Record(3)->SetPlanePoint(i, nullptr);
  controller->SelectToolByType(typeid(CfcCubicObjectPlacementTool));
  auto* tool = dynamic_cast<CfcCubicObjectPlacementTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  // The default definition is there: drag point 0 onto a corner (the others
  // go), then click two more corners.
  ASSERT_NE(tool->GetPoint(0), nullptr);
  const QPoint start = At(*tool->GetPoint(0));
  MoveTo(start);
  MoveTo(start + QPoint(1, 0));
  MoveTo(start);
  ASSERT_EQ(tool->GetHoverIndex(), 0);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, start);
  MoveTo(At({1, -1, 1}), Qt::LeftButton);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, At({1, -1, 1}));
  EXPECT_EQ(tool->GetPoint(1), nullptr);
  ClickAt({1, 1, 1});
  ClickAt({1, -1, -1});
  ASSERT_NE(tool->GetPlane(), nullptr);
  const CfcPlane3D p = *tool->GetPlane();
  EXPECT_NEAR(std::fabs(p.a), 1.0, 1e-9);
  EXPECT_NEAR(p.d / p.a, -1.0, 1e-9);
  // A click away from the three points changes nothing.
  const CfcPlane3D kept = *tool->GetPlane();
  ClickAt({-1, -1, 1});
  EXPECT_EQ(tool->GetPointCount(), 3);
  EXPECT_EQ(tool->GetPlane()->a, kept.a);
  EXPECT_EQ(tool->GetPlane()->d, kept.d);
  // Return ends the definition; the plane is stored in record 3.
  QTest::keyClick(view, Qt::Key_Return);
  EXPECT_FALSE(Record(4)->GetUserPlaneFlag());
  ASSERT_NE(Record(3)->GetUserPlane(), nullptr);
  EXPECT_NEAR(Record(3)->GetUserPlane()->d / Record(3)->GetUserPlane()->a, -1.0, 1e-9);
}

TEST_F(CfcPlacementWindow, WorldSpaceBindsHandlesDroppedOnLocators) {
  CsgLocator* origin = AddLocator({0, 0, 0});
  CsgLocator* xTip = AddLocator({2, 0, 0});
  CsgLocator* yTip = AddLocator({0, 2, 0});
  CsgLocator* parallel = AddLocator({-2, 0, 0});
  AddCube();  // meshes never snap for this tool
  LookFrom({5, -6, 4});
  controller->SelectToolByType(typeid(CfcSnapWSTool));
  auto* tool = dynamic_cast<CfcSnapWSTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(tool->GetWorldSpace(), nullptr);
  auto drag = [&](int handle, const Vec& to) {
    // The handles are laid out when the view draws.
    view->repaint();
    QCoreApplication::processEvents();
    const QPoint from = At(*tool->Handle(handle));
    MoveTo(from);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, from);
    MoveTo((from + At(to)) / 2, Qt::LeftButton);
    MoveTo(At(to), Qt::LeftButton);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, At(to));
  };
  const int undoBefore = kernel->Main().GetActionManager().GetUndoCount();
  drag(0, origin->GetTransform().GetTranslation());
  EXPECT_EQ(tool->GetWorldSpace()->GetOrigin(), origin->GetId());
  // An end handle on the origin locator: a zero-length axis is refused.
  drag(1, {0, 0, 0});
  EXPECT_EQ(tool->GetWorldSpace()->GetFirst().tip, -1);
  drag(1, {2, 0, 0});
  EXPECT_EQ(tool->GetWorldSpace()->GetFirst().tip, xTip->GetId());
  EXPECT_EQ(tool->GetWorldSpace()->GetFirstAxisCode(), 1);
  // A second axis parallel to the first is refused.
  drag(2, {-2, 0, 0});
  EXPECT_EQ(tool->GetWorldSpace()->GetSecond().tip, -1);
  (void)parallel;
  drag(2, {0, 2, 0});
  EXPECT_EQ(tool->GetWorldSpace()->GetSecond().tip, yTip->GetId());
  EXPECT_TRUE(tool->GetWorldSpace()->IsValid(db, nullptr));
  EXPECT_EQ(kernel->Main().GetActionManager().GetUndoCount(), undoBefore + 1);
  // Releasing the origin away from any locator unbinds everything.
  drag(0, {1, 1, 1.5});
  EXPECT_EQ(tool->GetWorldSpace()->GetOrigin(), -1);
  EXPECT_EQ(tool->GetWorldSpace()->GetFirst().tip, -1);
  EXPECT_EQ(*tool->Handle(0), Vec(0, 0, 0));
}

// The manipulator takes its colours from the scene's manipulator material:
// the origin handle in the centre colour, the end handles in their axis
// colours, the hovered handle in the highlight colour.
TEST_F(CfcPlacementWindow, WorldSpaceManipulatorUsesTheManipulatorMaterialColours) {
  auto* material = dynamic_cast<CsgManipulatorMaterial*>(kernel->Scene().GetManipulatorMaterial());
  ASSERT_NE(material, nullptr);
  const auto packed = [](const QColor& c) { return std::int32_t(c.blue() | c.green() << 8 | c.red() << 16); };
  const QColor x(200, 10, 30), y(20, 190, 40), z(30, 50, 180), centre(210, 200, 60), highlight(90, 220, 230);
  material->SetXAxisColor(packed(x));
  material->SetYAxisColor(packed(y));
  material->SetZAxisColor(packed(z));
  material->SetMultiAxisColor(packed(centre));
  material->SetActiveHandleColor(packed(highlight));
  LookFrom({5, -6, 4});
  controller->SelectToolByType(typeid(CfcSnapWSTool));
  auto* tool = dynamic_cast<CfcSnapWSTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  view->repaint();
  QCoreApplication::processEvents();
  QImage shown = view->grabFramebuffer();
  const struct {
    int handle;
    QColor colour;
  } rows[] = {{0, centre}, {1, x}, {2, y}, {3, z}};
  for (const auto& row : rows)
    EXPECT_EQ(shown.pixelColor(At(*tool->Handle(row.handle))), row.colour) << row.handle;
  // Hovering the X end handle highlights it.
  const QPoint xEnd = At(*tool->Handle(1));
  MoveTo(xEnd + QPoint(1, 0));
  MoveTo(xEnd);
  view->repaint();
  QCoreApplication::processEvents();
  shown = view->grabFramebuffer();
  EXPECT_EQ(shown.pixelColor(xEnd), highlight);
  EXPECT_EQ(shown.pixelColor(At(*tool->Handle(0))), centre);
  // Dragged onto a locator, the locator is drawn again in its own colour.
  CsgLocator* target = AddLocator({0, 0, 1.5});
  const QColor locatorColour(250, 120, 10);
  target->SetColor(
      {std::uint8_t(locatorColour.blue()), std::uint8_t(locatorColour.green()), std::uint8_t(locatorColour.red())});
  const QPoint to = At({0, 0, 1.5});
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, xEnd);
  MoveTo((xEnd + to) / 2, Qt::LeftButton);
  MoveTo(to, Qt::LeftButton);
  EXPECT_EQ(tool->GetHoveredLocator(), target->GetId());
  view->repaint();
  QCoreApplication::processEvents();
  shown = view->grabFramebuffer();
  EXPECT_EQ(shown.pixelColor(to), locatorColour);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, to);
}

}  // namespace
