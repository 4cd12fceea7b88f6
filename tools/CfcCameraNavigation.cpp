/*
 * Turns pointer and wheel events on the 3D views into camera changes. A press settles the shared
 * pivot CfcCameraTool::s_pivot, and the free-view pan, the dolly and the orbit that follow work
 * from it, so the press has to be handled first. Views on a shot are treated apart: pan and zoom
 * there shift or scale the projection window and leave the camera where it stands, except that a
 * panorama or a selected stitch makes the pan a turn. The handlers are one static object, and the
 * scene, database and preferences are reached through the editor context that Install gives it.
 */
#include "tools/CfcCameraNavigation.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "database/elements/CdnStitch.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/CdnDataServer.h"
#include "kernel/scenegraph/CsgKernel.h"
#include "preferences/CdnPreferences.h"
#include "geometry/CdnQuaternion.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcShotViewNavigation.h"
#include "tools/CfcTool.h"
#include "tools/CfcTools.h"
#include "toolcore/CfcShotNavigation.h"
#include "toolcore/CfcSnapEvent.h"
#include "toolcore/CfcViewTransition.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace tools {

namespace camera_navigation_detail {
using Vec = CdnVect3<double>;
constexpr double kTwoPi = 6.283185307179586;
// The markers of the photos' locators in the marker database.
constexpr std::int32_t kNavigationMarkerCategory = 4, kNavigationMarkerSub = 0;
// Selection kind of the stitches.
constexpr std::int32_t kNavigationStitchSelection = 2;

// Takes the getter as a member pointer so that the null check stands in one place; without
// preferences every switch reads as false.
bool NavigationPreference(bool (CdnPreferences::*get)() const) {
  const CdnPreferences* preferences = CfcCameraNavigation::Editor().Preferences();
  return preferences && (preferences->*get)();
}

Vec NavigationPosition(const CsgCamera& camera) { return camera.PointToWorld({0, 0, 0}); }
// Cameras look along their own negative Z axis. The tests for local.z < 0 further down rest on
// this: a negative local z means in front of the camera.
Vec NavigationViewDirection(const CsgCamera& camera) { return camera.DirectionToWorld({0, 0, -1}); }

double NavigationDistance(const Vec& a, const Vec& b) { return (a - b).Length(); }

// The photo's rectangle on the camera's near plane.
void NavigationNearPhotoWindow(const CsgCamera& camera, double& l, double& r, double& b, double& t) {
  camera.GetImageWindow(l, r, b, t);
  // The image window is measured at the image plane distance, the projection window at the near
  // plane, so the edges shrink by the ratio of the two. With the image plane at 2 and near at 0.5,
  // k is 0.25 and an edge at 1 moves to 0.25. Callers can then compare the photo directly with
  // GetProjectionWindow.
  const double k = camera.GetImagePlaneDistance() > 0 ? camera.GetNear() / camera.GetImagePlaneDistance() : 1.0;
  l *= k;
  r *= k;
  b *= k;
  t *= k;
}
}  // namespace camera_navigation_detail

using namespace camera_navigation_detail;

CfcScene* NavigationScene() { return CfcCameraNavigation::Editor().Scene(); }

CfcTool* NavigationSelectedTool() {
  CdnToolController* controller = CfcCameraNavigation::Editor().ToolController();
  return controller ? dynamic_cast<CfcTool*>(controller->GetSelectedTool()) : nullptr;
}

void NavigationRefreshWidgets(std::initializer_list<std::int32_t> ids) {
  if (CdnDataServer* server = CfcCameraNavigation::Editor().DataServer())
    for (std::int32_t id : ids)
      server->Refresh(id, 31);
}

CfcCameraNavigation& CfcCameraNavigation::Instance() {
  static CfcCameraNavigation navigation;
  return navigation;
}

// There is one context for the process, so installing from a second editor replaces the first
// one's context for all camera tools.
CfcCameraNavigation& CfcCameraNavigation::Install(const CfcEditorContext& editor) {
  CfcCameraNavigation& navigation = Instance();
  navigation.m_editor = editor;
  CfcCameraTool::SetHandlers(&navigation);
  return navigation;
}

void CfcCameraNavigation::Release(const CfcEditorContext& editor) {
  CfcCameraNavigation& navigation = Instance();
  // The window is compared so that a controller going away late does not wipe the context that
  // another window's controller has installed since. The handlers themselves stay installed in
  // CfcCameraTool.
  if (editor.HasWindow() && navigation.m_editor.HasWindow() && navigation.m_editor.Window() == editor.Window())
    navigation.m_editor = CfcEditorContext();
}

