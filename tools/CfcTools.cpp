/*
 * Decides which navigation tool answers an event and turns drags and wheel turns into camera
 * changes. The AcceptsEvent methods combine the view's photo lock with the mouse bindings, so one
 * gesture can mean a dolly in a free view and a zoom in a photo. In a gesture the press prepares
 * the pivot or a camera editor, the drag works from it, and the release lets go of it and
 * refreshes the widgets concerned. The pivot is static in CfcCameraTool and so shared by the
 * tools; bindings and kernel come from the context installed in CfcCameraNavigation.
 */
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
#include "scenegraph/drawing/CsgDrawContext.h"
#include "database/elements/CdnDatabase.h"
#include "editor/CfcScene.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace tools {

namespace navigation_tools_detail {
// Cursors of the navigation tools.
constexpr int kPanCursor = 1, kDollyCursor = 5, kOrbitCursor = 8, kRotateCursor = 9, kZoomCursor = 20;
// Selection kind of the stitches.
constexpr std::int32_t kStitchSelection = 2;

// Press and drag of both orbit tools: pivot, then the orbit from the press.
void NavigationToolsOrbitPress(CfcCameraTool& tool, CdnToolEvent& event) {
  // The qualified name calls the base class's press directly. A virtual call would land in
  // CfcOrbitTool::OnButtonDown, which calls this function again.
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
  // Without a shortcut table no binding matches, which leaves the tools their fixed wheel and
  // middle button gestures.
  CdnShortcutManager* shortcuts = CfcCameraNavigation::Editor().Shortcuts();
  // A binding the table does not hold matches nothing.
  return shortcuts && shortcuts->GetShortcut(id) && shortcuts->Match(event, id);
}

// "Rotate With Wheel": Shift and the middle button always orbit.
bool IsShiftMiddleButton(const CdnToolEvent& event) {
  // The masked flags are compared as a whole, so one extra modifier or button spoils the match:
  // Shift, Ctrl and the middle button together do not orbit.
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

// A photo lock without a photo is left.
void LeaveLockWithoutPhoto(Cfc3DView* view) {
  // Called from AcceptsEvent methods, so merely asking a tool about an event can change the view's
  // lock.
  if (IsPhotoLocked(view) && !IsPhotoView(view)) view->SetOnShot(false);
}

bool IsStitchSelected() {
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  return db && db->HasSelection(kStitchSelection);
}

double DistanceToPivot(const CsgCamera& camera) {
  // The camera's own origin, brought to world coordinates, is its position; the length is
  // therefore in world units.
  return (camera.PointToWorld({0, 0, 0}) - CfcCameraTool::s_pivot).Length();
}

// The pivot as one 8-pixel point, lighting off.
void DrawPivot(CsgDrawContext* ctx) {
  glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glPointSize(8);
  if (ctx) glLineWidth(ctx->GetLineWidth() / 2);
  const CdnVect3<double>& p = CfcCameraTool::s_pivot;
  glBegin(GL_POINTS);
  glVertex3d(p.x, p.y, p.z);
  glEnd();
  glPopAttrib();
}

}  // namespace navigation_tools_detail

using namespace navigation_tools_detail;

bool CfcPanTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || IsPhotoLocked(view) || CfcViewTransition::Get().IsRunning()) return false;
  // In a free view the plain wheel and the plain middle button work without a table entry; other
  // gestures need the pan binding.
  return IsPlainWheel(event) || IsPlainMiddleButton(event) || MatchesBinding(event, kPanBinding);
}

bool Cfc2DpanTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!IsPhotoView(view) || CfcViewTransition::Get().IsRunning()) return false;
  // The plain wheel is left out because CfcZoomTool takes it in a photo view.
  return IsPlainMiddleButton(event) || MatchesBinding(event, kPanBinding);
}

bool CfcDollyTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return false;
  // A lock without a photo is dropped before the test, so the dolly accepts the event as in a free
  // view.
  LeaveLockWithoutPhoto(view);
  if (IsPhotoLocked(view)) return false;
  return IsPlainWheel(event) || MatchesBinding(event, kDollyBinding);
}

