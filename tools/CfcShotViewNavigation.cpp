/*
 * Moves a 3D view from one photo's camera to another, and flies or steps a free camera through the
 * scene. The helpers at the top collect candidate cameras from the scene's database and test
 * whether a photo shows a point; the moves then choose a target, fit its projection window and
 * bind it to the view. Flights bind nothing here: they pass the current camera and an end camera
 * to the shared CfcViewTransition, which the view's timer drives. The free moves share their pivot
 * with the camera tools through CfcCameraTool::s_pivot.
 */
#include "tools/CfcShotViewNavigation.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcScene.h"
#include "geometry/CdnQuaternion.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcCameraNavigation.h"
#include "tools/CfcTool.h"
#include "toolcore/CfcCameraTool.h"
#include "toolcore/CfcShotNavigation.h"
#include "toolcore/CfcViewTransition.h"

#include <Qt>

#include <vector>

namespace zp {
inline namespace tools {

namespace shot_view_navigation_detail {
using Vec = CdnVect3<double>;

CdnDatabase* ShotViewDatabase() {
  CfcScene* scene = NavigationScene();
  return scene ? scene->GetDatabase() : nullptr;
}

// Without a scene or database the list is empty, so callers find no target and need no check of
// their own. The index that the collector reports is not needed here.
std::vector<CsgCamera*> ShotViewCandidates(const CsgCamera& camera) {
  std::vector<CsgCamera*> candidates;
  int index = -1;
  if (CdnDatabase* db = ShotViewDatabase()) CollectCalibratedShotCameras(*db, candidates, camera, index);
  return candidates;
}

bool ShotViewShows(const CsgCamera& camera, const Vec& point, double factor) {
  CdnDatabase* db = ShotViewDatabase();
  return db && IsPointVisibleInShot(camera, db->GetShot(camera.GetShotId()), point, factor);
}

// The selected editing tool's selection anchor when the camera's photo shows
// it with a tenth of margin.
bool ShotViewAnchorIn(const CsgCamera& camera, Vec& anchor) {
  CfcTool* tool = NavigationSelectedTool();
  return tool && tool->GetSelectionAnchor(anchor) && ShotViewShows(camera, anchor, 1.1);
}

// A viewport of zero height gives 1.0 instead of a division by zero.
double ShotViewAspect(const Cfc3DView* view) {
  const int w = view->GetViewportWidth(), h = view->GetViewportHeight();
  return h > 0 ? double(w) / h : 1.0;
}
}  // namespace shot_view_navigation_detail

using namespace shot_view_navigation_detail;

void StartFlightTo(const CsgCamera& target) {
  Cfc3DView* view = GetActive3DView();
  if (!view || !view->GetCamera()) return;
  CfcViewTransition::Get().StartTo(view, *view->GetCamera(), target);
  view->StartTimer(99, 10);
}

// The flight's old target is cleared before the view is checked, so it is gone even when false is
// returned for want of a view.
bool StartBirdsEyeView() {
  CfcScene* scene = NavigationScene();
  if (!scene || scene->IsStitchDisplayMode()) return false;
  CfcViewTransition& flight = CfcViewTransition::Get();
  flight.SetTarget(nullptr);
  Cfc3DView* view = GetActive3DView();
  if (!view || !view->GetCamera()) return false;
  // All posing is done on a copy; the view's own camera stays where it is as the start of the
  // flight.
  CsgCamera copy(*view->GetCamera());
  if (copy.GetFieldOfView() < 30) copy.SetFieldOfView(45);
  CdnBox3D box;
  scene->GetSceneBox(box, true, true);
  // The mean edge of the scene box sets the offset: edges of 10, 20 and 30 give 20, so the copy
  // moves 60 backwards and 30 up along its own axes before the box is framed.
  const double size = (box.size[0] + box.size[1] + box.size[2]) / 3;
  copy.GetTransform().Translate(copy.DirectionToWorld({0, 0, -1}) * (-3 * size) +
                                copy.DirectionToWorld({0, 1, 0}) * (1.5 * size));
  CsgFreeCamEditor editor(&copy);
  editor.FrameBox(box);
  editor.SetAspectRatio(ShotViewAspect(view));
  CsgDrawContext* ctx = view->GetDrawContext();
  flight.SetContextCamera(ctx && ctx->GetDrawBackgroundImage() ? view->GetShotCamera() : nullptr);
  StartFlightTo(copy);
  return true;
}

void SnapToNearestShot(CdnToolEvent& event) {
  Cfc3DView* view = GetActive3DView();
  CsgCamera* camera = view ? view->GetCamera() : nullptr;
  if (!camera || !camera->IsCalibrated()) return;
  std::vector<CsgCamera*> candidates = ShotViewCandidates(*camera);
  // The pivot needs no margin here (factor 1.0), unlike the selection anchor, which is tested with
  // 1.1.
  std::erase_if(candidates, [](const CsgCamera* c) { return !ShotViewShows(*c, CfcCameraTool::s_pivot, 1.0); });
  CsgCamera* winner = FindNearestShotCamera(*camera, candidates);
  if (!winner) {
    view->EnterShot();
  } else {
    PrepareShotViewForTarget(event, *winner);
    double l, r, b, t, n, f;
    // The prepared window is read before the bind and set again on the camera the view has
    // afterwards, so the bind cannot lose it.
    winner->GetProjectionWindow(l, r, b, t, n, f);
    view->BindShotCamera(winner);
    view->GetCamera()->SetProjectionWindow(l, r, b, t, n, f);
    view->SetOnShot(true);
  }
  view->Refresh();
}

void PrepareShotViewForTarget(CdnToolEvent& event, CsgCamera& target) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetCamera()) return;
  // Made for the view's part above its thumbnail strip, at the zoom it
  // shows there.
  const double zoom = CsgShotCamEditor(view->GetCamera()).GetFocalLength(32) / (1.0 - view->GetWindowInset());
  CsgShotCamEditor editor(&target);
  editor.SetAspectRatio(view->GetVisibleAspectRatio());
  Vec anchor;
  if (ShotViewAnchorIn(target, anchor)) {
    editor.SetFocalWindow(zoom, 32);
    const Vec local = target.PointFromWorld(anchor);
    // Cameras look along -z, so only a negative z lies in front. Scaling by k puts the point on
    // the image plane: (2, 1, -10) with a plane distance of 5 gives k = 0.5 and the centre (1,
    // 0.5).
    if (local.z < 0) {
      const double k = target.GetImagePlaneDistance() / -local.z;
      editor.CentreOn({local.x * k, local.y * k});
    }
  } else {
    editor.FitImage();
  }
  view->RunWindowUnderStrip(target);
}

