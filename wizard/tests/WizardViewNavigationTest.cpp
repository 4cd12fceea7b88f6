// The editor's 3D view of the client as main builds it, driven by mouse
// events sent to the view widget: the installed tool controller routes them
// to the navigation tools of the default shortcuts (Alt + left drag orbits,
// a middle drag pans, the wheel zooms), and a plain left drag (the selection
// tool) leaves the camera where it was.
#include "QtTestSupport.h"
#include "WizardTestSupport.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "wizard/CdnKVWizard.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace zp;

namespace {

using Vec = CdnVect3<double>;

struct Pose {
  Vec eye, ahead, above;  // the camera's centre and points one unit ahead of it and above it
};

Pose PoseOf(const CsgCamera& camera) {
  return {camera.PointToWorld({0, 0, 0}), camera.PointToWorld({0, 0, -1}), camera.PointToWorld({0, 1, 0})};
}

double Distance(const Vec& a, const Vec& b) { return (a - b).Length(); }

// A drag of the button from `from` by `by` in ten steps, the modifiers held
// at the press; the view draws the result.
void Drag(Cfc3DView* view, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint from, QPoint by) {
  MouseMove(view, from);
  QTest::mousePress(view, button, modifiers, from);
  for (int i = 1; i <= 10; ++i)
    MouseMove(view, from + by * i / 10);
  QTest::mouseRelease(view, button, modifiers, from + by);
  QApplication::processEvents();
  view->grabFramebuffer();
}

}  // namespace

TEST(WizardViewNavigation, MouseDragsAndTheWheelOnTheViewMoveItsCamera) {
  if (!TestWizard()) GTEST_SKIP() << "no X display";
  ResetTestCapture();
  CfcApp* window = GetMainWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->GetToolController(), nullptr) << "the editor's tools are installed as main installs them";
  TestWizard()->hide();
  window->show();
  window->raise();
  window->activateWindow();
  Cfc3DView* view = window->GetView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(WaitFor([view] { return view->isVisible() && view->width() > 100 && view->height() > 100; }));
  view->LeaveShot();
  CsgCamera* camera = view->GetCamera();
  ASSERT_NE(camera, nullptr);
  const QPoint centre(view->width() / 2, view->height() / 2);

  // A plain left drag selects: the camera stays.
  Pose before = PoseOf(*camera);
  Drag(view, Qt::LeftButton, Qt::NoModifier, centre, QPoint(60, 30));
  Pose after = PoseOf(*camera);
  EXPECT_LT(Distance(before.eye, after.eye), 1e-9);
  EXPECT_LT(Distance(before.ahead, after.ahead), 1e-9);
  EXPECT_LT(Distance(before.above, after.above), 1e-9);

  // Alt + left drag orbits: the camera turns about the pivot.
  before = after;
  Drag(view, Qt::LeftButton, Qt::AltModifier, centre, QPoint(80, 40));
  after = PoseOf(*camera);
  const Vec lookedBefore = before.ahead - before.eye, lookedAfter = after.ahead - after.eye;
  EXPECT_LT(lookedBefore.Dot(lookedAfter), 1 - 1e-4) << "orbit turns the line of sight";
  EXPECT_GT(Distance(before.above - before.eye, after.above - after.eye), 1e-3) << "orbit turns the camera";

  // A middle drag pans: the camera moves across, looking the same way.
  before = after;
  Drag(view, Qt::MiddleButton, Qt::NoModifier, centre, QPoint(50, 20));
  after = PoseOf(*camera);
  EXPECT_GT(Distance(before.eye, after.eye), 1e-3) << "pan moves the camera";
  const Vec lookBefore = before.ahead - before.eye, lookAfter = after.ahead - after.eye;
  EXPECT_LT(Distance(lookBefore, lookAfter), 1e-9) << "pan keeps the view direction";
  const Vec moved = after.eye - before.eye;
  EXPECT_LT(std::fabs(moved.Dot(lookBefore)) / moved.Length(), 1e-6) << "pan moves across the view";

  // The wheel zooms: the camera moves along its view direction.
  before = after;
  MouseMove(view, centre);
  QWheelEvent wheel(QPointF(centre), QPointF(view->mapToGlobal(centre)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  after = PoseOf(*camera);
  const Vec zoomed = after.eye - before.eye, look = before.ahead - before.eye;
  EXPECT_GT(zoomed.Length(), 1e-3) << "the wheel moves the camera";
  EXPECT_GT(std::fabs(zoomed.Dot(look)) / zoomed.Length(), 1 - 1e-6) << "along the view direction";
  window->hide();
}
