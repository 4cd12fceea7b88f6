// The camera tools' handlers on the editor's views: pivot choice, pan,
// wheel dolly and photo zoom, orbit, the Alt-click flight onto a photo and
// the double click out of a shot view. The tool controller installs them
// into CfcCameraTool with its editor context, through which the handlers
// and the camera tools reach the scene. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "geometry/CdnVect.h"
#include "toolcore/CfcCameraTool.h"

#include <cstdint>
#include <initializer_list>

class CdnView;

namespace zp {
inline namespace editor {
class Cfc3DView;
class CfcScene;
}  // namespace editor
inline namespace tools {

class CfcTool;

class CfcCameraNavigation : public IfcCameraToolHandlers {
public:
  // The process-wide handlers, installed into CfcCameraTool, working with
  // the editor context of the controller that installs them.
  static CfcCameraNavigation& Install(const CfcEditorContext& editor);
  // Forgets the context when it is that window's (its controller goes).
  static void Release(const CfcEditorContext& editor);
  // The context the handlers work with.
  static const CfcEditorContext& Editor();

  void OnButtonDown(CfcCameraTool& tool, CdnToolEvent& event) override;
  void OnButtonUp(CfcCameraTool& tool, CdnToolEvent& event) override;
  void OnButtonDblClk(CfcCameraTool& tool, CdnToolEvent& event) override;
  void OnMouseDrag(CfcCameraTool& tool, CdnToolEvent& event) override;
  void OnWheel(CfcCameraTool& tool, CdnToolEvent& event) override;
  bool GetSnappedPointAt(CfcCameraTool& tool, CdnToolEvent& event, CdnVect3<double>& out) override;
  bool PickPivotFromMarkers(CfcCameraTool&, CdnToolEvent& event) override { return PickPivotFromMarkers(event); }
  void ZoomShotImageAtCursor(CfcCameraTool& tool, CdnToolEvent& event, double amount, CdnView* view) override;
  void BeginOrbit(CfcCameraTool& tool, CdnToolEvent& event) override;
  void OrbitDrag(CfcCameraTool& tool, CdnToolEvent& event) override;
  void EndOrbit(CfcCameraTool& tool, CdnToolEvent& event) override;

  // The pivot from the markers of the active shot view's photo near the
  // pointer; false when no 3D view shows a shot camera's photo.
  static bool PickPivotFromMarkers(CdnToolEvent& event);

  // How far a shot view's window may widen, in photo widths.
  static constexpr double kZoomOutLimit = 4.0;
  // How far it may narrow: a fortieth of the photo's width.
  static constexpr double kZoomInLimit = 40.0;

private:
  static CfcCameraNavigation& Instance();

  CfcEditorContext m_editor;
};

// The scene of the handlers' editor; its tool controller's selected tool
// when it is an editing tool (null otherwise or without an editor window).
CfcScene* NavigationScene();
CfcTool* NavigationSelectedTool();

// Aims a 3D view at a world point: a photo view of an ordinary shot
// centres its window on the point, other shot views turn the view's camera,
// a free view turns its camera keeping the up side (target distance to the
// point).
void LookAtPointInView(Cfc3DView* view, const CdnVect3<double>& point);
// The same, by the name the point tools go by.
inline void CenterViewOnPoint(Cfc3DView* view, const CdnVect3<double>& point) { LookAtPointInView(view, point); }

// Asks the editor's data server to refresh every state of the widgets.
void NavigationRefreshWidgets(std::initializer_list<std::int32_t> ids);

// The wheel's turn in degrees, its sign flipped with "InvertZoomWheel".
double NavigationWheelDegrees(const CdnToolEvent& event);

// The foot of the perpendicular from the point onto the ray (unit direction).
CdnVect3<double> RayClosestPoint(const CdnVect3<double>& origin, const CdnVect3<double>& direction,
                                 const CdnVect3<double>& point);

// A ray from origin along a direction of unit length.
struct CdnRay3D {
  CdnVect3<double> origin;
  CdnVect3<double> direction;
  // The foot of the perpendicular from the point onto the ray.
  static CdnVect3<double> ClosestPoint(const CdnRay3D& ray, const CdnVect3<double>& point) {
    return RayClosestPoint(ray.origin, ray.direction, point);
  }
};

}  // namespace tools
}  // namespace zp
