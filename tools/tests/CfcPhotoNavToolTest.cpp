// The photo navigator on the box scene (xvfb-run): its arrow document, the
// widget's place, which arrows are solid and pickable, the hover with Alt
// and the flights its clicks start, chained from a flight's target.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcThumbnailsView.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgPrimitives.h"
#include "tools/CfcPhotoNavTool.h"
#include "tools/CfcToolController.h"
#include "toolcore/CfcShotNavigation.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>

#include <cmath>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

// Photo 0 and a photo beside it to its right (same orientation); photo 1 is
// left uncalibrated, so that photo 0 has a neighbour only to its right.
class NavigatorBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    // Returning from the base set-up does not end this one, so a null window has to stop it here,
    // before view, db and controller are used.
    if (!window) return;
    KeepDisplayPointerAway();
    // The offset is horizontal and square to the eye's own horizontal direction: 0.9 * 4 + 4 *
    // -0.9 = 0. The root is 4.1, so the vector is scaled to a length of 0.8, about (0.78, 0,
    // -0.18).
    const Vec eye{0.9, 0.7, 4}, right = Vec{4, 0, -0.9} * (0.8 / std::sqrt(16 + 0.81));
    auto* shot = new CdnShot;
    shot->SetImageSize(640, 480);
    shot->SetImageFile(CdnString("/photos/box.jpg"), 0);
    shot->SetImagePresent(true);
    db->AddShot(shot, false);
    shot->GetCamera().SetFrameParam(0, BoxSceneCamera(eye + right, right));
    beside = new CsgCamera;
    CsgShotCamEditor(beside).BindShot(*shot);
    beside->SetCalibrated(true);
    db->AddEntity(beside, false);
    cameras[1]->SetCalibrated(false);
    window->GetKernel()->Scene().BindMaterials(view->GetDrawContext());
    nav = controller->GetPhotoNavTool();
    ShowPhoto(0);
    Repaint();
  }
  void TearDown() override {
    // The transition is shared through Get() and outlives the fixture. A test that stops early at
    // an ASSERT can leave a flight running, so it is ended before the base class takes the scene
    // down.
    CfcViewTransition::Get().Stop();
    ToolsBoxScene::TearDown();
  }
  void Repaint() {
    view->repaint();
    QTest::qWait(20);
  }
  // Advances a flight by hand and returns the number of ticks used. With the view's timer 99
  // stopped, only this loop delivers its ticks. The limit of 100 turns a flight that never lands
  // into a failed expectation in the caller instead of a hang.
  int RunFlight() {
    view->StopTimer(99);
    int ticks = 0;
    for (; CfcViewTransition::Get().IsRunning() && ticks < 100; ++ticks)
      view->OnTimer(99);
    return ticks;
  }
  // The window pixel of arrow i's middle, through the widget's camera and
  // square.
  QPoint ArrowAt(int i) const {
    // Needs a loaded document: the camera and mesh i are used without a null check.
    CsgCamera* camera = nav->navigatorCamera;
    const Vec local = camera->PointFromWorld(nav->arrowMeshes[i]->PointToWorld({0.3, 0, 0}));
    // The element in row r and column k is read at k * 4 + r, so the loop below multiplies the
    // matrix by a column vector. Swapping the indices would apply the transpose.
    const std::array<double, 16> p = camera->GetProjectionMatrix();
    const double v[4] = {local.x, local.y, local.z, 1};
    double clip[4] = {0, 0, 0, 0};
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k)
        clip[r] += p[std::size_t(k * 4 + r)] * v[k];
    // After the division by w, -1 to 1 spans the widget's square: -1 falls on centreX - half, 0 on
    // centreX and 1 on centreX + half. centreY counts from the bottom of the viewport while Qt
    // counts from the top, hence the subtraction from the height at the end.
    const double half = CfcPhotoNavTool::kSize / 2.0;
    const double x = nav->centreX - half + (clip[0] / clip[3] + 1) * half;
    const double y = nav->centreY - half + (clip[1] / clip[3] + 1) * half;
    return QPoint(int(std::lround(x)), int(std::lround(view->GetDrawContext()->GetViewportHeight() - y)));
  }
  // The first move goes one pixel aside so that the second one changes the position even when the
  // pointer already rests there.
  void Hover(const QPoint& at, Qt::KeyboardModifiers modifiers = {}) {
    Move(at + QPoint(1, 0));
    Move(at);
    QTest::qWait(10);
    // Whatever modifier is passed, the event carries kToolAlt, so this helper can only stand for
    // Alt.
    if (modifiers) {
      // A move with the modifier held: through the controller as the view
      // would send it.
      view->makeCurrent();
      CdnToolEvent event(view, kToolAlt, at.x(), at.y());
      controller->OnMouseMove(event);
    }
  }

  CsgCamera* beside = nullptr;
  CfcPhotoNavTool* nav = nullptr;
};