const CfcEditorContext& CfcCameraNavigation::Editor() { return Instance().m_editor; }

double NavigationWheelDegrees(const CdnToolEvent& event) {
  // The delta counts eighths of a degree, so a usual wheel notch of 120 gives 15 degrees.
  const double degrees = event.wheelDelta * 0.125;
  return CfcCameraTool::s_invertZoomWheel ? -degrees : degrees;
}

// Projects the point onto the line: with origin 0, direction (0, 0, -1) and point (3, 0, -5) the
// dot product is 5 and the result (0, 0, -5). A direction that is not of unit length would scale
// the result wrongly. The parameter is not clamped, so a point behind the origin gives a foot
// behind it too.
CdnVect3<double> RayClosestPoint(const Vec& origin, const Vec& direction, const Vec& point) {
  return origin + direction * (point - origin).Dot(direction);
}

// Chooses the pivot by falling through candidates in order: a held snap, the selected tool's own
// point, the centre of the selection's box, the markers near the pointer, and last the world
// origin. The first that applies ends the search, so the order of the blocks is the priority.
void CfcCameraNavigation::OnButtonDown(CfcCameraTool& tool, CdnToolEvent& event) {
  Vec& pivot = CfcCameraTool::s_pivot;
  CfcTool* selected = NavigationSelectedTool();
  if (selected) {
    CfcSnapEvent& snap = selected->GetSnap();
    if (snap.IsLocked() || snap.HasAxes()) {
      pivot = snap.GetSnappedPosition();
      return;
    }
    Vec point;
    if (selected->GetSnappedPoint(point)) {
      pivot = point;
      return;
    }
  }
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CfcScene* scene = NavigationScene();
  CdnBox3D box;
  bool found = false;
  if (scene && view && view->GetDrawContext()) {
    found = view->GetDrawContext()->GetSelectionFilter() == 128 ? scene->GetSelectedFacesBox(box)
                                                                : scene->GetSelectionBox(box);
  }
  if (found && box.size[0] > 0) {
    pivot = box.GetCentre();
    // A pivot at the camera itself would bring pan and dolly to a standstill, since both scale
    // their step by the distance to the pivot. It is therefore pushed ahead along the view by half
    // the scene box's first size.
    if (CsgCamera* camera = view->GetCamera();
        camera && NavigationDistance(NavigationPosition(*camera), pivot) <= 1e-10) {
      CdnBox3D sceneBox;
      scene->GetSceneBox(sceneBox, true, true);
      pivot = pivot + NavigationViewDirection(*camera) * (0.5 * sceneBox.size[0]);
    }
    return;
  }
  // True means that the marker rule took charge of the pivot, not that it changed it; an unknown
  // shot or a photo without usable markers leaves the previous pivot standing.
  if (tool.PickPivotFromMarkers(event)) return;
  if (!selected || !selected->GetSnappedPoint(pivot)) pivot = {0, 0, 0};
}

// Estimates the depth under the pointer from the located points marked in this photo: their world
// positions are averaged with weights that fall with the distance from the pointer, and the mean
// is then moved onto the pointer's ray.
bool CfcCameraNavigation::PickPivotFromMarkers(CdnToolEvent& event) {
  Cfc3DView* view = GetActive3DView();
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  CsgCamera* shotCamera = view ? view->GetShotCamera() : nullptr;
  if (!ctx || !camera || !shotCamera || !view->IsOnShot() || !ctx->GetDrawBackgroundImage()) return false;
  // The context's window-to-image mapping takes window rows from the top,
  // as the event has them.
  const CdnVect2<double> r = ctx->WindowToImagePoint(event.x, event.y);
  const CdnVect2<double> edge = ctx->WindowToImagePoint(ctx->GetViewportWidth(), ctx->GetViewportHeight() / 2);
  const double R = std::hypot(edge.x - r.x, edge.y - r.y);
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  CdnShot* shot = db ? db->GetShot(camera->GetShotId()) : nullptr;
  if (!shot) return true;
  Vec sum(0, 0, 0);
  double weights = 0;
  for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next()) {
    const CdnLocator* locator = it.Current();
    if (!locator || !locator->hasPosition) continue;
    const CdnMarker* marker =
        db->GetMarkerDatabase().Get(kNavigationMarkerCategory, kNavigationMarkerSub, shot->GetId(), locator->GetId());
    if (!marker) continue;
    double mx = 0, my = 0;
    marker->GetImagePoint(mx, my);
    const double d2 = (mx - r.x) * (mx - r.x) + (my - r.y) * (my - r.y);
    // R, a distance, is compared with the squared distance as the rule has it.
    const double w = d2 < 10 ? 1000.0 : d2 < R ? 100.0 / d2 : 1.0 / d2;
    sum = sum + locator->position * w;
    weights += w;
  }
  if (weights > 0) {
    const Vec origin = NavigationPosition(*camera);
    // ImagePointToWorld gives a point on the pointer's ray, not a direction, so the camera
    // position is taken off and the rest normalised, as ClosestPoint needs a unit direction.
    Vec direction = camera->ImagePointToWorld(r) - origin;
    direction = direction * (1.0 / direction.Length());
    CfcCameraTool::s_pivot = CdnRay3D::ClosestPoint({origin, direction}, sum * (1.0 / weights));
  }
  return true;
}