void EnterShotView(CdnToolEvent& event, CsgCamera& target, bool copyWindow) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetCamera()) return;
  if (copyWindow) {
    // Must come before the bind, while the view still has the camera it is leaving.
    double l, r, b, t, n, f;
    view->GetCamera()->GetProjectionWindow(l, r, b, t, n, f);
    target.SetProjectionWindow(l, r, b, t, n, f);
  }
  Vec anchor;
  const bool aim = ShotViewAnchorIn(target, anchor);
  view->BindShotCamera(&target);
  view->SetOnShot(true);
  if (aim) {
    LookAtPointInView(view, anchor);
    view->Refresh();
  } else {
    view->ResetShotZoom();
  }
}

void NavigateWithArrowKey(CdnToolEvent& event) {
  auto* view = dynamic_cast<Cfc3DView*>(event.view);
  if (!view || !view->GetCamera()) return;
  const bool up = event.IsKey(Qt::Key_Up), down = event.IsKey(Qt::Key_Down);
  const bool left = event.IsKey(Qt::Key_Left), right = event.IsKey(Qt::Key_Right);
  if (!up && !down && !left && !right) return;
  if (view->IsOnShot()) {
    const CsgCamera copy(*view->GetCamera());
    if (!copy.IsCalibrated()) return;
    const int direction = right ? kNeighbourRight : left ? kNeighbourLeft : up ? kNeighbourForward : kNeighbourBackward;
    if (CsgCamera* found = FindNeighbourShot(copy, direction, ShotViewCandidates(copy))) {
      view->BindShotCamera(found);
      view->Refresh();
    }
    return;
  }
  if (event.flags & (kToolCtrl | kToolShift)) return;
  CsgDrawContext* ctx = view->GetDrawContext();
  CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  if (!camera) return;
  if (up || down) {
    CdnBox3D box;
    if (CfcScene* scene = NavigationScene(); scene && scene->GetSelectionBox(box) && box.size[0] > 0)
      CfcCameraTool::s_pivot = box.GetCentre();
    // Each press covers a fiftieth of the distance to the pivot, so steps shrink on approach: 100
    // units away moves 2, 10 units away moves 0.2. Up goes along the camera's -z, its viewing
    // direction.
    const double d = (camera->PointToWorld({0, 0, 0}) - CfcCameraTool::s_pivot).Length();
    camera->GetTransform().Translate(camera->DirectionToWorld({0, 0, up ? -d / 50 : d / 50}));
  } else {
    CsgTransformParams& transform = camera->GetTransform();
    transform.SetRotationPivotKeepingPosition({0, 0, 0});
    // The angle is in radians, about 2.9 degrees per key press, around the camera's own up axis
    // taken to world space.
    const CdnQuaternion turn = QuaternionFromAxisAngle(camera->DirectionToWorld({0, 1, 0}), left ? 0.05 : -0.05);
    transform.SetRotationContinuous(EulerXYZFromQuaternion(turn));
  }
  view->Refresh();
}

}  // namespace tools
}  // namespace zp
