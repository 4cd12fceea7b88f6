// The marker tool in the box scene (xvfb-run, pointer events sent to the
// view, the display server's pointer kept away from the window): a point
// placed in two photos lands on the true corner, a point without a match
// waits on its viewing ray, the magnifier slides the photo under a still
// cursor, and moving a marker re-triangulates the point.
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcMagnifier.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewMenu.h"
#include "kernel/main/CdnKernel.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcMarkerTool.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"
#include "tools/IfcMarkerMatchDeletion.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtTest/QTest>

#include <GL/gl.h>

#include <array>
#include <cmath>

using namespace zp;

namespace {

using MV = CdnVect3<double>;

class MarkerBoxScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    KeepDisplayPointerAway();
    KeepMagnifierOff();
    view->GetDrawContext()->SetDrawGuidingLines(true);
    controller->SelectToolByType(typeid(CfcMarkerTool));
    tool = dynamic_cast<CfcMarkerTool*>(controller->GetSelectedTool());
    ASSERT_NE(tool, nullptr);
  }
  static MV WorldOf(CsgLocator* point) {
    MV local;
    return point->GetLocalPoint(local) ? point->PointToWorld(local) : point->GetTransform().GetTranslation();
  }
  // Photo `index` becomes a w x h panorama whose red grows with the column
  // and green with the row (blue 60).
  void MakePhotoPanoramic(int index, int w, int h) {
    QImage panorama(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        panorama.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 60));
    const QString path = dir.filePath(QStringLiteral("panorama%1.png").arg(index));
    ASSERT_TRUE(panorama.save(path));
    shots[index]->SetImageFile(CdnString(path), 0);
    shots[index]->SetImageSize(w, h);
    shots[index]->SetKind(ShotSpherical);
  }
  // The tool reads the display server's pointer, which the other window
  // tests on the display move too: true while it is still at the view's
  // point `at`, so that a step reading it can tell whether it read `at`.
  bool DisplayPointerAt(const QPoint& at) const { return QCursor::pos() == view->mapToGlobal(at); }
  // The world length one pixel spans at p in photo `index`.
  double PixelAt(int index, const MV& p) const { return (p - records[index].position).Length() / records[index].focal; }

  CfcMarkerTool* tool = nullptr;
  QTemporaryDir dir;
};

TEST_F(MarkerBoxScene, CornerClickedInTwoPhotosIsTriangulatedAndBackspaceDropsTheShownMarker) {
  const MV corner(0.5, 0.5, 0.5);
  Click(At(corner), Qt::ControlModifier);
  std::vector<CsgLocator*> points = Points();
  ASSERT_EQ(points.size(), 1u);
  CsgLocator* point = points[0];
  // No match in the other photo: the point waits on its ray at the default
  // depth, and the hint says so.
  const MV onRay = WorldOf(point), eye = records[0].position;
  EXPECT_NEAR((onRay - eye).Length(), tool->GetDefaultImageDepth(), 1e-9);
  const MV toCorner = (corner - eye) * (1.0 / (corner - eye).Length());
  EXPECT_NEAR(((onRay - eye) * (1.0 / (onRay - eye).Length()) - toCorner).Length(), 0.0, 2e-3);
  EXPECT_EQ(window->GetKernel()->Scene().GetMessage(), QStringLiteral("Place point in another image."));

  ShowPhoto(1);
  Click(At(corner));
  ASSERT_EQ(Points().size(), 1u);
  ASSERT_NE(point->GetMarker(shots[1]->GetId()), nullptr) << "the click on the guide added the marker";
  const double tolerance = 2 * std::max(PixelAt(0, corner), PixelAt(1, corner));
  EXPECT_NEAR((WorldOf(point) - corner).Length(), 0.0, tolerance);

  // Backspace hands the deletion to the command handler (tested with it).
  struct Recorder : IfcMarkerMatchDeletion {
    int calls = 0;
    void DeletePointMatches() override { ++calls; }
  } recorder;
  IfcMarkerMatchDeletion::Install(&recorder);
  QTest::keyClick(view, Qt::Key_Backspace);
  IfcMarkerMatchDeletion::Install(nullptr);
  EXPECT_EQ(recorder.calls, 1);
}

