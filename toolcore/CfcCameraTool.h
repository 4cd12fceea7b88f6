// CfcCameraTool: base of the camera navigation tools (orbit, pan, dolly,
// roll, zoom, two-dimensional pan, snap orbit). The pivot the navigation
// turns around is shared by every tool and every view: the 3D view resets
// its distance when it lands on a photo. The handlers work on the editor's
// views and scene, which sit above this library: the tools layer installs
// them (IfcCameraToolHandlers); without them the handlers do nothing. GUI
// thread only.
#pragma once

#include "framework/CdnTool.h"
#include "geometry/CdnVect.h"

#include <memory>

namespace zp {
inline namespace scenegraph {
class CsgFreeCamEditor;
}  // namespace scenegraph
inline namespace toolcore {

class CfcCameraTool;

class IfcCameraToolHandlers {
public:
  virtual ~IfcCameraToolHandlers() = default;
  virtual void OnButtonDown(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual void OnButtonUp(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual void OnButtonDblClk(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual void OnMouseDrag(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual void OnWheel(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual bool GetSnappedPointAt(CfcCameraTool& tool, CdnToolEvent& event, CdnVect3<double>& out) = 0;
  virtual bool PickPivotFromMarkers(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual void ZoomShotImageAtCursor(CfcCameraTool& tool, CdnToolEvent& event, double amount, CdnView* view) = 0;
  virtual void BeginOrbit(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual void OrbitDrag(CfcCameraTool& tool, CdnToolEvent& event) = 0;
  virtual void EndOrbit(CfcCameraTool& tool, CdnToolEvent& event) = 0;
};

class CfcCameraTool : public CdnTool {
public:
  CfcCameraTool();
  ~CfcCameraTool() override;

  // Chooses the pivot.
  void OnButtonDown(CdnToolEvent& event) override;
  // A click with Alt (not Ctrl) on a photo's camera flies there.
  void OnButtonUp(CdnToolEvent& event) override;
  // Leaves a shot view for the bird's-eye view.
  void OnButtonDblClk(CdnToolEvent& event) override;
  // Pans the camera (free view) or the photo (shot view).
  void OnMouseDrag(CdnToolEvent& event) override;
  // Dollies (free view) or zooms the photo about the pointer (shot view).
  void OnWheel(CdnToolEvent& event) override;
  // The snapped 3D point under the pointer; false outside 3D views.
  virtual bool GetSnappedPointAt(CdnToolEvent& event, CdnVect3<double>& out);
  // The pivot from the markers near the pointer of the active shot view's
  // photo; false when no 3D view shows a shot camera's photo.
  bool PickPivotFromMarkers(CdnToolEvent& event);

  // Zooms the photo of a shot view about the pointer by `amount` (wheel
  // degrees: positive widens the window).
  void ZoomShotImageAtCursor(CdnToolEvent& event, double amount, CdnView* view);
  void PhotoZoom(CdnToolEvent& event, double amount, CdnView* view) { ZoomShotImageAtCursor(event, amount, view); }
  // A camera flight of the navigation is under way (CfcViewTransition).
  static bool IsAnimating();
  // Orbit about the pivot from the press to the current pointer.
  void BeginOrbit(CdnToolEvent& event);
  void OrbitDrag(CdnToolEvent& event);
  void EndOrbit(CdnToolEvent& event);

  static void SetHandlers(IfcCameraToolHandlers* handlers) { s_handlers = handlers; }

  // Set by the base drag, cleared at button down and up: a release with it
  // clear is a click.
  bool dragged = true;
  // The free-camera editor of the orbit in progress (null outside one).
  std::unique_ptr<CsgFreeCamEditor> orbitEditor;

  // The point the navigation turns around, in world coordinates, and its
  // distance from the view camera.
  static CdnVect3<double> s_pivot;
  static double s_pivotDistance;
  // Navigation settings of every view, from the preferences
  // "LockAtNearestCam" and "InvertZoomWheel" (the application scene sets them).
  static bool s_lockAtNearestCamera;
  static bool s_invertZoomWheel;

private:
  static IfcCameraToolHandlers* s_handlers;
};

}  // namespace toolcore
}  // namespace zp