void CfcCameraNavigation::OnMouseDrag(CfcCameraTool&, CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  const int w = view ? view->GetViewportWidth() : 0, h = view ? view->GetViewportHeight() : 0;
  if (!camera || w <= 0 || h <= 0) return;
  // Movement as a share of the viewport, where 2 is its full width or height. X is previous minus
  // current because the camera goes against the drag; y is the other way round because window rows
  // grow downwards. On a view 800 wide, 40 pixels to the right give -0.1.
  const double nx = (event.previousX - event.x) * 2.0 / w, ny = (event.y - event.previousY) * 2.0 / h;
  if (view->IsOnShot()) {
    PanPhotoView(view, nx, ny);
    view->Refresh();
    return;
  }
  CfcViewTransition::Get().Stop();
  // The step is scaled to the pivot's depth, so that what lies there keeps up with the pointer. A
  // window 0.002 wide at near 0.001 shows 20 units at distance 10; nx of -0.1 then pans by -1, the
  // same twentieth of the view that the pointer crossed.
  const double d = NavigationDistance(NavigationPosition(*camera), CfcCameraTool::s_pivot);
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  // The near distance is the divisor below, so a window without a positive one is not panned.
  if (n <= 0) return;
  CsgFreeCamEditor(camera).Pan((r - l) / n * d * 0.5 * nx, (t - b) / n * d * 0.5 * ny);
  view->Refresh();
}

void CfcCameraNavigation::OnWheel(CfcCameraTool& tool, CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  const double w = NavigationWheelDegrees(event);
  if (view->IsOnShot()) {
    tool.ZoomShotImageAtCursor(event, w, view);
    view->Refresh();
    NavigationRefreshWidgets({CsgKernel::kViewFieldOfViewItem});
    return;
  }
  // The dolly step is a share of the distance to the pivot and gets finer as the camera nears it.
  // At distance 10 the base is 15, and a turn of 15 degrees moves the camera 15 / 360 * 15 =
  // 0.625. Positive turns go backwards, just as they widen the window in a shot view.
  const double d = 1.5 * NavigationDistance(NavigationPosition(*camera), CfcCameraTool::s_pivot);
  camera->SetTargetDistance(d);
  camera->GetTransform().Translate(NavigationViewDirection(*camera) * (-(w / 360.0) * d));
  view->Refresh();
}

// Scales the projection window about the snapped point under the cursor, so that this spot of the
// photo stays put on the screen while the rest grows or shrinks around it.
void CfcCameraNavigation::ZoomShotImageAtCursor(CfcCameraTool& tool, CdnToolEvent& event, double amount,
                                                CdnView* target) {
  auto* view = dynamic_cast<Cfc3DView*>(target);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  Vec world;
  tool.GetSnappedPointAt(event, world);
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  const Vec local = camera->PointFromWorld(world);
  double x = 0, y = 0;
  // A point in front of the camera is carried onto the near plane, where the window is measured.
  // One beside or behind the camera has no image there, and the zoom is then centred on the
  // optical axis at (0, 0).
  if (local.z < 0) {
    x = local.x * n / -local.z;
    y = local.y * n / -local.z;
  }
  double il, ir, ib, it;
  NavigationNearPhotoWindow(*camera, il, ir, ib, it);
  // Keeps the zoom centre within twice the photo's window, so that a point far off the photo
  // cannot throw the window aside.
  x = std::clamp(x, 2 * std::min(il, ir), 2 * std::max(il, ir));
  y = std::clamp(y, 2 * std::min(ib, it), 2 * std::max(ib, it));
  // Amount is in per cent. With a window from -1 to 1, x at 0.5 and amount 15, g is 0.15 and the
  // edges become -1.225 and 1.075: the width grows by 1.15 and x still lies at three quarters of
  // it. The clamp holds the scale between 0.55 and 1.45, so the edges cannot cross.
  const double g = std::clamp(amount / 100.0, -0.45, 0.45);
  CsgShotCamEditor(camera).ZoomLimited(l - g * (x - l), r + g * (r - x), b - g * (y - b), t + g * (t - y),
                                       kZoomOutLimit, kZoomInLimit);
}

