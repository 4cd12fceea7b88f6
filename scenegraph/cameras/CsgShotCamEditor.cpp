#include "scenegraph/cameras/CsgShotCamEditor.h"

#include "database/elements/CdnCamera.h"
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {
constexpr double kShotDegreesPerRadian = 57.29577951308232;

// The file title of a path: no folder, no extension.
CdnString ShotFileTitle(const CdnString& path) {
  std::u16string s = path.Text();
  const std::size_t slash = s.find_last_of(u"/\\");
  if (slash != std::u16string::npos) s = s.substr(slash + 1);
  const std::size_t dot = s.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) s = s.substr(0, dot);
  return CdnString(s);
}
}  // namespace

double CsgFocalLengthOfWindow(const CsgCamera& camera, double filmSize) {
  double l, r, b, t, n, f;
  camera.GetProjectionWindow(l, r, b, t, n, f);
  return filmSize * n / std::fabs(t - b);
}

void CsgSetFocalWindow(CsgCamera& camera, double focal, double filmSize) {
  double l, r, b, t, n, f;
  camera.GetProjectionWindow(l, r, b, t, n, f);
  const double h = n * filmSize / (2 * focal);
  const double a = camera.GetAspectRatio();
  camera.SetProjectionWindow(-a * h, a * h, -h, h, n, f);
}

CdnShot* GetShotOfCamera(const CsgCamera* camera, CdnDatabase* database) {
  if (!camera || !database || camera->GetShotId() == -1) return nullptr;
  return database->GetShot(camera->GetShotId());
}

double CsgShotCamEditor::GetFocalLength(double filmSize) const { return CsgFocalLengthOfWindow(*camera, filmSize); }

void CsgShotCamEditor::SetFocalWindow(double focal, double filmSize) { CsgSetFocalWindow(*camera, focal, filmSize); }

double CsgShotCamEditor::GetFrameFieldOfView(CdnShot& shot, std::int32_t frame) {
  const double width = shot.GetWidth(), height = shot.GetHeight();
  // An unreadable image reports -1: unknown, like 0.
  if (width <= 0 || height <= 0) return 45;
  double f = 0, p = 1;
  CdnCamera& cam = shot.GetCamera();
  const std::int32_t key = frame < 0 ? kFirstElementId : frame;
  cam.GetFocal(f, key);
  cam.GetPixelAspect(p, key);
  const double e = std::atan(height / (2 * p * f));
  const double aspect = width / height * p;
  const double half = camera->GetImagePlaneDistance() * std::tan(e);
  camera->SetImageWindow(-half * aspect, half * aspect, -half, half);
  return 2 * e * kShotDegreesPerRadian;
}

double CsgShotCamEditor::GetShotFieldOfView(CdnShot& shot) { return GetFrameFieldOfView(shot, -1); }

void CsgShotCamEditor::SetFromFrame(CdnShot& shot, std::int32_t frame, double fieldOfView) {
  CdnCamera& cam = shot.GetCamera();
  Vec centre(0, 0, 0);
  CdnMatrix33 rotation;
  bool valid = false;
  const std::int32_t key = frame < 0 ? kFirstElementId : frame;
  cam.GetCentre(centre, key);
  cam.GetRotation(rotation, key);
  cam.GetValid(valid, key);
  CsgTransformParams& tr = camera->GetTransform();
  tr.SetTranslation(centre);
  tr.SetRotation(CsgCamera::AnglesFromRecordRotation(rotation));
  CsgFreeCamEditor(camera).SetFieldOfView(fieldOfView);
  camera->SetCalibrated(valid);
  CdnCamParam record;
  cam.GetCamParam(record, kFirstElementId);
  camera->SetCamParams(record);
  camera->SetName(ShotFileTitle(shot.GetName()));
}

void CsgShotCamEditor::SetFromShot(CdnShot& shot) { SetFromFrame(shot, -1, GetShotFieldOfView(shot)); }