TEST(PhotoNavDocument, ReadsArrowsAndCameraOrLeavesThemOut) {
  TestApp();
  QTemporaryDir dir;
  const QString withCube = dir.filePath("cube.dni");
  {
    // The enclosing block ends before a tool reads the document, because QFile writes out its
    // buffer when its destructor closes it.
    QFile file(withCube);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "<DNML v=\"1\" app=\"t\">\n"
        " <SOBJ n=\"right\"><XF><T x=\"2\"/><R z=\"90\"/></XF><MESH>"
        "<V x=\"0\" y=\"0\" z=\"0\"/><V x=\"1\" y=\"0\" z=\"0\"/><V x=\"0\" y=\"1\" z=\"0\"/>"
        "<F v=\"1 2 3\"/></MESH></SOBJ>\n"
        " <SOBJ n=\"no geometry\"/>\n"
        " <SOBJ n=\"empty\"><MESH/></SOBJ>\n"
        " <CFRM fovx=\"30\"><T z=\"5\"/><R x=\"-90\"/></CFRM>\n"
        "</DNML>\n");
  }
  struct Case {
    QString path;
    int arrows;  // leading slots filled
    bool cubes;  // slots 1 and 2 are cubes
    bool camera;
  } cases[] = {
      {QString(), 6, false, true},  // the document beside the program
      {withCube, 3, true, true},
      {dir.filePath("missing.dni"), 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    // An empty path selects the default constructor, which finds its document itself.
    const CfcPhotoNavTool tool = c.path.isEmpty() ? CfcPhotoNavTool() : CfcPhotoNavTool(c.path);
    for (int i = 0; i < CfcPhotoNavTool::kArrowCount; ++i)
      EXPECT_EQ(tool.arrowMeshes[i] != nullptr, i < c.arrows) << i;
    EXPECT_EQ(tool.IsShown(), c.arrows > 0);
    EXPECT_EQ(tool.navigatorCamera != nullptr, c.camera);
    // These starting values do not depend on the document: they hold for the missing one too.
    EXPECT_EQ(tool.highlighted, -1);
    EXPECT_EQ(tool.centreX, 100);
    EXPECT_EQ(tool.centreY, 60);
    EXPECT_TRUE(tool.refreshAfterFlight);
    if (c.cubes) {
      EXPECT_NE(dynamic_cast<CsgCube*>(tool.arrowMeshes[1]), nullptr) << "an object without geometry is a cube";
      EXPECT_NE(dynamic_cast<CsgCube*>(tool.arrowMeshes[2]), nullptr) << "so is one with an empty mesh";
      EXPECT_EQ(dynamic_cast<CsgCube*>(tool.arrowMeshes[0]), nullptr);
      // The order matters: turning first takes (1, 0, 0) to (0, 1, 0) and the move then gives (2,
      // 1, 0). Moving first would end at (0, 3, 0).
      const Vec moved = tool.arrowMeshes[0]->PointToWorld({1, 0, 0});
      EXPECT_NEAR(moved.x, 2, 1e-9) << "turned 90 degrees about z, then moved by 2";
      EXPECT_NEAR(moved.y, 1, 1e-9);
      EXPECT_NEAR(tool.navigatorCamera->GetFieldOfView(), 30, 1e-6);
      EXPECT_NEAR(tool.navigatorCamera->PointToWorld({0, 0, 0}).z, 5, 1e-9);
      // A camera looks along its own -z; the turn of -90 degrees about x takes that to -y.
      EXPECT_NEAR(tool.navigatorCamera->DirectionToWorld({0, 0, -1}).y, -1, 1e-9) << "looks down";
    }
  }
}

TEST_F(NavigatorBoxScene, WidgetSitsAboveTheStripAtTheRight) {
  ASSERT_TRUE(nav->IsShown());
  EXPECT_EQ(controller->GetPhotoNavToolToDraw(), nav);
  CfcThumbnailsView* strip = view->GetThumbnailsView();
  EXPECT_EQ(nav->centreX, view->GetDrawContext()->GetViewportWidth() - 70);
  // Measured from the bottom: without a strip, 70 takes the place of its height and the centre
  // lies at 140.
  EXPECT_EQ(nav->centreY, (strip ? strip->GetStripHeight() : 70) + 70);
}

