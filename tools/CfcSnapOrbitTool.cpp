/*
 * Steps a photo view to another photo while keeping its zoom and, where possible, the point being
 * worked on; off the photo it orbits the free camera or scales the depth of the images. Wheel,
 * Ctrl with left or right, button release and the StepNext and StepPrevious commands end in
 * StepToNextShot, which walks the shots in database order. Plain arrow keys and
 * StepToShotInDirection choose by camera position instead. A step reads the zoom or window of the
 * camera being left, ends a running flight, and only then binds the new camera. The `stepping`
 * flag is up while a step runs, and `stepForward` keeps the last direction for the next one.
 */
#include "tools/CfcSnapOrbitTool.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "kernel/app/CfckFacetorKernel.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcTool.h"
#include "toolcore/CfcShotNavigation.h"
#include "toolcore/CfcViewTransition.h"

#include <QtCore/Qt>
#include <QtGui/QCursor>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace zp {
inline namespace tools {

namespace snap_orbit_detail {
using Vec = CdnVect3<double>;
constexpr double kSnapOrbitTwoPi = 6.283185307179586;
// Selection kind of the scene's entities.
constexpr std::int32_t kSnapOrbitEntitySelection = 4;

// Clears `stepping` however a step ends.
struct SnapOrbitSteppingGuard {
  // OnWheel tests this flag, so a wheel event arriving in the middle of a step is dropped instead
  // of starting a second step inside the first.
  explicit SnapOrbitSteppingGuard(bool& flag) : flag(flag) { flag = true; }
  ~SnapOrbitSteppingGuard() { flag = false; }
  bool& flag;
};

// Null unless the event's view is on a photo and has a camera; the steps rely on this one test for
// all three conditions.
Cfc3DView* SnapOrbitShotView(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  return view && view->IsOnShot() && view->GetCamera() ? view : nullptr;
}

// The workflow steps (modelling, texturing) in which the steps need
// calibrated photos.
bool SnapOrbitNeedsCalibration() {
  // Without a kernel the step counts as 0, so calibration is not required.
  CfcEditorKernel* kernel = CfcCameraNavigation::Editor().Kernel();
  const std::int32_t step = kernel ? kernel->App().GetStep() : 0;
  return step == 5 || step == 6;
}

// The point on the camera's image plane in its frame; false behind it.
bool SnapOrbitImagePlanePoint(const CsgCamera& camera, const Vec& world, Vec& out) {
  const Vec local = camera.PointFromWorld(world);
  // Written as a negated comparison so that a NaN depth is refused along with points at or behind
  // the camera.
  if (!(local.z < 0)) return false;
  out = local * (camera.GetImagePlaneDistance() / -local.z);
  return true;
}

// The centre a window of the given extent takes along one axis of the photo
// [lo, hi] to show `wanted` in its middle while it stays on the photo: a
// window wider than the photo keeps the photo's middle.
double SnapOrbitCentreOnPhoto(double wanted, double lo, double hi, double extent) {
  // The bounds may come reversed, and std::clamp needs them in order. On a photo from -18 to 18 a
  // window of 10 wanted at 16 is centred at 13, so its edge meets the photo's edge; a window of 40
  // gets the middle, 0. That early return also keeps the clamp's lower limit below its upper one.
  if (lo > hi) std::swap(lo, hi);
  if (hi - lo <= extent) return (lo + hi) / 2;
  return std::clamp(wanted, lo + extent / 2, hi - extent / 2);
}

// Aims the view at the point. A view on an ordinary photo stays on the
// photo: its window is centred on the point's image as far as the window
// keeps within the photo (a point placed on the photo alone lies at a depth
// guessed, and its image in another photo may lie anywhere).
void SnapOrbitAim(Cfc3DView* view, const Vec& point) {
  CsgCamera* camera = view->GetCamera();
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  CdnShot* shot = db && camera ? db->GetShot(camera->GetShotId()) : nullptr;
  const Vec local = camera ? camera->PointFromWorld(point) : Vec(0, 0, 0);
  // Off the photo, on a shot that is not a plane one, or for a point not in front of the camera,
  // there is no image position to clamp, so the general aiming is used.
  if (!view->IsOnShot() || !shot || shot->GetKind() != ShotPlane || !(local.z < 0)) {
    LookAtPointInView(view, point);
    return;
  }
  const double k = camera->GetImagePlaneDistance() / -local.z;
  view->EditVisibleWindow([&](CsgShotCamEditor& editor) {
    double l, r, b, t, n, f, pl, pr, pb, pt;
    camera->GetProjectionWindow(l, r, b, t, n, f);
    // The window is given at the near plane and the photo's window at the image plane; they can be
    // compared only after this scaling. Either may run in reverse, hence the absolute extents
    // below.
    camera->NearToImagePlane(l, r, b, t);
    camera->GetImageWindow(pl, pr, pb, pt);
    editor.CentreOn({SnapOrbitCentreOnPhoto(local.x * k, pl, pr, std::fabs(r - l)),
                     SnapOrbitCentreOnPhoto(local.y * k, pb, pt, std::fabs(t - b))});
  });
}

// Aims the view at the point and moves the pointer onto it when it shows
// strictly inside the viewport.
void SnapOrbitAimAndPoint(Cfc3DView* view, const Vec& point) {
  SnapOrbitAim(view, point);
  CsgDrawContext* ctx = view->GetDrawContext();
  if (!ctx) return;
  const double h[4] = {point.x, point.y, point.z, 1.0};
  // Projected after the aiming, so the position belongs to the new window. Viewport y counts from
  // the bottom and Qt's from the top: y = 150 in a viewport 600 high becomes 450 for the pointer.
  const CdnVect2<double> at = ctx->WorldToViewport(h);
  const int w = view->GetViewportWidth(), hgt = view->GetViewportHeight();
  if (!(at.x > 0 && at.x < w && at.y > 0 && at.y < hgt)) return;
  QCursor::setPos(view->mapToGlobal(QPoint(int(at.x), int(hgt - at.y))));
}

// A step binds its photo at once: a flight of the view still under way (an
// arrow of the photo navigator) ends first, or its next ticks would pose the
// view again and its end bind the flight's photo.
void SnapOrbitEndFlight(Cfc3DView* view) {
  CfcViewTransition& flight = CfcViewTransition::Get();
  // The transition is shared, so a flight belonging to another view is left running. Timer 99 is
  // the one StartFlightTo starts.
  if (!flight.IsRunning() || flight.GetView() != view) return;
  view->StopTimer(99);
  flight.Stop();
}

// The selected editing tool's snapped point when an anchor is kept.
bool SnapOrbitSnappedPoint(Vec& out) {
  CfcTool* tool = NavigationSelectedTool();
  return tool && tool->GetSnappedPoint(out);
}
}  // namespace snap_orbit_detail

using namespace snap_orbit_detail;

// The tool claims only wheel events with Ctrl or Alt held over a photo view; a plain wheel is left
// to other tools.
bool CfcSnapOrbitTool::AcceptsEvent(CdnToolEvent& event) {
  return SnapOrbitShotView(event) && (event.flags & kToolWheel) && (event.flags & (kToolCtrl | kToolAlt));
}

int CfcSnapOrbitTool::GetCursorId(CdnToolEvent&) { return 35; }

void CfcSnapOrbitTool::OnButtonDown(CdnToolEvent& event) { SaveStartPose(event); }

// Release steps in the direction last set by wheel, key or command; in a view that is off its
// photo the step returns without effect.
void CfcSnapOrbitTool::OnButtonUp(CdnToolEvent& event) { StepToNextShot(event); }

void CfcSnapOrbitTool::SaveStartPose(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera) return;
  startTransform = camera->GetTransform();
  if (camera->IsCalibrated())
    camera->FreezeImageCorners();
  else
    camera->SetOnShot(false);
}