// Once the photo sees a triangulated point, a new point without a match
// waits on its ray at the depth the scene gave the photo: the distance from
// the photo's centre to its located points.
TEST_F(MarkerBoxScene, APointWithoutAMatchWaitsAtThePhotosImageDepth) {
  const MV corner(0.5, 0.5, 0.5);
  Click(At(corner), Qt::ControlModifier);
  ShowPhoto(1);
  Click(At(corner));
  ASSERT_EQ(Points().size(), 1u);
  CsgLocator* located = Points()[0];
  ShowPhoto(0);
  // The first paint finds the changed bounds, the next gives the depths.
  for (int paint = 0; paint < 2; ++paint)
    view->grabFramebuffer();
  double expected = 0;
  ASSERT_TRUE(window->GetKernel()->Scene().GetShotImageDepth(shots[0]->GetId(), expected));
  ASSERT_GT(std::fabs(expected - 1.0), 0.1);
  EXPECT_DOUBLE_EQ(tool->GetDefaultImageDepth(), expected);
  Click(QPoint(view->width() * 3 / 5, view->height() / 3), Qt::ControlModifier);
  ASSERT_EQ(window->GetKernel()->Scene().GetMessage(), QStringLiteral("Place point in another image."));
  std::vector<CsgLocator*> points = Points();
  ASSERT_EQ(points.size(), 2u);
  CsgLocator* fresh = points[0] == located ? points[1] : points[0];
  EXPECT_NEAR((WorldOf(fresh) - records[0].position).Length(), expected, 1e-9);
}

// The hint of a point without a match is drawn beside the pointer: its
// yellow text centred 10 pixels right of it and about 30 pixels below it,
// not at the top of the view.
TEST_F(MarkerBoxScene, NoMatchHintIsDrawnBesideThePointer) {
  // A point of the photo right of the middle, the hint inside the view.
  const QPoint at(view->width() * 3 / 5, view->height() / 3);
  // A click during which another test moved the display's pointer is undone
  // and repeated.
  for (int attempt = 0;; ++attempt) {
    Click(at, Qt::ControlModifier);
    if (DisplayPointerAt(at) || attempt == 19) break;
    window->GetKernel()->Main().UndoSteps(1);
  }
  ASSERT_EQ(window->GetKernel()->Scene().GetMessage(), QStringLiteral("Place point in another image."));
  const QImage frame = view->grabFramebuffer();
  int left = frame.width(), right = -1, top = frame.height(), bottom = -1;
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) {
      const QColor c = frame.pixelColor(x, y);
      if (c.red() > 200 && c.green() > 200 && c.blue() < 80) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
  ASSERT_GE(right, 0) << "the hint is drawn";
  ASSERT_TRUE(left > 0 && right < frame.width() - 1) << "not cut by the view's edges";
  EXPECT_NEAR((left + right) / 2.0, at.x() + 10, 4);
  EXPECT_GT(top, at.y() + 5);
  EXPECT_LT(bottom, at.y() + 60);
}

TEST_F(MarkerBoxScene, OneUndoRemovesANewPointAndAClickOutsideThePhotoPlacesNothing) {
  Click(At({0.5, 0.5, 0.5}), Qt::ControlModifier);
  ASSERT_EQ(Points().size(), 1u);
  window->GetKernel()->Main().UndoSteps(1);
  EXPECT_TRUE(Points().empty());

  // A photo whose pixel area covers only the top-left quarter of what the
  // camera shows: the lower right is outside the photo.
  shots[0]->SetImageSize(320, 240);
  CsgDrawContext* ctx = view->GetDrawContext();
  const CdnVect2<double> outside = ctx->FlipY(ctx->ImagePointToViewport({500, 400}));
  Click(QPoint(int(outside.x), int(outside.y)), Qt::ControlModifier);
  Click(QPoint(int(outside.x), int(outside.y)));
  EXPECT_TRUE(Points().empty());
}