void CfcZoomTool::ZoomProjectionWindow(double amount, CdnView* target) {
  auto* view = dynamic_cast<Cfc3DView*>(target);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  // The width is scaled by 1 + a / 2, as each side moves by a quarter of a times the width: 0.4
  // widens the window to 1.2 times its size, and a negative amount narrows it.
  const double a = std::clamp(amount, -0.31034482758620685, 0.45);
  if (view->IsOnShot() && camera->GetShotId() != -1) {
    // About the middle of the view's part above the thumbnail strip.
    view->EditVisibleWindow([camera, a](CsgShotCamEditor& editor) {
      double l, r, b, t, n, f;
      camera->GetProjectionWindow(l, r, b, t, n, f);
      const double dx = a * 0.25 * (r - l), dy = a * 0.25 * (t - b);
      double il, ir, ib, it;
      NavigationNearPhotoWindow(*camera, il, ir, ib, it);
      // Widening goes on to ZoomLimited directly, while narrowing first needs the photo to be less
      // than kZoomInLimit times as high as the window: for a photo 4 high it stops once the window
      // is down to 0.1.
      if (dx > 0 || std::fabs(it - ib) < CfcCameraNavigation::kZoomInLimit * (t - b))
        editor.ZoomLimited(l - dx, r + dx, b - dy, t + dy, CfcCameraNavigation::kZoomOutLimit,
                           CfcCameraNavigation::kZoomInLimit);
    });
    return;
  }
  // Off a shot the zoom changes the field of view; the camera's position and the near and far
  // planes stay as they were.
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  const double dx = a * 0.25 * (r - l), dy = a * 0.25 * (t - b);
  camera->SetProjectionWindow(l - dx, r + dx, b - dy, t + dy, n, f);
}

void SetCameraFromCamParam(const CdnCamParam& record, CsgCamera& camera, int width, int height) {
  CsgTransformParams& transform = camera.GetTransform();
  transform.SetTranslation(record.position);
  transform.SetRotation(CsgCamera::AnglesFromRecordRotation(record.rotation));
  const double f = record.focal, cx = record.principalX, cy = record.principalY;
  // Turns the pixel intrinsics into a window on a near plane at 0.001, with the principal point on
  // the optical axis. For width 4000, focal 3000 and principal x 2000 the sides are -0.000667 and
  // 0.000667. Image rows grow downwards, so the top edge comes from cy and the bottom from height
  // - cy. A zero focal length leaves the window unchanged.
  if (f != 0.0)
    camera.SetProjectionWindow(-cx * 0.001 / f, (width - cx) * 0.001 / f, -(height - cy) * 0.001 / f, cy * 0.001 / f,
                               0.001, 5000.0);
  camera.SetCamParams(record);
}

