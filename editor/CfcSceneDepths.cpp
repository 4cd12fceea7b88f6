// CfcScene: the best common point of two photos, the image depths of the
// camera nodes and the clipping planes of the view camera.
#include "editor/CfcScene.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/IfcEditorTools.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "toolcore/CfcCameraTool.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace zp {
// Decides how far from the calibrated cameras their photo planes stand and which near and far
// planes the view uses, based on marker positions in the database and the scene box. UpdateDrawing
// picks the fixed stitch settings or UpdateCameraDepths. The latter refills m_storedDepths when
// m_boundsChanged is set, then fits the planes to the current eye position on each call. The
// common point queries work apart from this, on demand.
inline namespace editor {

// Plane distance for views that are not locked to a shot; the first refresh in UpdateCameraDepths
// replaces this starting value.
double CfcScene::s_defaultImageDepth = 2000.0;

namespace {

// Every locator id with a marker in the shot.
template <class F> void ForEachMarkerOfShot(CdnDatabase* db, std::int32_t shotId, F&& f) {
  CdnMarkerIterator it;
  db->GetMarkerDatabase().IterateDimension4(it, CfcScene::kClientMarkerCategory, CfcScene::kClientMarkerSub, shotId, 0);
  for (; it.IsValid(); it.Next())
    f(it.Key(DimLocator));
}

// The 3D position of a database locator; false when it has none.
bool DepthLocatorPosition(CdnDatabase* db, std::int32_t locatorId, CsgScene::Vec& out) {
  const CdnLocator* locator = db->GetLocator(locatorId);
  if (!locator || !locator->hasPosition) return false;
  out = locator->position;
  return true;
}

// The optical centre of the shot's first camera frame.
bool DepthShotCentre(CdnDatabase* db, std::int32_t shotId, CsgScene::Vec& out) {
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  return shot && shot->GetCamera().GetCentre(out, kFirstElementId);
}

CsgScene::Vec DepthViewDirection(const CsgCamera* camera) { return camera->DirectionToWorld({0, 0, -1}); }

}  // namespace

bool CfcScene::IsViewOnShot(CsgDrawContext** ctxOut) const {
  Cfc3DView* view = GetActive3DView();
  if (!view || !view->IsOnShot() || !view->HasShotCamera() || !view->GetShotCamera()) return false;
  if (ctxOut) *ctxOut = view->GetDrawContext();
  return true;
}

bool CfcScene::IsOrbiting() const {
  IfcEditorTools* tools = m_editorTools;
  return tools && tools->CurrentToolOrbits();
}

bool CfcScene::GetBestCommonPoint(std::int32_t shotA, std::int32_t shotB, Vec& out) const {
  CdnDatabase* db = GetDatabase();
  if (!db || !IsViewOnShot(nullptr) || !FindCameraOfShot(shotA)) return false;
  return CommonPointOfShots(shotA, shotB, out);
}

bool CfcScene::CommonPointOfShots(std::int32_t shotA, std::int32_t shotB, Vec& out) const {
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  std::set<std::int32_t> inA;
  Vec p;
  ForEachMarkerOfShot(db, shotA, [&](std::int32_t locator) {
    if (DepthLocatorPosition(db, locator, p)) inA.insert(locator);
  });
  std::vector<double> coords[3];
  ForEachMarkerOfShot(db, shotB, [&](std::int32_t locator) {
    if (!inA.count(locator) || !DepthLocatorPosition(db, locator, p)) return;
    for (int a = 0; a < 3; ++a)
      coords[a].push_back(p[a]);
  });
  // The three vectors grow together, so the first one tells whether any locator is common. With
  // none, out stays untouched.
  if (coords[0].empty()) return false;
  // Component-wise median; the upper one for an even count.
  for (int a = 0; a < 3; ++a) {
    std::sort(coords[a].begin(), coords[a].end());
    // Sorted values 1, 2, 5, 9 give index 2, so 5. Each axis is sorted on its own, so the result
    // need not coincide with any locator.
    out[a] = coords[a][coords[a].size() / 2];
  }
  return true;
}

bool CfcScene::GetCommonPointDepth(std::int32_t shotId, double& depth) const {
  CsgCamera* camera = FindCameraOfShot(shotId);
  CsgDrawContext* ctx = nullptr;
  if (!camera || !IsViewOnShot(&ctx)) return false;
  Cfc3DView* view = GetActive3DView();
  Vec common, centre;
  if (!GetBestCommonPoint(view->GetShotCamera()->GetShotId(), shotId, common)) return false;
  if (!DepthShotCentre(GetDatabase(), shotId, centre)) return false;
  // Measures along the viewing axis: with the centre at the origin, direction (0, 0, -1) and
  // common point (3, 4, -10) the depth is 10, not the distance of about 11.2. A point behind the
  // camera also gets a positive depth.
  depth = std::fabs(DepthViewDirection(camera).Dot(common - centre));
  return true;
}

// Straight distance from the optical centre to the mean of the shot's 3D marker positions. On
// failure depth still becomes 1.0, which UpdateCameraDepths relies on since it ignores the result.
bool CfcScene::GetShotImageDepth(std::int32_t shotId, double& depth) const {
  CdnDatabase* db = GetDatabase();
  Vec sum(0, 0, 0), p, centre;
  int count = 0;
  if (db)
    ForEachMarkerOfShot(db, shotId, [&](std::int32_t locator) {
      if (!DepthLocatorPosition(db, locator, p)) return;
      sum += p;
      ++count;
    });
  if (count == 0 || !DepthShotCentre(db, shotId, centre)) {
    depth = 1.0;
    return false;
  }
  depth = (sum / static_cast<double>(count) - centre).Length();
  return true;
}

bool CfcScene::GetDefaultImageDepth(double& depth) const {
  CdnDatabase* db = GetDatabase();
  if (!db) return false;
  double sum = 0.0;
  int shots = 0;
  bool any = false;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    ++shots;
    double d = 0.0;
    // d is added only on success, so the 1.0 left by a failed call never enters the sum. Depths 10
    // and 20 plus one shot without positions give 30 / 3 = 10.
    if (GetShotImageDepth(it.Current()->GetId(), d)) {
      sum += d;
      any = true;
    }
  }
  if (shots == 0 || !any) return false;
  // Shots without markers in 3D count as depth 0.
  depth = sum / shots;
  return true;
}