TEST_F(MarkerBoxScene, MagnifierDragMovesTheMarkerByAZoomthWhileTheCursorStays) {
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  preferences->SetMagnifierEnable(true);
  const double zoom = preferences->GetMagnifierZoom();
  const QPoint press = At({0.2, 0.1, 0.5});
  CsgDrawContext* ctx = view->GetDrawContext();
  const CdnVect2<double> start = ctx->WindowToImagePoint(press.x() + 0.5, press.y() + 0.5);
  // A drag during which another test moved the display's pointer is undone
  // and repeated.
  bool cursorStayed = false, cursorOnMarker = false;
  const CdnMarker* marker = nullptr;
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (attempt > 0) window->GetKernel()->Main().UndoSteps(1);
    ASSERT_TRUE(Points().empty());
    Move(press);
    QTest::mousePress(view, Qt::LeftButton, {}, press);
    ASSERT_TRUE(tool->IsMagnifierOpen());
    // The hand moves by (12, 6) three times; the cursor returns each time.
    cursorStayed = true;
    for (int i = 0; i < 3; ++i) {
      Move(press + QPoint(12, 6));
      cursorStayed = DisplayPointerAt(press) && cursorStayed;
    }
    QTest::mouseRelease(view, Qt::LeftButton, {}, press);
    std::vector<CsgLocator*> points = Points();
    ASSERT_EQ(points.size(), 1u);
    marker = points[0]->GetMarker(shots[0]->GetId());
    ASSERT_NE(marker, nullptr);
    const CdnVect2<double> onMarker = ctx->FlipY(ctx->ImagePointToViewport({marker->x, marker->y}));
    const QPoint cursor = view->mapFromGlobal(QCursor::pos());
    cursorOnMarker = std::hypot(cursor.x() - onMarker.x, cursor.y() - onMarker.y) <= 1.0;
    if (cursorStayed && cursorOnMarker) break;
  }
  EXPECT_TRUE(cursorStayed) << "the cursor stays put";
  EXPECT_NEAR(marker->x, start.x + 36 / zoom, 1e-9);
  EXPECT_NEAR(marker->y, start.y + 18 / zoom, 1e-9);
  EXPECT_TRUE(cursorOnMarker) << "the release puts it on the marker";
  EXPECT_FALSE(tool->IsMagnifierOpen());
}

// A right press opens the view's context menu, except while the magnifier
// is open.
TEST_F(MarkerBoxScene, NoContextMenuWhileTheMagnifierIsOpen) {
  window->GetEditorContext().Preferences()->SetMagnifierEnable(true);
  const QPoint press = At({0.2, 0.1, 0.5});
  int menus = 0;
  CfcViewMenu::SetExecHook([&menus](QMenu*, const QPoint&) { ++menus; });
  auto rightPress = [&] {
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(press), QPointF(view->mapToGlobal(press)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &right);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(press), QPointF(view->mapToGlobal(press)), Qt::RightButton,
                   Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view, &up);
  };
  Move(press);
  QTest::mousePress(view, Qt::LeftButton, {}, press);
  ASSERT_TRUE(tool->IsMagnifierOpen());
  rightPress();
  EXPECT_EQ(menus, 0);
  tool->CloseMagnifiers();
  QTest::mouseRelease(view, Qt::LeftButton, {}, press);
  ASSERT_FALSE(tool->IsMagnifierOpen());
  rightPress();
  CfcViewMenu::SetExecHook({});
  EXPECT_EQ(menus, 1);
}

TEST_F(MarkerBoxScene, MovingAMarkerOfATwoPhotoPointTriangulatesItAgain) {
  const MV corner(0.5, 0.5, 0.5);
  Click(At(corner), Qt::ControlModifier);
  ShowPhoto(1);
  Click(At(corner));
  CsgLocator* point = Points().at(0);
  ASSERT_NE(point->GetMarker(shots[1]->GetId()), nullptr);
  // A point further along photo 1's ray through the corner: photo 1 sees
  // no change, photo 2 sees it elsewhere.
  const MV further = corner + (corner - records[0].position) * (0.15 / (corner - records[0].position).Length());
  Drag(At(WorldOf(point)), At(further));
  const double tolerance = 2 * std::max(PixelAt(0, further), PixelAt(1, further));
  EXPECT_NEAR((WorldOf(point) - further).Length(), 0.0, tolerance);
}

