#include "tools/CfcTools.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcEditorContext.h"
#include "editor/CfcEditorKernel.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "preferences/CdnShortcutManager.h"
#include "toolcore/CfcViewTransition.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcToolController.h"

#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace tools {

namespace navigation_tools_detail {
// Wheel units of one pixel of a dolly drag: ten pixels make a notch of 120.
constexpr int kDollyWheelPerPixel = 12;

// Press and drag of both orbit tools: pivot, then the orbit from the press.
void NavigationToolsOrbitPress(CfcCameraTool& tool, CdnToolEvent& event) {
  tool.CfcCameraTool::OnButtonDown(event);
  tool.BeginOrbit(event);
}

void NavigationToolsOrbitDrag(CfcCameraTool& tool, CdnToolEvent& event) {
  tool.dragged = true;
  tool.OrbitDrag(event);
}

// Mouse bindings of the shortcut table the navigation tools answer to.
constexpr std::int32_t kPanBinding = 1, kOrbitBinding = 2, kZoomBinding = 3, kDollyBinding = 4, kRollBinding = 5;
constexpr std::uint32_t kModifierFlags = kToolCtrl | kToolShift | kToolAlt | kToolMeta;

bool MatchesBinding(const CdnToolEvent& event, std::int32_t id) {
  CdnShortcutManager* shortcuts = CfcCameraNavigation::Editor().Shortcuts();
  // A binding the table does not hold matches nothing.
  return shortcuts && shortcuts->GetShortcut(id) && shortcuts->Match(event, id);
}

// "Rotate With Wheel": Shift and the middle button always orbit.
bool IsShiftMiddleButton(const CdnToolEvent& event) {
  return (event.flags & (kModifierFlags | kToolButtons | kToolWheel)) == (kToolShift | kToolMiddleButton);
}

bool IsPlainWheel(const CdnToolEvent& event) {
  return (event.flags & kToolWheel) && !(event.flags & (kModifierFlags | kToolButtons));
}

bool IsPlainMiddleButton(const CdnToolEvent& event) {
  return (event.flags & (kModifierFlags | kToolButtons | kToolWheel)) == kToolMiddleButton;
}

bool IsPhotoLocked(const Cfc3DView* view) { return view && view->IsOnShot(); }

// A photo-locked view whose camera shows a photo.
bool IsPhotoView(const Cfc3DView* view) {
  return IsPhotoLocked(view) && view->GetShotCamera() && view->GetShotCamera()->GetShotId() != -1;
}

}  // namespace navigation_tools_detail

using namespace navigation_tools_detail;

bool CfcPanTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || IsPhotoLocked(view) || CfcViewTransition::Get().IsRunning()) return false;
  return IsPlainWheel(event) || IsPlainMiddleButton(event) || MatchesBinding(event, kPanBinding);
}

bool Cfc2DpanTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!IsPhotoView(view) || CfcViewTransition::Get().IsRunning()) return false;
  return IsPlainMiddleButton(event) || MatchesBinding(event, kPanBinding);
}

bool CfcDollyTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || IsPhotoLocked(view)) return false;
  return IsPlainWheel(event) || MatchesBinding(event, kDollyBinding);
}

bool CfcZoomTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!IsPhotoView(view)) return MatchesBinding(event, kZoomBinding);
  return IsPlainWheel(event) || MatchesBinding(event, kDollyBinding) || MatchesBinding(event, kZoomBinding);
}

bool CfcOrbitTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return false;
  CfcEditorKernel* kernel = CfcCameraNavigation::Editor().Kernel();
  const std::int32_t step = kernel ? kernel->App().GetStep() : 0;
  CsgCamera* shot = view->GetShotCamera();
  if ((step == 2 || step == 3) && IsPhotoLocked(view) && shot && !shot->IsCalibrated()) return false;
  return MatchesBinding(event, kOrbitBinding) || IsShiftMiddleButton(event);
}

bool CfcRollTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || (IsPhotoLocked(view) && !dynamic_cast<CsgCubicCamera*>(view->GetShotCamera()))) return false;
  return MatchesBinding(event, kRollBinding);
}

void CfcOrbitTool::OnButtonDown(CdnToolEvent& event) { NavigationToolsOrbitPress(*this, event); }
void CfcOrbitTool::OnMouseDrag(CdnToolEvent& event) { NavigationToolsOrbitDrag(*this, event); }

void CfcOrbitTool::OnButtonUp(CdnToolEvent& event) {
  EndOrbit(event);
  CfcCameraTool::OnButtonUp(event);
}

void CfcFreeOrbitTool::OnButtonDown(CdnToolEvent& event) { NavigationToolsOrbitPress(*this, event); }
void CfcFreeOrbitTool::OnMouseDrag(CdnToolEvent& event) { NavigationToolsOrbitDrag(*this, event); }

void CfcFreeOrbitTool::OnButtonUp(CdnToolEvent& event) {
  EndOrbit(event);
  dragged = false;
}

void CfcDollyTool::OnMouseDrag(CdnToolEvent& event) {
  dragged = true;
  // Moving the camera leaves the photo's viewpoint.
  if (auto* view = dynamic_cast<Cfc3DView*>(event.view); view && view->IsOnShot()) view->LeaveShot();
  CdnToolEvent wheel = event;
  wheel.wheelDelta =
      static_cast<std::int16_t>(std::clamp((event.previousY - event.y) * kDollyWheelPerPixel, -32768, 32767));
  if (wheel.wheelDelta != 0) CfcCameraTool::OnWheel(wheel);
}

void CfcDollyTool::OnButtonUp(CdnToolEvent&) { dragged = false; }

void CfcZoomTool::OnMouseDrag(CdnToolEvent& event) {
  dragged = true;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  const int h = view ? view->GetViewportHeight() : 0;
  if (h <= 0 || event.y == event.previousY) return;
  // Down widens the window (zooms out), up narrows it.
  ZoomProjectionWindow((event.y - event.previousY) * 2.0 / h, view);
  view->Refresh();
}

void CfcZoomTool::OnWheel(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  const double degrees = NavigationWheelDegrees(event);
  if (view->IsOnShot())
    ZoomShotImageAtCursor(event, degrees, view);
  else
    ZoomProjectionWindow(degrees / 100.0, view);
  view->Refresh();
}

void CfcRollTool::OnMouseDrag(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  CfcTool::ResetQuickZoom(view);
  if (view->IsOnShot()) view->LeaveShot();
  RollStep(event);
}

void CfcRollTool::OnButtonUp(CdnToolEvent&) {
  NavigationRefreshWidgets({CsgKernel::kViewRotationXItem, CsgKernel::kViewRotationYItem, CsgKernel::kViewRotationZItem,
                            CsgKernel::kViewTargetDistanceItem});
}

void CfcRollTool::RollStep(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  const int cx = view->width() / 2, cy = view->height() / 2;
  const double px = event.previousX - cx, py = event.previousY - cy;
  const double qx = event.x - cx, qy = event.y - cy;
  const double p = std::hypot(px, py), q = std::hypot(qx, qy);
  if (p > 10 || q > 10) {
    if (p > 0 && q > 0) {
      const double angle = std::min(std::acos(std::clamp((px * qx + py * qy) / (p * q), -1.0, 1.0)), 0.78);
      CsgFreeCamEditor(camera).Roll(px * qy - py * qx < 0 ? angle : -angle);
    }
  }
  view->Refresh();
}

}  // namespace tools
}  // namespace zp