bool CfcZoomTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  // Outside a photo view the wheel and the dolly binding are left to CfcDollyTool. In a photo that
  // tool refuses, and the same gestures zoom here.
  if (!IsPhotoView(view)) return MatchesBinding(event, kZoomBinding);
  return IsPlainWheel(event) || MatchesBinding(event, kDollyBinding) || MatchesBinding(event, kZoomBinding);
}

bool CfcOrbitTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return false;
  CfcEditorKernel* kernel = CfcCameraNavigation::Editor().Kernel();
  const std::int32_t step = kernel ? kernel->App().GetStep() : 0;
  CsgCamera* shot = view->GetShotCamera();
  // The refusals come before LeaveLockWithoutPhoto, so an event refused here leaves the view's
  // lock as it was.
  if ((step == 2 || step == 3) && IsPhotoLocked(view) && shot && !shot->IsCalibrated()) return false;
  if (IsStitchSelected()) return false;
  LeaveLockWithoutPhoto(view);
  return MatchesBinding(event, kOrbitBinding) || IsShiftMiddleButton(event);
}

bool CfcRollTool::AcceptsEvent(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return false;
  LeaveLockWithoutPhoto(view);
  // A locked view rolls only when its camera is a cubic one or a stitch is selected.
  if (IsPhotoLocked(view) && !dynamic_cast<CsgCubicCamera*>(view->GetShotCamera()) && !IsStitchSelected()) return false;
  return MatchesBinding(event, kRollBinding);
}

int CfcOrbitTool::GetCursorId(CdnToolEvent& event) { return IsPlainMiddleButton(event) ? kPanCursor : kOrbitCursor; }

void CfcOrbitTool::OnButtonDown(CdnToolEvent& event) { NavigationToolsOrbitPress(*this, event); }

void CfcOrbitTool::OnMouseDrag(CdnToolEvent& event) {
  // A plain middle drag pans through the base class, so it neither orbits nor forgets the quick
  // zoom.
  if (IsPlainMiddleButton(event)) {
    CfcCameraTool::OnMouseDrag(event);
    return;
  }
  if (auto* view = dynamic_cast<Cfc3DView*>(event.view)) CfcTool::ResetQuickZoom(view);
  NavigationToolsOrbitDrag(*this, event);
}

void CfcOrbitTool::OnButtonUp(CdnToolEvent& event) {
  EndOrbit(event);
  CfcCameraTool::OnButtonUp(event);
}

void CfcOrbitTool::Draw(CdnView* view) {
  if (auto* view3d = dynamic_cast<Cfc3DView*>(view)) DrawPivot(view3d->GetDrawContext());
}

void CfcFreeOrbitTool::UpdateRadius(CdnView* view) {
  // A quarter of the shorter side: a viewport of 800 by 600 gives a radius of 150 pixels.
  // Recomputed on moves and draws, so it follows a resized view.
  if (auto* view3d = dynamic_cast<Cfc3DView*>(view))
    m_radius = 0.25 * std::min(view3d->GetViewportWidth(), view3d->GetViewportHeight());
}

int CfcFreeOrbitTool::GetCursorId(CdnToolEvent& event) {
  if (IsPlainMiddleButton(event)) return kPanCursor;
  if (!m_outsideRing) return kOrbitCursor;
  Cfc3DView* active = GetActive3DView();
  return !active || IsPhotoLocked(active) ? -1 : kRotateCursor;
}

void CfcFreeOrbitTool::OnMouseMove(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  UpdateRadius(view);
  const int cx = view->GetViewportWidth() / 2, cy = view->GetViewportHeight() / 2;
  // Chooses between orbit inside the ring and roll outside. In an 800 by 600 viewport, x 560, y
  // 300 lies 160 pixels from the centre and rolls, while x 400, y 200 lies 100 away and orbits.
  // The drag handler reads the flag without updating it, so crossing the ring in a drag does not
  // switch the motion.
  m_outsideRing = std::hypot(event.x - cx, event.y - cy) > m_radius;
}

void CfcFreeOrbitTool::OnButtonDown(CdnToolEvent& event) {
  CfcCameraTool::OnButtonDown(event);
  if (!m_outsideRing) BeginOrbit(event);
}