void CfcSnapOrbitTool::OnMouseDrag(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  const int w = view ? view->GetViewportWidth() : 0, h = view ? view->GetViewportHeight() : 0;
  if (!camera || view->IsOnShot() || w <= 0 || h <= 0) return;
  // The editor turns about the camera's target point.
  CsgFreeCamEditor editor(camera);
  // The state is saved anew for each event because the angles are measured from the previous
  // pointer position, not from the press. A drag across the full viewport is one full turn: 100
  // pixels of 800 give 45 degrees.
  editor.SaveState();
  editor.Orbit(double(event.x - event.previousX) / w * kSnapOrbitTwoPi,
               double(event.y - event.previousY) / h * kSnapOrbitTwoPi);
  view->Refresh();
}

// On a photo the sign of the delta alone counts, and zero steps forward. Off the photo the delta
// scales the global image depth: 120 multiplies it by 1.024 and -120 by 0.976.
void CfcSnapOrbitTool::OnWheel(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view) return;
  if (view->IsOnShot()) {
    if (stepping) return;
    stepForward = event.wheelDelta >= 0;
    StepToNextShot(event);
    return;
  }
  // Once per wheel event, whatever the number of photos.
  CfcScene::SetGlobalImageDepth(CfcScene::GetGlobalImageDepth() * (1 + event.wheelDelta / 5000.0));
  view->Refresh();
}