// A panoramic photo's thumbnail shows an X where the marker's direction
// falls in a 2000 x 1000 equirectangular image: coloured centre and arms,
// background beside them.
TEST_F(MarkerBoxScene, PanoramicThumbnailShowsTheMarkerDirectionAsAnX) {
  shots[1]->SetKind(ShotSpherical);
  const MV direction = MV(0.3, -0.2, 1) * (1.0 / MV(0.3, -0.2, 1).Length());
  CdnMarker marker(direction, 0.0);
  marker.is3D = true;
  const std::int32_t id = window->GetKernel()->Kernel().Locator().AddLocator(marker, shots[1]->GetId(), false);
  auto* point = dynamic_cast<CsgLocator*>(db->GetEntity(id));
  ASSERT_NE(point, nullptr);
  window->GetKernel()->Scene().SelectEntity(point, false);
  tool->RefreshCurrentLocator();
  ASSERT_EQ(tool->GetCurrentLocator(), point);

  // Longitude and latitude of the direction in the 2000 x 1000 image.
  const double u = 1000 + 1000 * std::atan2(direction.x, direction.z) / M_PI;
  const double v = 500 + 1000 * std::asin(direction.y) / M_PI;
  const double x = 100, y = 50, sx = 400, sy = 200;
  const int cx = int(x + sx * u / 2000), cy = int(y + sy * (1000 - v) / 1000);
  view->makeCurrent();
  const int w = view->width(), h = view->height();
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  tool->DrawOnPhoto(x, y, sx, sy, 1, 1, shots[1]);
  const auto pixel = [](int px, int py) {
    unsigned char rgba[4] = {};
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
  };
  // No 3D position yet: grey.
  const std::array<int, 3> grey{150, 150, 150}, white{255, 255, 255};
  EXPECT_EQ(pixel(cx, cy), grey);
  EXPECT_EQ(pixel(cx + 3, cy + 3), grey);
  EXPECT_EQ(pixel(cx - 3, cy + 3), grey);
  EXPECT_EQ(pixel(cx + 7, cy), white) << "between the arms";
  EXPECT_EQ(pixel(cx, cy - 7), white) << "between the arms";
  view->doneCurrent();
}

// Over a panoramic photo the press opens the magnifier in 3D mode, showing
// the panorama from the camera centre towards the pressed pixel: its middle
// pixel has the panorama's colour where that pixel's ray falls.
TEST_F(MarkerBoxScene, PanoramicMagnifierShowsThePanoramaAroundThePressedRay) {
  const int w = 1000, h = 500;
  MakePhotoPanoramic(0, w, h);
  if (!shots[0]->GetImage(-1)) GTEST_SKIP() << "the panorama does not load";
  window->GetEditorContext().Preferences()->SetMagnifierEnable(true);

  const QPoint press = At({0.2, 0.1, 0.5});
  Move(press);
  QTest::mousePress(view, Qt::LeftButton, {}, press);
  CfcMagnifier* magnifier = tool->GetMagnifier();
  ASSERT_NE(magnifier, nullptr);
  EXPECT_TRUE(magnifier->IsDirect());
  ASSERT_NE(tool->GetMagnifierImage(), nullptr);
  const QImage* shown = magnifier->GetViewImage();
  ASSERT_NE(shown, nullptr);
  const int side = shown->width();
  ASSERT_GT(side, 4);
  // The pressed pixel's ray in the panorama's frame, as longitude and latitude.
  CsgDrawContext* ctx = view->GetDrawContext();
  const MV ray = ctx->GetPickRay(press.x() + 0.5, ctx->GetViewportHeight() - press.y() - 0.5).direction;
  const MV local = records[0].rotation.Transposed() * ray;
  const double u = w / 2.0 + w * std::atan2(local.x, local.z) / (2 * M_PI);
  const double v = h / 2.0 + h * std::asin(local.y / local.Length()) / M_PI;
  const QColor middle = shown->pixelColor(side / 2, side / 2);
  EXPECT_NEAR(middle.red(), u * 255 / w, 3);
  EXPECT_NEAR(middle.green(), v * 255 / h, 3);
  EXPECT_EQ(middle.blue(), 60);
  QTest::mouseRelease(view, Qt::LeftButton, {}, press);
}