void CfcFreeOrbitTool::OnMouseDrag(CdnToolEvent& event) {
  if (IsPlainMiddleButton(event)) {
    CfcCameraTool::OnMouseDrag(event);
    return;
  }
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  CfcTool::ResetQuickZoom(view);
  if (!m_outsideRing) {
    NavigationToolsOrbitDrag(*this, event);
    return;
  }
  // Rolling would turn a camera that is locked to its photo, so outside the ring a locked view
  // ignores the drag.
  if (IsPhotoLocked(view)) return;
  dragged = true;
  CfcRollTool::RollStep(event);
  if (Cfc3DView* active = GetActive3DView()) active->Refresh();
}

void CfcFreeOrbitTool::OnButtonUp(CdnToolEvent& event) {
  // EndOrbit pairs with the BeginOrbit of the press, which also ran only inside the ring.
  if (dynamic_cast<Cfc3DView*>(event.view) && !m_outsideRing) EndOrbit(event);
  dragged = false;
}

void CfcFreeOrbitTool::Draw(CdnView* view) {
  auto* view3d = dynamic_cast<Cfc3DView*>(view);
  if (!view3d) return;
  UpdateRadius(view3d);
  const int w = view3d->GetViewportWidth(), h = view3d->GetViewportHeight();
  glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
  glDisable(GL_LIGHTING);
  glLineWidth(2);
  glPointSize(8);
  if (!m_outsideRing) {
    // Drawn before the matrices are replaced: the pivot is in world coordinates, the ring below in
    // pixels.
    const CdnVect3<double>& p = s_pivot;
    glBegin(GL_POINTS);
    glVertex3d(p.x, p.y, p.z);
    glEnd();
  }
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  // One unit becomes one pixel with the origin at the lower left, so the ring keeps its size
  // whatever the camera does.
  glOrtho(0, w, 0, h, 0, 2);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glLineWidth(1);
  // Dark, light and dark again: the ring shows on any background.
  const struct {
    double offset;
    unsigned char grey;
  } circles[3] = {{-1, 30}, {0, 250}, {1, 0}};
  for (const auto& circle : circles) {
    glColor3ub(circle.grey, circle.grey, circle.grey);
    glBegin(GL_LINE_STRIP);
    // Steps of 6 degrees give 61 points; the last, at 360, falls on the first and closes the line
    // strip.
    for (int degrees = 0; degrees <= 360; degrees += 6) {
      const double a = degrees * 0.017453292519943295, r = m_radius + circle.offset;
      glVertex2d(w / 2 + r * std::cos(a), h / 2 + r * std::sin(a));
    }
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  // The pushed attribute groups do not include the matrix mode, so glPopAttrib would not restore
  // it; it is set back to GL_MODELVIEW by hand.
  glMatrixMode(GL_MODELVIEW);
  glPopAttrib();
}

void CfcPanTool::OnButtonUp(CdnToolEvent& event) {
  CfcCameraTool::OnButtonUp(event);
  if (Cfc3DView* view = GetActive3DView()) view->update();
  NavigationRefreshWidgets({CsgKernel::kViewRotationXItem, CsgKernel::kViewRotationYItem, CsgKernel::kViewRotationZItem,
                            CsgKernel::kViewTargetDistanceItem});
}

// Defined here, where CsgFreeCamEditor is a complete type, as destroying the unique_ptr member
// requires.
CfcDollyTool::CfcDollyTool() = default;
CfcDollyTool::~CfcDollyTool() = default;

int CfcDollyTool::GetCursorId(CdnToolEvent& event) { return IsPlainMiddleButton(event) ? kPanCursor : kDollyCursor; }

void CfcDollyTool::OnButtonDown(CdnToolEvent& event) {
  CfcCameraTool::OnButtonDown(event);
  if (IsPlainMiddleButton(event)) return;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  camera->SetTargetDistance(1.5 * DistanceToPivot(*camera));
  m_editor = std::make_unique<CsgFreeCamEditor>(camera);
  // The state at the press is saved because the drag measures from pressY, not from the previous
  // event.
  m_editor->SaveCamera();
}

void CfcDollyTool::OnMouseDrag(CdnToolEvent& event) {
  if (IsPlainMiddleButton(event)) {
    CfcCameraTool::OnMouseDrag(event);
    return;
  }
  dragged = true;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  const int h = view ? view->GetViewportHeight() : 0;
  if (!m_editor || h <= 0) return;
  const double t = double(event.pressY - event.y) / h;
  // The root makes small movements count for more. In a 600 pixel high view, dragging up by 150
  // gives t = 0.25 and Dolly(-0.5); dragging down by 6 gives t = -0.01 and Dolly(0.1).
  const double s = std::sqrt(std::fabs(t));
  m_editor->Dolly(t > 0 ? -s : s);
  view->Refresh();
}

void CfcDollyTool::OnButtonUp(CdnToolEvent& event) {
  // The camera editor lives for one gesture; without it a drag does nothing.
  if (dynamic_cast<Cfc3DView*>(event.view)) m_editor.reset();
  dragged = false;
  NavigationRefreshWidgets({CsgKernel::kViewTargetDistanceItem});
}

int CfcZoomTool::GetCursorId(CdnToolEvent& event) { return IsPlainMiddleButton(event) ? kPanCursor : kZoomCursor; }

void CfcZoomTool::OnMouseDrag(CdnToolEvent& event) {
  dragged = true;
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  const int w = view ? view->GetViewportWidth() : 0, h = view ? view->GetViewportHeight() : 0;
  if (w <= 0 || h <= 0) return;
  if (IsPlainMiddleButton(event)) {
    // Pans the photo of a photo view; a free view stays.
    if (!IsPhotoLocked(view)) return;
    // The factor 2 / size makes the full viewport 2 units wide and high. Moving 10 pixels right in
    // a width of 800 passes -0.025. The y difference is taken the other way round because event
    // rows grow downwards.
    PanPhotoView(view, 2.0 * (event.previousX - event.x) / w, 2.0 * (event.y - event.previousY) / h);
    view->Refresh();
    return;
  }
  CfcTool::ResetQuickZoom(view);
  // A purely horizontal step changes nothing. Otherwise 30 pixels down in a height of 600 pass
  // 0.1, and 30 up pass -0.1.
  if (event.y == event.previousY) return;
  // Down widens the window (zooms out), up narrows it.
  ZoomProjectionWindow((event.y - event.previousY) * 2.0 / h, view);
  view->Refresh();
  NavigationRefreshWidgets({CsgKernel::kViewFieldOfViewItem});
}

void CfcZoomTool::OnWheel(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  const double degrees = NavigationWheelDegrees(event);
  // A locked photo zooms about the cursor; a free view changes its projection window without
  // regard to the pointer.
  if (view->IsOnShot())
    ZoomShotImageAtCursor(event, degrees, view);
  else
    ZoomProjectionWindow(degrees, view);
  view->Refresh();
  NavigationRefreshWidgets({CsgKernel::kViewFieldOfViewItem});
}

void CfcRollTool::OnMouseDrag(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  CfcTool::ResetQuickZoom(view);
  // A panorama, or the photos of a selected stitch, roll where they are
  // locked; an ordinary photo is left first.
  if (view->IsOnShot() && !dynamic_cast<CsgCubicCamera*>(view->GetCamera()) && !IsStitchSelected()) view->LeaveShot();
  // RollStep asks the view for its camera anew, so it turns the one the view holds after
  // LeaveShot.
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
  // Close to the centre a tiny movement spans a large angle, so a step that starts and ends within
  // 10 pixels does not roll. The inner test keeps a zero length out of the division.
  if (p > 10 || q > 10) {
    if (p > 0 && q > 0) {
      // Rounding can push the cosine just past 1, where acos gives NaN, hence the clamp. The cap
      // of 0.78 radians, a little under 45 degrees, limits one step.
      const double angle = std::min(std::acos(std::clamp((px * qx + py * qy) / (p * q), -1.0, 1.0)), 0.78);
      // acos yields only the size of the angle; the cross product gives its direction. From (100,
      // 0) to (100, 10) it is 1000, so the call is Roll(-0.0997).
      CsgFreeCamEditor(camera).Roll(px * qy - py * qx < 0 ? angle : -angle);
    }
  }
  view->Refresh();
}

}  // namespace tools
}  // namespace zp