void CfcSnapOrbitTool::OnKeyDown(CdnToolEvent& event) {
  const bool right = event.IsKey(Qt::Key_Right), left = event.IsKey(Qt::Key_Left);
  // Ctrl with left or right ignores where the cameras stand and takes the next shot in order. Ctrl
  // with up or down is not caught here and goes on to the neighbour search.
  if ((right || left) && (event.flags & kToolCtrl)) {
    stepForward = right;
    StepToNextShot(event);
    return;
  }
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!view || !view->GetCamera() || !db) return;
  const int direction = right                       ? kNeighbourRight
                        : left                      ? kNeighbourLeft
                        : event.IsKey(Qt::Key_Up)   ? kNeighbourForward
                        : event.IsKey(Qt::Key_Down) ? kNeighbourBackward
                                                    : -1;
  if (direction < 0) return;
  const CsgCamera copy(*view->GetCamera());
  std::vector<CsgCamera*> candidates;
  int index = -1;
  CollectCalibratedShotCameras(*db, candidates, copy, index);
  if (CsgCamera* found = FindNeighbourShot(copy, direction, candidates)) {
    SnapOrbitEndFlight(view);
    view->BindShotCamera(found);
    view->Refresh();
  }
}

// Only the Ctrl steps repeat while a key is held; a plain arrow moves once per press.
void CfcSnapOrbitTool::OnKeyRepeat(CdnToolEvent& event) {
  if ((event.IsKey(Qt::Key_Right) || event.IsKey(Qt::Key_Left)) && (event.flags & kToolCtrl)) OnKeyDown(event);
}