void Cfc2DpanTool::PanPhoto(CdnView* target, double nx, double ny) {
  auto* view = dynamic_cast<Cfc3DView*>(target);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  // Here nx of 2 stands for the whole window width, which matches the shares that OnMouseDrag
  // computes.
  const double dx = nx * 0.5 * (r - l), dy = ny * 0.5 * (t - b);
  // A panorama, or the photos of a selected stitch, turn instead: yaw about
  // the up axis of the photo (or of the stitch's camera), then pitch about
  // the view camera's own X axis.
  auto turn = [camera, n, dx, dy](const Vec& up) {
    CsgTransformParams& transform = camera->GetTransform();
    transform.SetRotationPivotKeepingPosition({0, 0, 0});
    // The angles are those that the shift covers as seen from the camera: a dx as large as n would
    // be 45 degrees. This is why both callers check n > 0 first.
    const double yaw = -std::atan(dx / n), pitch = std::atan(dy / n);
    transform.SetRotationContinuous(EulerXYZFromQuaternion(QuaternionFromAxisAngle(up, yaw)));
    // The side axis is read after the yaw has been applied, so the pitch goes about the camera as
    // already turned.
    const Vec side = camera->DirectionToWorld({1, 0, 0});
    transform.SetRotationContinuous(EulerXYZFromQuaternion(QuaternionFromAxisAngle(side, pitch)));
  };
  if (n > 0 && dynamic_cast<CsgCubicCamera*>(camera)) {
    const CsgCamera* photo = view->GetShotCamera() ? view->GetShotCamera() : camera;
    turn(photo->DirectionToWorld({0, 1, 0}));
    return;
  }
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (n > 0 && db && db->HasSelection(kNavigationStitchSelection)) {
    CdnDequeIterator<std::int32_t> selection = db->GetSelection(kNavigationStitchSelection);
    selection.First();
    if (CdnStitch* stitch = selection.IsDone() ? nullptr : db->GetStitch(selection.Current())) {
      // The up axis of a copy of the photo's camera node set from the
      // stitch's camera.
      const CsgCamera* photo = view->GetShotCamera() ? view->GetShotCamera() : camera;
      CdnShot* shot = db->GetShot(photo->GetShotId());
      CsgCamera stitchCamera(*photo);
      SetCameraFromCamParam(stitch->panoramaCamera, stitchCamera,
                            shot ? shot->GetWidth() : int(stitch->panoramaCamera.width),
                            shot ? shot->GetHeight() : int(stitch->panoramaCamera.height));
      turn(stitchCamera.DirectionToWorld({0, 1, 0}));
    }
    // Reached even when the selected stitch is not found: with a stitch selection the photo's
    // window is never shifted.
    return;
  }
  // Both pairs of edges move by the same amount, so the zoom is kept. A drag to the right gives a
  // negative dx; the window slides left and the photo follows the pointer.
  camera->SetProjectionWindow(l + dx, r + dx, b + dy, t + dy, n, f);
}

void CfcCameraNavigation::BeginOrbit(CfcCameraTool& tool, CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetCamera()) return;
  // The tool owns this editor from here to EndOrbit. OrbitDrag does nothing without it, and
  // EndOrbit reads its absence as an orbit that never began.
  tool.orbitEditor = std::make_unique<CsgFreeCamEditor>(view->GetCamera());
  tool.orbitEditor->BeginEdit();
  tool.orbitEditor->SetPivot(CfcCameraTool::s_pivot);
}

void CfcCameraNavigation::OrbitDrag(CfcCameraTool& tool, CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  const int w = view ? view->GetViewportWidth() : 0, h = view ? view->GetViewportHeight() : 0;
  if (!view || !tool.orbitEditor || w <= 0 || h <= 0) return;
  if (NavigationPreference(&CdnPreferences::GetFreeOrbit)) {
    // Trackball takes the step from the previous to the current position, with the view's centre
    // at (0, 0), its edges at 1 and y upwards: on 800 by 600 the pixel (600, 150) becomes (0.5,
    // 0.5). Orbit below gets the whole movement since the press instead, where a drag across the
    // full width is one turn.
    const int hw = w / 2, hh = h / 2;
    auto normalised = [hw, hh](int x, int y) { return CdnVect2<double>{double(x - hw) / hw, -double(y - hh) / hh}; };
    tool.orbitEditor->Trackball(normalised(event.previousX, event.previousY), normalised(event.x, event.y), 0.7);
  } else {
    tool.orbitEditor->Orbit(double(event.pressX - event.x) / w * kTwoPi, double(event.pressY - event.y) / h * kTwoPi);
  }
  CfcScene* scene = NavigationScene();
  CsgCamera* camera = view->GetCamera();
  // While the user orbits away from a calibrated photo, the photo camera nearest to the moving one
  // is made the active node, which shows where EndOrbit may snap to. Without a candidate the
  // view's own shot camera is taken.
  if (view->IsOnShot() && scene && !scene->IsStitchDisplayMode() && camera->IsCalibrated() &&
      CfcCameraTool::s_lockAtNearestCamera) {
    std::vector<CsgCamera*> candidates;
    int index = -1;
    if (CdnDatabase* db = scene->GetDatabase()) CollectCalibratedShotCameras(*db, candidates, *camera, index);
    CsgCamera* nearest = FindNearestShotCamera(*camera, candidates);
    scene->SetActiveNode(nearest ? nearest : view->GetShotCamera());
  }
  view->Refresh();
}