void CsgShotCamEditor::SetFromShotFrame(CdnShot& shot, std::int32_t frame) {
  SetFromFrame(shot, frame, GetFrameFieldOfView(shot, frame));
}

void CsgShotCamEditor::BindShot(CdnShot& shot) {
  SetFromShot(shot);
  double l, r, b, t;
  camera->GetImageWindow(l, r, b, t);
  camera->BindImage(shot.GetImageFile(), l, r, b, t, shot.GetWidth(), shot.GetHeight(), shot.GetId());
  if (!shot.IsImagePresent()) camera->SetOnShot(false);
}

void CsgShotCamEditor::SetShot(CsgDrawContext* ctx, CdnShot& shot) {
  SetFromShot(shot);
  double l, r, b, t;
  camera->GetImageWindow(l, r, b, t);
  camera->SetImage(shot.GetImageFile(), l, r, b, t, shot.GetWidth(), shot.GetHeight(), shot.GetId(), ctx);
  if (!shot.IsImagePresent()) camera->SetOnShot(false);
}

void CsgShotCamEditor::SetCubicShot(CsgDrawContext* ctx, CdnCubicShot& shot) {
  auto* cubic = dynamic_cast<CsgCubicCamera*>(camera);
  if (!cubic) return;
  cubic->CreateFaceCameras();
  cubic->SetCubicShot(&shot);
  // The camera shows the planar shot that stands for a panorama (its face
  // chain, extracted when missing) under the cubic shot's id; the shot
  // itself when there is none (another kind, or a failed extraction).
  CdnShot* display = shot.GetCubeFaceShot(nullptr);
  CdnShot& shown = display ? *display : shot;
  SetFromShotFrame(shown, kFirstElementId);
  double l, r, b, t;
  camera->GetImageWindow(l, r, b, t);
  camera->SetImage(shown.GetImageFile(), l, r, b, t, shown.GetWidth(), shown.GetHeight(), shot.GetId(), ctx);
  // The face chain is an unnamed working sequence: the user knows the panorama.
  camera->SetName(ShotFileTitle(shot.GetName()));
  for (int i = 0; i < 6 && i < cubic->GetFaceCameraCount(); ++i)
    if (CdnShot* face = shot.GetFace(i); face && cubic->GetFaceCamera(i))
      CsgShotCamEditor(cubic->GetFaceCamera(i)).SetShot(ctx, *face);
}

void CsgShotCamEditor::NearImageWindow(double& il, double& ir, double& ib, double& it) const {
  camera->GetImageWindow(il, ir, ib, it);
  camera->ImageToNearPlane(il, ir, ib, it);
}

void CsgShotCamEditor::SetWindow(double l, double r, double b, double t) {
  double cl, cr, cb, ct, n, f;
  camera->GetProjectionWindow(cl, cr, cb, ct, n, f);
  double il, ir, ib, it;
  NearImageWindow(il, ir, ib, it);
  const double imageAspect = (ir - il) / (it - ib);
  const double a = camera->GetAspectRatio();
  if (a > imageAspect) {
    const double centre = (l + r) / 2, half = a * (t - b) / 2;
    l = centre - half;
    r = centre + half;
  } else {
    const double o = std::max({il - l, r - ir, 0.0});
    l = std::max(il, l - o);
    r = std::min(ir, r + o);
    const double half = (r - l) / (2 * a);
    double lo = ib, hi = it;
    if (it - ib < 2 * half) {
      lo = -half;
      hi = half;
    }
    const double centre = (b + t) / 2;
    b = centre - half;
    t = centre + half;
    if (lo > b) {
      b = lo;
      t = lo + 2 * half;
    }
    if (hi < t) {
      b = hi - 2 * half;
      t = hi;
    }
  }
  camera->SetProjectionWindow(l, r, b, t, n, f);
}