void CfcSnapOrbitTool::StepToNextShot(CdnToolEvent& event) {
  SnapOrbitSteppingGuard guard(stepping);
  Cfc3DView* view = SnapOrbitShotView(event);
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!view || !db) return;
  // Read now, while the view still has the old camera; it is applied to the new one further down.
  const double zoom = CsgShotCamEditor(view->GetCamera()).GetFocalLength(32);
  const bool needsCalibration = SnapOrbitNeedsCalibration();
  std::vector<CdnShot*> shots;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next())
    if (it.Current()->GetTfFlag()) shots.push_back(it.Current());
  // The walk starts from the bound photo's place in the list. If no listed shot owns the bound
  // camera, the step ends with nothing changed.
  CsgCamera* bound = view->GetShotCamera();
  int current = -1;
  for (int i = 0; i < int(shots.size()) && current < 0; ++i)
    if (bound && scene->FindCameraOfShot(shots[i]->GetId()) == bound) current = i;
  if (current < 0) return;
  Vec anchor;
  CfcTool* tool = NavigationSelectedTool();
  const bool keepAnchor = tool && tool->GetSelectionAnchor(anchor);
  const int n = int(shots.size());
  CsgCamera* candidate = nullptr;
  // Adding n - 1 steps back without a negative remainder: with 5 shots, from 0 backwards gives 4.
  // The walk ends after one round at most, since reaching the current shot chooses the bound
  // camera, so `candidate` is never null below.
  for (int i = (current + (stepForward ? 1 : n - 1)) % n;; i = (i + (stepForward ? 1 : n - 1)) % n) {
    CsgCamera* camera = scene->FindCameraOfShot(shots[i]->GetId());
    if (camera == bound || i == current) {
      candidate = bound;
      break;
    }
    // With an anchor to keep, a shot without a camera is passed over; without one it ends the
    // step.
    if (!camera) {
      if (keepAnchor) continue;
      return;
    }
    if (needsCalibration && !camera->IsCalibrated()) continue;
    if (keepAnchor && !IsPointVisibleInShot(*camera, shots[i], anchor, 1.0)) continue;
    candidate = camera;
    break;
  }
  if (auto* cubic = dynamic_cast<CsgCubicCamera*>(candidate)) {
    double l, r, b, t, n0, f0, el, er, eb, et, en, ef;
    view->GetCamera()->GetProjectionWindow(l, r, b, t, n0, f0);
    cubic->GetProjectionWindow(el, er, eb, et, en, ef);
    // The window is made symmetric about the axis, and doubled when coming from a camera that is
    // not cubic: a width of 0.8 becomes -0.8 to 0.8. The cubic camera keeps its own near and far
    // distances.
    const double k = dynamic_cast<CsgCubicCamera*>(view->GetCamera()) ? 1.0 : 2.0;
    const double w = (r - l) * k, h = (t - b) * k;
    cubic->SetProjectionWindow(-w / 2, w / 2, -h / 2, h / 2, en, ef);
  }
  SnapOrbitEndFlight(view);
  CsgShotCamEditor editor(candidate);
  if (dynamic_cast<CsgCubicCamera*>(candidate)) {
    editor.SetFocalWindow(zoom, 32);
  } else {
    // At the zoom of the view's part above the thumbnail strip, made for
    // that part and run on under the strip, as the view keeps its window.
    editor.SetAspectRatio(view->GetVisibleAspectRatio());
    editor.SetFocalWindow(zoom / (1.0 - view->GetWindowInset()), 32);
    view->RunWindowUnderStrip(*candidate);
  }
  view->BindShotCamera(candidate);
  Vec point;
  // Aiming works on the view's camera, so it has to follow the bind. If the tool has no snapped
  // point, the selection is centred instead, even when an anchor steered the choice of photo.
  if (keepAnchor && SnapOrbitSnappedPoint(point))
    SnapOrbitAimAndPoint(view, point);
  else
    CenterOnSelection(*candidate);
  view->Refresh();
}

void CfcSnapOrbitTool::StepFromActiveView(bool forward) {
  Cfc3DView* view = GetActive3DView();
  if (!view || !view->IsOnShot()) return;
  stepForward = forward;
  // StepToNextShot reads only the view from its event, so the zeros for the rest have no effect.
  CdnToolEvent event(view, 0, 0, 0);
  StepToNextShot(event);
}

void CfcSnapOrbitTool::StepNext() { StepFromActiveView(true); }
void CfcSnapOrbitTool::StepPrevious() { StepFromActiveView(false); }