void CfcCameraNavigation::EndOrbit(CfcCameraTool& tool, CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (view && view->IsOnShot() && view->GetCamera()) {
    if (!tool.orbitEditor) {
      SnapToNearestShot(event);
    } else if (view->GetCamera()->IsCalibrated()) {
      if (CfcCameraTool::s_lockAtNearestCamera) {
        SnapToNearestShot(event);
      } else {
        // A calibrated photo without the lock turns into a free view at the place the orbit
        // reached. An uncalibrated one goes back into its shot below instead.
        view->SetOnShot(false);
        view->Refresh();
      }
    } else {
      view->EnterShot();
      view->Refresh();
    }
  } else if (view) {
    view->Refresh();
  }
  // Done last and for every outcome, even without a view, since the branches above still test the
  // editor.
  tool.orbitEditor.reset();
  NavigationRefreshWidgets({CsgKernel::kViewRotationXItem, CsgKernel::kViewRotationYItem, CsgKernel::kViewRotationZItem,
                            CsgKernel::kViewTargetDistanceItem});
}

void CfcCameraNavigation::OnButtonUp(CfcCameraTool& tool, CdnToolEvent& event) {
  // A plain click with Alt; a drag, or Ctrl held as well, is left alone.
  if (tool.dragged || !(event.flags & kToolAlt) || (event.flags & kToolCtrl)) return;
  auto* clicked = dynamic_cast<Cfc3DView*>(event.view);
  CfcScene* scene = NavigationScene();
  CsgDrawContext* ctx = clicked ? clicked->GetDrawContext() : nullptr;
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!ctx || !db) return;
  int kind = 0;
  std::int32_t id = 0;
  clicked->makeCurrent();  // GL_SELECT picking needs the view's context
  if (!scene->PickCameras(ctx->FlipY(CdnVect2<int>{event.x, event.y}), ctx, &kind, &id)) return;
  auto* target = dynamic_cast<CsgCamera*>(db->GetEntity(id));
  // The camera is picked in the clicked view, but the flight takes place in the active 3D view,
  // and the two may differ.
  Cfc3DView* view = GetActive3DView();
  if (!target || !view) return;
  CfcViewTransition& flight = CfcViewTransition::Get();
  // The view leaves its shot and the old flight target is dropped before the new flight is
  // prepared; the new target is set once the flight has started.
  view->SetOnShot(false);
  flight.SetTarget(nullptr);
  CsgDrawContext* viewContext = view->GetDrawContext();
  flight.SetContextCamera(viewContext && viewContext->GetDrawBackgroundImage() ? view->GetShotCamera() : nullptr);
  PrepareShotViewForTarget(event, *target);
  StartFlightTo(*target);
  flight.SetTarget(target);
}

void CfcCameraNavigation::OnButtonDblClk(CfcCameraTool&, CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->IsOnShot()) return;
  CsgCamera* shotCamera = view->GetShotCamera();
  // An uncalibrated photo stays in its shot view; a view without any shot camera passes this test.
  if (shotCamera && !shotCamera->IsCalibrated()) return;
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (db && db->HasSelection(kNavigationStitchSelection)) return;
  StartBirdsEyeView();
}

bool CfcCameraNavigation::GetSnappedPointAt(CfcCameraTool&, CdnToolEvent& event, Vec& out) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  if (!ctx) return false;
  // A snap event of its own, so that the selected tool's locks and target are not disturbed. The
  // result of Snap is not looked at: true says that there was a view to snap in, not that
  // something was hit.
  CfcSnapEvent snap;
  view->makeCurrent();
  snap.Snap(ctx->FlipY(CdnVect2<int>{event.x, event.y}), ctx);
  out = snap.GetSnappedPosition();
  return true;
}

void LookAtPointInView(Cfc3DView* view, const Vec& point) {
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  if (view->IsOnShot()) {
    CfcScene* scene = NavigationScene();
    CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
    CdnShot* shot = db ? db->GetShot(camera->GetShotId()) : nullptr;
    const Vec local = camera->PointFromWorld(point);
    if (shot && shot->GetKind() == ShotPlane && local.z < 0) {
      // Into the middle of the view's part above the thumbnail strip.
      const double k = camera->GetImagePlaneDistance() / -local.z;
      view->EditVisibleWindow([&](CsgShotCamEditor& editor) { editor.CentreOn({local.x * k, local.y * k}); });
    } else if (!shot || shot->GetKind() != ShotPlane) {
      view->LookAtPoint(point.x, point.y, point.z);
    }
    return;
  }
  CsgFreeCamEditor(camera).LookAt(point, camera->DirectionToWorld({0, 1, 0}));
}

}  // namespace tools
}  // namespace zp