// A new shape of the view keeps what the window shows of the photograph:
// its zoom against the whole photograph fitted to the view (1 while it shows
// the photograph whole, its frame touching two sides of the view) and its
// centre. Re-applying the window as it is would let the view drift: a view
// narrower than the photograph keeps its width and a wider one its height,
// so a photograph fitted to a narrow view shows smaller than the view once
// it widens, and one fitted to a wide view only its middle once it narrows.
void CsgShotCamEditor::SetAspectRatio(double a) {
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  double il, ir, ib, it;
  NearImageWindow(il, ir, ib, it);
  camera->SetAspectRatio(a);
  const double w = r - l, h = t - b, pw = ir - il, ph = it - ib;
  if (!(w > 0 && h > 0 && pw > 0 && ph > 0 && a > 0)) {
    SetWindow(l, r, b, t);
    return;
  }
  const double zoom = std::max(pw / w, ph / h);
  // The whole photograph: its height in a view wider than it, else its width.
  const double half = (a > pw / ph ? ph : pw / a) / zoom / 2;
  const double cx = (l + r) / 2, cy = (b + t) / 2;
  SetWindow(cx - a * half, cx + a * half, cy - half, cy + half);
}

void CsgShotCamEditor::FitImage() {
  double il, ir, ib, it;
  NearImageWindow(il, ir, ib, it);
  SetWindow(il, ir, ib, it);
}

void CsgShotCamEditor::CentreOn(const CdnVect2<double>& p) {
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  camera->NearToImagePlane(l, r, b, t);
  const double hw = (r - l) / 2, hh = (t - b) / 2;
  l = p.x - hw;
  r = p.x + hw;
  b = p.y - hh;
  t = p.y + hh;
  camera->ImageToNearPlane(l, r, b, t);
  camera->SetProjectionWindow(l, r, b, t, n, f);
}

void CsgShotCamEditor::ZoomAbout(const Vec& worldPoint, double factor) {
  const Vec q = camera->ProjectOnNearPlane(camera->PointFromWorld(worldPoint));
  double il, ir, ib, it;
  NearImageWindow(il, ir, ib, it);
  const double w = (ir - il) / factor;
  SetWindow(q.x - w, q.x + w, q.y - w, q.y + w);
}

void CsgShotCamEditor::FrameBox(const CdnBox3D& box) {
  const Vec c = box.GetCentre(), s = box.GetSize();
  auto project = [&](const Vec& p) { return camera->ProjectOnNearPlane(camera->PointFromWorld(p)); };
  const Vec pc = project(c);
  double v = 0;
  for (const Vec& p : {project(c + Vec(s.x, 0, 0)), project(c + Vec(0, s.y, 0)), project(c + Vec(0, 0, s.z))}) {
    const Vec d = p - pc;
    v = std::max(v, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
  }
  v = std::max(v, 0.0001);
  SetWindow(pc.x - v, pc.x + v, pc.y - v, pc.y + v);
}

bool CsgShotCamEditor::Zoom(double l, double r, double b, double t, double factor) {
  double cl, cr, cb, ct, n, f;
  camera->GetProjectionWindow(cl, cr, cb, ct, n, f);
  double il, ir, ib, it;
  NearImageWindow(il, ir, ib, it);
  const double w0 = cr - cl, w = r - l;
  if (w > factor * (ir - il) && w > w0) return false;
  const double imageAspect = (ir - il) / (it - ib), a = camera->GetAspectRatio();
  if (!(factor * imageAspect >= a && imageAspect <= factor * a)) return false;
  camera->SetProjectionWindow(l, r, b, t, n, f);
  return true;
}

bool CsgShotCamEditor::ZoomLimited(double l, double r, double b, double t, double outLimit, double inLimit) {
  double cl, cr, cb, ct, n, f;
  camera->GetProjectionWindow(cl, cr, cb, ct, n, f);
  double il, ir, ib, it;
  NearImageWindow(il, ir, ib, it);
  const double w = r - l, w0 = cr - cl, W = ir - il;
  if ((W * outLimit < w && w > w0) || (W > w * inLimit && w < w0)) return false;
  camera->SetProjectionWindow(l, r, b, t, n, f);
  return true;
}

}  // namespace scenegraph
}  // namespace zp