// A point marked in the ordinary photo 2, then pressed on its epipolar ray
// in the panoramic photo 1: the magnifier gets one guide, the part of the
// epipolar plane inside its square, which passes through the square's
// middle (the pressed ray lies in that plane).
TEST_F(MarkerBoxScene, PanoramicMagnifierShowsTheEpipolarPlaneThroughItsMiddle) {
  const MV corner(0.5, 0.5, 0.5);
  ShowPhoto(1);
  Click(At(corner), Qt::ControlModifier);
  ASSERT_NE(tool->GetCurrentLocator(), nullptr);
  ASSERT_NE(tool->GetLastMarker(), nullptr);
  MakePhotoPanoramic(0, 1000, 500);
  ShowPhoto(0);
  CdnPreferences* preferences = window->GetEditorContext().Preferences();
  preferences->SetMagnifierEnable(true);
  const QPoint press = At(corner);
  Move(press + QPoint(1, 0));
  Move(press);
  QTest::qWait(10);
  QTest::mousePress(view, Qt::LeftButton, {}, press);
  CfcMagnifier* magnifier = tool->GetMagnifier();
  ASSERT_NE(magnifier, nullptr);
  EXPECT_FALSE(tool->IsCreateMode()) << "the press lay on the point's epipolar ray";
  EXPECT_TRUE(tool->AreSegmentsFound());
  ASSERT_EQ(magnifier->GetGuidePolylines().size(), 1u);
  const auto& guide = magnifier->GetGuidePolylines()[0];
  ASSERT_EQ(guide.size(), 2u);
  const double size = preferences->GetMagnifierSize();
  const CdnVect2<double> u = guide[1] - guide[0], m = CdnVect2<double>(size / 2, size / 2) - guide[0];
  EXPECT_GT(u.Length(), size * 0.9) << "it crosses the square";
  EXPECT_LT(std::fabs(u.x * m.y - u.y * m.x) / u.Length(), 1.5) << "through the middle";
  QTest::mouseRelease(view, Qt::LeftButton, {}, press);
}

}  // namespace

// The strip's badge pass goes through the tool controller: with the marker
// tool chosen, a photo holding a marker of the current point gets the green
// pointer badge, its tip near the thumbnail's top left corner and its shaft
// up and to the left; a photo without one, or another tool, draws nothing.
TEST_F(MarkerBoxScene, ThumbnailBadgeMarksThePhotosHoldingTheCurrentPoint) {
  CdnMarker marker(MV(0.1, -0.1, 1) * (1.0 / MV(0.1, -0.1, 1).Length()), 0.0);
  marker.is3D = true;
  const std::int32_t id = window->GetKernel()->Kernel().Locator().AddLocator(marker, shots[1]->GetId(), false);
  auto* point = dynamic_cast<CsgLocator*>(db->GetEntity(id));
  ASSERT_NE(point, nullptr);
  ASSERT_NE(point->GetMarker(shots[1]->GetId()), nullptr);
  ASSERT_EQ(point->GetMarker(shots[0]->GetId()), nullptr);
  window->GetKernel()->Scene().SelectEntity(point, false);
  tool->RefreshCurrentLocator();
  ASSERT_EQ(tool->GetCurrentLocator(), point);

  const double x = 100, y = 50, sx = 160, sy = 120;
  // The badge's tip: 22 pixels right of the thumbnail's left edge, 10 below
  // its top; the glyph, 16 pixels to its unit, lies toward (-1, 1).
  const int tipX = int(x + 22), tipY = int(y + sy - 10);
  const int cx = tipX - 18, cy = tipY + 18;  // the middle of its shaft
  view->makeCurrent();
  const int w = view->width(), h = view->height();
  const auto drawBadges = [&](CdnShot* shot) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    controller->DrawThumbnailBadges(x, y, sx, sy, 1, 1, shot);
    glFinish();
  };
  const auto pixel = [](int px, int py) {
    unsigned char rgba[4] = {};
    glReadPixels(px, py, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return std::array<int, 3>{rgba[0], rgba[1], rgba[2]};
  };
  const std::array<int, 3> white{255, 255, 255};

  drawBadges(shots[1]);
  const std::array<int, 3> badge = pixel(cx, cy);
  EXPECT_LT(badge[0], 200) << "green over white, half covered";
  EXPECT_EQ(badge[1], 255);
  EXPECT_LT(badge[2], 200);
  EXPECT_EQ(pixel(tipX + 6, tipY - 6), white) << "nothing right of and below the tip";
  EXPECT_EQ(pixel(tipX - 12, tipY - 2), white) << "nothing below the glyph's diagonal";
  EXPECT_EQ(pixel(int(x + sx / 2), int(y + sy / 2)), white) << "the photo itself is left alone";

  drawBadges(shots[0]);
  EXPECT_EQ(pixel(cx, cy), white) << "no marker of the point in this photo";

  controller->SelectToolByType(typeid(CfcRulerTool));
  drawBadges(shots[1]);
  EXPECT_EQ(pixel(cx, cy), white) << "only the marker tool draws badges";
  view->doneCurrent();
}