double CfcScene::GetStoredImageDepth(const CsgCamera* camera) const {
  const auto it = m_storedDepths.find(camera ? camera->GetId() : -1);
  return it == m_storedDepths.end() ? (camera ? camera->GetImagePlaneDistance() : 0.0) : it->second;
}

double CfcScene::GetCameraDefaultDepth(const CsgCamera* camera) const {
  const auto it = m_storedDepths.find(camera ? camera->GetId() : -1);
  return camera && it != m_storedDepths.end() ? it->second : 1.0;
}

// With farPlane 100 a depth of 30 stays 30, while 70 and also 0.5 become 50: values of 1 or less
// go to half the far plane, not to a lower limit.
double CfcScene::ClampedImageDepth(double depth, double farPlane) {
  return depth > 1 && depth < farPlane / 2 ? depth : farPlane / 2;
}

void CfcScene::UpdateDrawing(CsgDrawContext* ctx) {
  if (m_stitchDisplayMode)
    UpdateStitchClipping(ctx);
  else
    UpdateCameraDepths(ctx);
}

void CfcScene::UpdateCameraDepths(CsgDrawContext* ctx) {
  std::vector<CsgCamera*> cameras;
  GetCameras(cameras);
  if (m_boundsChanged) {
    double fallback = 1.0;
    GetDefaultImageDepth(fallback);
    for (CsgCamera* camera : cameras) {
      if (!camera->IsCalibrated()) continue;
      double depth = 1.0;
      GetShotImageDepth(camera->GetShotId(), depth);
      m_storedDepths[camera->GetId()] = depth;
      camera->SetImagePlaneDistance(depth);
    }
    // The flag stays set while there are no cameras, so the refresh runs again once some exist.
    if (!cameras.empty()) m_boundsChanged = false;
    s_defaultImageDepth = fallback;
  }

  CsgCamera* view = ctx ? ctx->GetCamera() : nullptr;
  CsgCamera* shot = ctx ? ctx->GetSceneCamera() : nullptr;
  // The free view's context names its own camera as the scene camera.
  if (shot == view) shot = nullptr;
  // A free view also lands here, because its scene camera was just cleared; it gets fixed planes
  // that do not depend on the scene.
  if (!view || !shot || !shot->IsCalibrated()) {
    for (CsgCamera* camera : {view, shot}) {
      if (!camera) continue;
      camera->SetNearFar(0.01, 1000.0);
      camera->SetImagePlaneDistance(100.0);
    }
    return;
  }

  CdnBox3D box;
  GetSceneBox(box, true, true);
  const Vec eye = view->PointToWorld({0, 0, 0});
  // With the eye inside the box, w is at most radius and no part of the box is farther away than w
  // + radius. For w = radius = 10 that gives farPlane 100, nearPlane 0.01 and s 20.
  box.Extend(PointBox(eye));
  const double radius = box.GetSize().Length() / 2;
  // The negated test also stops on NaN. The planes then stay as they were.
  if (!(radius > 0)) return;
  const double w = (eye - box.GetCentre()).Length();
  const double farPlane = 5 * (w + radius);
  const double nearPlane = farPlane / 10000;
  double s = w + radius;
  view->SetNearFar(nearPlane, farPlane);

  const bool throughShot = ctx->GetViewLocked();
  if (throughShot) {
    const bool orbiting = IsOrbiting();
    for (CsgCamera* camera : cameras) {
      if (!camera->IsCalibrated()) continue;
      double depth = s;
      if (orbiting) {
        Vec centre = camera->PointToWorld({0, 0, 0});
        DepthShotCentre(GetDatabase(), camera->GetShotId(), centre);
        depth = std::fabs(DepthViewDirection(camera).Dot(CfcCameraTool::s_pivot - centre));
      }
      depth = ClampedImageDepth(depth, farPlane);
      camera->SetImagePlaneDistance(depth);
      // After the loop s is the depth of the last calibrated camera; outside orbiting all of them
      // get the same value.
      s = depth;
    }
    if (orbiting) {
      m_depthOverride = false;
    } else {
      // s is at most half of farPlane here, so the doubled distance stays within the far plane and
      // puts these photos behind those of the other cameras.
      view->SetImagePlaneDistance(2 * s);
      shot->SetImagePlaneDistance(2 * s);
    }
  } else {
    s = s_defaultImageDepth;
    view->SetImagePlaneDistance(s);
    shot->SetImagePlaneDistance(s);
    for (CsgCamera* camera : cameras)
      if (camera->IsCalibrated()) camera->SetImagePlaneDistance(s);
  }
  if (auto* cubic = dynamic_cast<CsgCubicCamera*>(view))
    for (int face = 0; face < cubic->GetFaceCameraCount(); ++face)
      if (CsgCamera* faceCamera = cubic->GetFaceCamera(face)) {
        faceCamera->SetNearFar(nearPlane, farPlane);
        faceCamera->SetImagePlaneDistance(s);
      }
}

void CfcScene::UpdateStitchClipping(CsgDrawContext* ctx) {
  CsgCamera* shot = ctx ? ctx->GetSceneCamera() : nullptr;
  // Equal cameras mean a free view, as in UpdateCameraDepths; it is left alone here.
  if (!shot || shot == ctx->GetCamera() || !shot->IsCalibrated()) return;
  shot->SetNearFar(0.1, 200.0);
  shot->SetImagePlaneDistance(100.0);
  std::vector<CsgCamera*> cameras;
  GetCameras(cameras);
  for (CsgCamera* camera : cameras)
    camera->SetImagePlaneDistance(100.0);
  if (m_stitchDisplayMode) m_depthOverride = true;
}

}  // namespace editor
}  // namespace zp
