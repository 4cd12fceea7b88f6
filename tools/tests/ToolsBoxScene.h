// The box scene for the tools' window tests (xvfb-run): a unit cube at the
// origin and two 640 x 480 photos whose cameras look at it from known
// poses, so that the cube's corners project exactly; the view looks
// through photo 1. Helpers turn world points into window pixels and send
// pointer events (through the display server, or to the view directly while
// the display server's pointer is kept away).
#pragma once

#include "ToolsEditorWindow.h"

#include "geometry/camera/CdnCamParam.h"

#include <QtCore/QPoint>

#include <memory>
#include <vector>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace scenegraph {
class CsgCamera;
class CsgLine;
class CsgLocator;
}  // namespace scenegraph
}  // namespace zp

// A camera record at `eye` looking at `target` (image y down), 640 x 480,
// focal 800 pixels.
zp::CdnCamParam BoxSceneCamera(const zp::CdnVect3<double>& eye, const zp::CdnVect3<double>& target);
// The pixel of a world point in the record's photo.
zp::CdnVect2<double> BoxScenePixel(const zp::CdnCamParam& camera, const zp::CdnVect3<double>& p);

class ToolsBoxScene : public ToolsEditorWindow {
protected:
  void SetUp() override;
  void TearDown() override;
  // From now on the display server's pointer events stay away from the
  // window (DisplayPointerGuard) and Move, Click and Drag send the pointer
  // events to the view directly.
  void KeepDisplayPointerAway();
  // The pointer to a point of the view (carrying the pressed buttons): under
  // the guard sent to the view (the display server's pointer placed there
  // too), else through the display server.
  void Move(const QPoint& at);
  // Binds the view to photo `index` (0 or 1), on its viewpoint, zoomed until
  // the photo's height fills the view.
  void ShowPhoto(int index);
  // The window pixel of a world point in the view.
  QPoint At(const zp::CdnVect3<double>& p) const;
  void Click(const QPoint& at, Qt::KeyboardModifiers modifiers = {});
  // Press at `from`, moves through `steps` intermediate points, release at `to`.
  void Drag(const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers = {}, int steps = 3);
  std::vector<zp::CsgLine*> Lines() const;
  // The scene's points.
  std::vector<zp::CsgLocator*> Points() const;
  // The editor's magnifier off from now on, on again at TearDown.
  void KeepMagnifierOff();

  zp::CdnCamParam records[2];
  zp::CdnShot* shots[2] = {};
  zp::CsgCamera* cameras[2] = {};
  std::unique_ptr<DisplayPointerGuard> m_pointerGuard;
  bool m_magnifierOff = false;
};