TEST_F(NavigatorBoxScene, OnlyTheArrowWithANeighbourIsSolidAndPickable) {
  nav->ResetAndRefresh();
  EXPECT_EQ(nav->neighbours[kNeighbourRight], beside);
  // Starting at 1 relies on kNeighbourRight being slot 0.
  for (int i = 1; i < CfcPhotoNavTool::kArrowCount; ++i)
    EXPECT_EQ(nav->neighbours[i], nullptr) << i;
  for (int i = 0; i < CfcPhotoNavTool::kArrowCount; ++i) {
    const QPoint at = ArrowAt(i);
    // PickArrow is called directly, outside the view's own event handling, so the test makes the
    // context current itself.
    view->makeCurrent();
    const bool hit =
        nav->PickArrow(view->GetDrawContext()->FlipY(CdnVect2<int>{at.x(), at.y()}), view->GetDrawContext());
    EXPECT_EQ(hit, i == kNeighbourRight) << i;
    // The right arrow comes first and sets the highlight, so each later miss also has to clear it
    // back to -1.
    EXPECT_EQ(nav->highlighted, i == kNeighbourRight ? kNeighbourRight : -1) << i;
  }
}

TEST_F(NavigatorBoxScene, OnlyTheArrowWithANeighbourIsDrawnSolid) {
  // The others take the complement of the background (74, 137, 193): lit,
  // still clearly more red than blue; the solid one ends grey.
  nav->ResetAndRefresh();
  const QImage shown = view->grabFramebuffer();
  for (int i = 0; i < CfcPhotoNavTool::kArrowCount; ++i) {
    const QColor c = shown.pixelColor(ArrowAt(i));
    SCOPED_TRACE(::testing::Message() << i << ": " << c.red() << " " << c.green() << " " << c.blue());
    // The unlit complement is (181, 118, 62), a red excess of 119. Lighting reduces it, so 25 is
    // enough to tell it from grey.
    if (i == kNeighbourRight)
      EXPECT_LT(std::abs(c.red() - c.blue()), 12);
    else
      EXPECT_GT(c.red() - c.blue(), 25);
  }
}

TEST_F(NavigatorBoxScene, HoverShowsTheDestinationOnlyWithAltInAShotView) {
  nav->ResetAndRefresh();
  struct Case {
    Qt::KeyboardModifiers modifiers;
    bool shows;
  } cases[] = {{Qt::NoModifier, false}, {Qt::AltModifier, true}};
  for (const Case& c : cases) {
    CfcScene& scene = window->GetKernel()->Scene();
    // Cleared in each pass, so that an active node found afterwards comes from this hover.
    scene.SetActiveNode(nullptr);
    Hover(ArrowAt(kNeighbourRight), c.modifiers);
    EXPECT_EQ(nav->highlighted, kNeighbourRight) << c.shows;
    CdnToolEvent probe(view, 0, 0, 0);
    EXPECT_TRUE(nav->AcceptsEvent(probe));
    EXPECT_EQ(scene.GetActiveNode() == beside, c.shows);
  }
  Hover(ArrowAt(kNeighbourLeft));
  EXPECT_EQ(nav->highlighted, -1) << "no photo to the left";
}

TEST_F(NavigatorBoxScene, ClickFliesToTheNeighbour) {
  // The neighbours follow the landing only while the navigator asks for it.
  for (bool refresh : {true, false}) {
    SCOPED_TRACE(refresh);
    // The first pass lands on the other photo, so the second has to return to photo 0.
    ShowPhoto(0);
    nav->refreshAfterFlight = refresh;
    nav->ResetAndRefresh();
    Click(ArrowAt(kNeighbourRight));
    CfcViewTransition& flight = CfcViewTransition::Get();
    ASSERT_EQ(flight.GetTarget(), beside);
    EXPECT_EQ(nav->neighbours[kNeighbourLeft], cameras[0]) << "the neighbours of the target";
    // Emptied in mid-flight, so that a neighbour found after the landing can only come from a new
    // refresh.
    nav->neighbours.fill(nullptr);
    RunFlight();
    EXPECT_FALSE(flight.IsRunning());
    EXPECT_EQ(view->GetShotCamera(), beside);
    EXPECT_TRUE(view->IsOnShot());
    EXPECT_EQ(nav->neighbours[kNeighbourLeft], refresh ? cameras[0] : nullptr);
    EXPECT_EQ(nav->neighbours[kNeighbourRight], nullptr);
  }
}

TEST_F(NavigatorBoxScene, ClickDuringAFlightChainsFromItsTarget) {
  nav->ResetAndRefresh();
  Click(ArrowAt(kNeighbourRight));
  CfcViewTransition& flight = CfcViewTransition::Get();
  ASSERT_EQ(flight.GetTarget(), beside);
  // Keeps the first flight from landing while the second click is processed; otherwise the click
  // would start from a finished flight.
  view->StopTimer(99);
  ASSERT_TRUE(flight.IsRunning());
  // Photo 0 has nothing to its left: the left arrow leads from the target.
  Click(ArrowAt(kNeighbourLeft));
  ASSERT_TRUE(flight.IsRunning());
  EXPECT_EQ(flight.GetTarget(), cameras[0]);
  RunFlight();
  EXPECT_EQ(view->GetShotCamera(), cameras[0]);
}

}  // namespace