void CfcSnapOrbitTool::StepToShotInDirection(CdnToolEvent& event, int direction, bool keepPointer) {
  Cfc3DView* view = SnapOrbitShotView(event);
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!view || !db) return;
  SnapOrbitSteppingGuard guard(stepping);
  CsgCamera& camera = *view->GetCamera();
  const Vec pos = camera.PointToWorld({0, 0, 0});
  Vec f = camera.GetTargetPoint() - pos;
  f = f * (1.0 / f.Length());
  Vec side = f.Cross(camera.DirectionToWorld({0, 1, 0}));
  side = side * (1.0 / side.Length());
  // The cross product of the line of sight and the up axis points right, so 0 is right, 1 left, 2
  // forwards and any other value backwards.
  const Vec search = direction == 0 ? side : direction == 1 ? -side : direction == 2 ? f : -f;
  std::vector<CsgCamera*> candidates;
  int index = -1;
  CollectCalibratedShotCameras(*db, candidates, camera, index);
  CsgCamera* winner = nullptr;
  double best = 99999999.0;
  for (CsgCamera* c : candidates) {
    // Cameras turned more than 90 degrees away from the present line of sight are left out, so a
    // step does not flip to the opposite side of the subject.
    if (c->DirectionToWorld({0, 0, -1}).Dot(f) < 0) continue;
    // Only the distance along the search direction counts. Of cameras 2 and 5 units to the right
    // the first wins, however far each is off that line; those level with or behind the present
    // position score zero or less and drop out. On a tie the first found stays.
    const double j = (c->PointToWorld({0, 0, 0}) - pos).Dot(search);
    if (j > 0 && j < best) {
      best = j;
      winner = c;
    }
  }
  if (!winner) return;
  SnapOrbitEndFlight(view);
  double l, r, b, t, n, fa;
  camera.GetProjectionWindow(l, r, b, t, n, fa);
  // The winner takes the old camera's window, and with it the zoom, before it is centred; in the
  // other order the copy would overwrite the centring.
  winner->SetProjectionWindow(l, r, b, t, n, fa);
  CenterOnSelection(*winner);
  view->BindShotCamera(winner);
  Vec point;
  if (keepPointer && SnapOrbitSnappedPoint(point)) SnapOrbitAimAndPoint(view, point);
  view->AlignToShot(true);
  view->Refresh();
}

// Returns true when the selection gave something to centre on, even if the window was not moved.
// The first selected entity alone decides how the position is found; an empty selection, a camera
// or an entity without a transform gives false.
bool CfcSnapOrbitTool::CenterOnSelection(CsgCamera& camera) {
  CfcScene* scene = NavigationScene();
  CdnDatabase* db = scene ? scene->GetDatabase() : nullptr;
  if (!db) return false;
  auto selection = db->GetSelection(kSnapOrbitEntitySelection);
  selection.First();
  if (selection.IsDone()) return false;
  CdnEntity* first = db->GetEntity(selection.Current());
  if (!first || dynamic_cast<CsgCamera*>(first)) return false;
  auto* node = dynamic_cast<CsgTransformed*>(first);
  if (!node) return false;
  CdnShot* shot = db->GetShot(camera.GetShotId());
  const bool ordinary = shot && shot->GetKind() == ShotPlane;
  Cfc3DView* active = GetActive3DView();
  bool result = false;
  Vec g;
  bool inFront = false;
  if (auto* locator = dynamic_cast<CsgLocator*>(node)) {
    Vec local;
    if (locator->GetLocalPoint(local)) {
      inFront = SnapOrbitImagePlanePoint(camera, locator->PointToWorld(local), g);
      result = true;
    }
    // For a shot that is not a plane one the active view is turned towards the point, and the
    // window of `camera` is left alone. The result is true even when no locator point was found.
    if (!ordinary) {
      Vec seen;
      if (active && scene->GetLocatorPoint(&camera, locator, seen)) active->LookAtPoint(seen.x, seen.y, seen.z);
      return true;
    }
  } else if (camera.IsCalibrated()) {
    // Any other transformed entity is centred by the middle of the selection box, and only with a
    // calibrated camera; otherwise the result stays false.
    CdnBox3D box;
    scene->GetSelectionBox(box);
    inFront = SnapOrbitImagePlanePoint(camera, box.GetCentre(), g);
    if (!ordinary) {
      if (active) active->LookAtPoint(box.centre[0], box.centre[1], box.centre[2]);
      return true;
    }
    result = true;
  }
  if (result && inFront) {
    double l, r, b, t;
    camera.GetImageWindow(l, r, b, t);
    // A point whose image falls on or outside the photo's edge leaves the window where it is: x =
    // 30 on a photo from -18 to 18 moves nothing. Unlike SnapOrbitAim, this centring does not hold
    // the window within the photo.
    if (g.x > std::min(l, r) && g.x < std::max(l, r) && g.y > std::min(b, t) && g.y < std::max(b, t))
      CsgShotCamEditor(&camera).CentreOn({g.x, g.y});
  }
  return result;
}

}  // namespace tools
}  // namespace zp
