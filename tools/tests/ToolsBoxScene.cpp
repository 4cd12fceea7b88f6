/*
 * Sets up a small scene for tool tests, a cube seen by two calibrated 640 by 480 photos, and
 * drives the 3D view with simulated mouse input. One index names a photo's camera record, its shot
 * and its scene camera. Tests turn a world point into a view pixel with At() and pass it to
 * Click() or Drag(), which both go through Move(). Pixels are valid for the photo and window set
 * by the last ShowPhoto(), so they must be computed after it.
 */
#include "ToolsBoxScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/halfedge/CdnTopoMeshAPI.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>

#include <cmath>

using namespace zp;

// Builds the axes from two cross products with world Y as up. The eye must differ from the target
// and must not look straight along Y, or a zero length is divided by. From (0, 0, 4) to the
// origin, forward is (0, 0, -1), right (1, 0, 0) and down (0, -1, 0), so image y grows downwards.
CdnCamParam BoxSceneCamera(const CdnVect3<double>& eye, const CdnVect3<double>& target) {
  using V = CdnVect3<double>;
  CdnCamParam c;
  c.valid = true;
  c.position = eye;
  V forward = target - eye;
  forward = forward * (1.0 / forward.Length());
  V right = forward.Cross(V(0, 1, 0));
  right = right * (1.0 / right.Length());
  const V down = forward.Cross(right);
  // Camera to world: columns right, down, forward.
  const double m[9] = {right.x, down.x, forward.x, right.y, down.y, forward.y, right.z, down.z, forward.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      c.rotation(i, j) = m[3 * i + j];
  // The principal point is the exact image centre, half of 640 by 480. At a distance of 4 the
  // photo covers 4 * 640 / 800 = 3.2 by 2.4 units.
  c.focal = 800;
  c.principalX = 320;
  c.principalY = 240;
  c.width = 640;
  c.height = 480;
  return c;
}

CdnVect2<double> BoxScenePixel(const CdnCamParam& c, const CdnVect3<double>& p) {
  const double x[3] = {p.x, p.y, p.z};
  double px[2] = {0, 0};
  // A failed projection marks the test as failed but does not stop it, since gtest's fatal
  // assertions need a function returning void.
  EXPECT_TRUE(c.ProjectWorldPoint(x, px));
  return {px[0], px[1]};
}

void ToolsBoxScene::SetUp() {
  ToolsEditorWindow::SetUp();
  if (!window) return;
  auto* cube = new CsgMesh;
  ASSERT_TRUE(CdnTopoMeshCreator(&cube->GetTopoMesh()).CreateCube(1.0f, 1.0f, 1.0f));
  db->AddEntity(cube, false);
  records[0] = BoxSceneCamera({0.9, 0.7, 4}, {0, 0, 0});
  records[1] = BoxSceneCamera({-2.5, 1.1, 3.5}, {0, 0, 0});
  for (int i = 0; i < 2; ++i) {
    auto* shot = new CdnShot;
    shot->SetImageSize(640, 480);
    shot->SetImageFile(CdnString("/photos/box.jpg"), 0);
    shot->SetImageSize(640, 480);
    shot->SetImagePresent(true);
    db->AddShot(shot, false);
    shot->GetCamera().SetFrameParam(0, records[i]);
    shots[i] = shot;
    auto* camera = new CsgCamera;
    CsgShotCamEditor(camera).BindShot(*shot);
    camera->SetCalibrated(true);
    db->AddEntity(camera, false);
    cameras[i] = camera;
  }
  ShowPhoto(0);
}

void ToolsBoxScene::TearDown() {
  // Done before the base tear-down because the preferences are reached through the window.
  if (CdnPreferences* preferences = (m_magnifierOff && window) ? window->GetEditorContext().Preferences() : nullptr)
    preferences->SetMagnifierEnable(true);
  m_pointerGuard.reset();
  ToolsEditorWindow::TearDown();
}

void ToolsBoxScene::KeepDisplayPointerAway() { m_pointerGuard = std::make_unique<DisplayPointerGuard>(); }

void ToolsBoxScene::Move(const QPoint& at) {
  if (!m_pointerGuard) {
    MouseMove(view, at);
    return;
  }
  // The display server's pointer goes there too, for the tools that read it;
  // its motion does not reach the window.
  if (QTestPrivate::qtestMouseButtons == Qt::NoButton) QCursor::setPos(view->mapToGlobal(at));
  MovePointer(view, at, QTestPrivate::qtestMouseButtons);
}

void ToolsBoxScene::ShowPhoto(int index) {
  view->BindShotCamera(cameras[index]);
  view->EnterShot();
  // Zoomed until the photo's height fills the view: a view narrower than the
  // photo then shows its middle, a view pixel finer than a photo pixel, so
  // that clicks on whole pixels keep the points' precision.
  CsgCamera* camera = view->GetCamera();
  double l, r, b, t;
  camera->GetImageWindow(l, r, b, t);
  camera->ImageToNearPlane(l, r, b, t);
  const double a = camera->GetAspectRatio();
  // Only the top edge t is used; the width follows from the view's aspect ratio. With a = 1.5 and
  // t = 0.3 the window is 0.9 wide and 0.6 high, centred on the axis.
  CsgShotCamEditor(camera).SetWindow(-a * t, a * t, -t, t);
  view->Refresh();
  QTest::qWait(20);
}

QPoint ToolsBoxScene::At(const CdnVect3<double>& p) const {
  const double h[4] = {p.x, p.y, p.z, 1};
  const CdnVect2<double> v = view->GetDrawContext()->WorldToViewport(h);
  // The viewport counts y from the bottom, widget pixels from the top. In a view 600 high, a y of
  // 150.4 becomes 449.6 and rounds to 450.
  return QPoint(int(std::lround(v.x)), int(std::lround(view->GetDrawContext()->GetViewportHeight() - v.y)));
}

void ToolsBoxScene::Click(const QPoint& at, Qt::KeyboardModifiers modifiers) {
  // Arriving from one pixel aside makes sure a motion reaches the tool before
  // the press.
  Move(at + QPoint(1, 0));
  Move(at);
  QTest::qWait(10);
  QTest::mouseClick(view, Qt::LeftButton, modifiers, at);
}

void ToolsBoxScene::Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers, int steps) {
  Move(from);
  QTest::qWait(10);
  QTest::mousePress(view, Qt::LeftButton, modifiers, from);
  // Stops short of the end point, which gets its own motion before the release. With 4 steps from
  // x = 0 to 100 the moves go to 20, 40, 60 and 80, then 100.
  for (int i = 1; i <= steps; ++i)
    Move(from + (to - from) * i / (steps + 1));
  Move(to);
  QTest::mouseRelease(view, Qt::LeftButton, modifiers, to);
}

// Returns the database's own entities in its iteration order, not copies.
std::vector<CsgLocator*> ToolsBoxScene::Points() const {
  std::vector<CsgLocator*> points;
  for (auto it = db->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* point = dynamic_cast<CsgLocator*>(it.Current())) points.push_back(point);
  return points;
}

// Needs the window from SetUp(). The flag makes TearDown() switch the magnifier on again.
void ToolsBoxScene::KeepMagnifierOff() {
  window->GetEditorContext().Preferences()->SetMagnifierEnable(false);
  m_magnifierOff = true;
}

std::vector<CsgLine*> ToolsBoxScene::Lines() const {
  std::vector<CsgLine*> lines;
  CdnMapIterator<CdnEntity*> it = db->GetEntityIterator();
  for (it.First(); !it.IsDone(); it.Next())
    if (auto* line = dynamic_cast<CsgLine*>(it.Current())) lines.push_back(line);
  return lines;
}
