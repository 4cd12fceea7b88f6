/*
 * Turns navigation gestures into changes of one camera's transform and projection window, written
 * straight into that camera. Orbit and Dolly start from the copy made by SaveState, so repeated
 * calls during a drag replace each other, while Pan, Roll and Trackball build on the current
 * state. The pivot is held in camera space, and angles are in radians except for the field of
 * view. Rotations are worked out as quaternions or axis vectors and end as the XYZ angles given to
 * the transform.
 */
#include "scenegraph/cameras/CsgFreeCamEditor.h"

#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "database/elements/CdnCamera.h"
#include "geometry/CdnQuaternion.h"
#include "geometry/camera/RotationParams.h"
#include "scenegraph/nodes/CsgVectorOps.h"

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace scenegraph {

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kNearPi = 3.141592653489793;
using csg_vec::Cross;
using csg_vec::Dot;
using csg_vec::Length;
using csg_vec::Normalised;
using csg_vec::Vec;

// Column-form rotation of node angles.
CdnMatrix33 ColumnRotation(const Vec& a) {
  const CdnMatrix44 m = CdnMatrix44::Rotation(a);
  CdnMatrix33 r;
  // CdnMatrix44 holds the rotated axes in its rows, so the indices are swapped to get the column
  // form used with quaternions.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r(i, j) = m.m[j][i];
  return r;
}

Vec AxisAngles(const Vec& axis, double angle) { return EulerXYZFromQuaternion(QuaternionFromAxisAngle(axis, angle)); }
}  // namespace

CdnVect3<double> EulerXYZFromQuaternion(const CdnQuaternion& q) {
  const CdnMatrix33 m = q.GetMatrix();
  const double s = std::sqrt(m(1, 0) * m(1, 0) + m(0, 0) * m(0, 0));
  if (s > 1e-10) {
    const double x = std::atan2(m(2, 1), m(2, 2)), y = std::atan2(-m(2, 0), s), z = std::atan2(m(1, 0), m(0, 0));
    const double x2 = x <= kNearPi ? x + kPi : x - kPi;
    const double y2 = y >= -kNearPi ? kPi - y : -kPi - y;
    const double z2 = z <= kNearPi ? z + kPi : z - kPi;
    if (std::fabs(x2) + std::fabs(y2) + std::fabs(z2) < std::fabs(x) + std::fabs(y) + std::fabs(z)) return {x2, y2, z2};
    return {x, y, z};
  }
  // With y at plus or minus 90 degrees, x and z turn about the same axis and only their
  // combination is defined, so z is fixed at 0 and x carries the whole turn.
  return {std::atan2(-m(1, 2), m(1, 1)), std::atan2(-m(2, 0), s), 0.0};
}

// The pivot starts at the camera's target, straight ahead on -z. The saved copy is a default
// camera until SaveState runs, so Orbit and Dolly need that call first.
CsgFreeCamEditor::CsgFreeCamEditor(CsgCamera* camera)
    : camera(camera), saved(std::make_unique<CsgCamera>()), pivot(0, 0, -camera->GetLocalTargetDistance()) {}

CsgFreeCamEditor::~CsgFreeCamEditor() = default;

void CsgFreeCamEditor::SaveState() { *saved = *camera; }

void CsgFreeCamEditor::SetFieldOfView(double degrees) {
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  // Half the window height on the near plane: 90 degrees with near 1 gives h = 1, and aspect 1.5
  // then gives a window from -1.5 to 1.5 across and -1 to 1 upwards. An off-centre window becomes
  // symmetric here.
  const double h = n * std::tan(degrees / 2 * 0.017453292519943295);
  const double a = camera->GetAspectRatio();
  camera->SetProjectionWindow(-a * h, a * h, -h, h, n, f);
}

void CsgFreeCamEditor::SetAspectRatio(double aspect) {
  camera->SetAspectRatio(aspect);
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  // The width follows the height about the window's own centres: a window
  // off centre vertically (run on under the thumbnail strip) stays centred
  // across.
  const double cx = (l + r) / 2, cy = (b + t) / 2;
  // b - cy is minus half the height. With b = -1, t = 3, cx = 0 and aspect 1.5 the half height is
  // 2, so the window runs from -3 to 3 across.
  camera->SetProjectionWindow(cx + aspect * (b - cy), cx + aspect * (t - cy), b, t, n, f);
}

void CsgFreeCamEditor::Pan(double dx, double dy) {
  camera->GetTransform().Translate(camera->DirectionToWorld({dx, dy, 0}));
}

void CsgFreeCamEditor::Roll(double angle) {
  CsgTransformParams& tr = camera->GetTransform();
  // The pivot returns to the camera's own origin first; otherwise the roll would swing the camera
  // about a pivot left by Orbit or Trackball.
  tr.SetRotationPivotKeepingPosition({0, 0, 0});
  tr.SetRotationContinuous(AxisAngles(camera->DirectionToWorld({0, 0, -1}), angle));
}

void CsgFreeCamEditor::Orbit(double yaw, double pitch) {
  CsgTransformParams& tr = camera->GetTransform();
  tr.SetRotationPivotKeepingPosition(pivot);
  const Vec pitchAngles = AxisAngles(saved->DirectionToWorld({1, 0, 0}), pitch);
  static const Vec ups[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const int code = CsgCamera::GetUpAxis();
  // The rotation restarts from the saved one, so yaw and pitch are totals since SaveState. Pitch
  // about the saved right axis comes before yaw about the fixed up axis, which keeps a level
  // horizon level. An up code outside 0 to 5 leaves pitch only.
  tr.SetRotation(saved->GetTransform().GetRotation());
  tr.SetRotationContinuous(pitchAngles);
  if (code >= 0 && code < 6) tr.SetRotationContinuous(AxisAngles(ups[code], yaw));
}

void CsgFreeCamEditor::Dolly(double factor) {
  const double d = saved->GetTargetDistance();
  const double step = d * factor;
  // A positive factor backs away from the target: with d = 10, a factor of 0.5 moves the camera
  // back 5 and sets the distance to 15. Position and distance change together so that the target
  // point stays where it was.
  camera->GetTransform().SetTranslation(saved->GetTransform().GetTranslation() -
                                        saved->DirectionToWorld({0, 0, -1}) * step);
  camera->SetTargetDistance(d + step);
}

void CsgFreeCamEditor::Trackball(const CdnVect2<double>& from, const CdnVect2<double>& to, double radius) {
  if (std::hypot(from.x - to.x, from.y - to.y) < 0.0001) return;
  auto lift = [radius](const CdnVect2<double>& p) {
    const double g = std::hypot(p.x, p.y);
    const double h = radius / 1.4142135623730951;
    // Near the centre the point is lifted onto a sphere, further out onto a hyperbola, so drags
    // beyond the ball still work. The two meet without a jump: for radius 1 and g = 0.707 both
    // give z = 0.707.
    const double z = g < radius * 0.7071067811865476 ? std::sqrt(radius * radius - g * g) : h * h / g;
    return Normalised(Vec(p.x, p.y, z));
  };
  const Vec f = lift(from), t = lift(to);
  const Vec axis = Cross(t, f);
  // The clamp keeps asin within its domain, since a value beyond 1 would give NaN angles.
  const double k = std::clamp(Length(f - t) / (2 * radius), -1.0, 1.0);
  const double angle = 2 * std::asin(k);
  CsgTransformParams& tr = camera->GetTransform();
  tr.SetRotationPivotKeepingPosition(pivot);
  const CdnQuaternion qCam = CdnQuaternion::FromMatrix(ColumnRotation(tr.GetRotation()));
  // The axis is in camera space, so the new turn multiplies on the right of the camera's rotation.
  const CdnQuaternion qNew = qCam * QuaternionFromAxisAngle(axis, angle);
  double m[9];
  qNew.GetMatrix().ToArray(m);
  Vec angles;
  EulerXYZFromRotation(m, &angles.x, &angles.y, &angles.z);
  tr.SetRotation(angles);
}

void CsgFreeCamEditor::LookAt(const Vec& target, const Vec& up) {
  Vec p = camera->PointFromWorld(target);
  // A target exactly at the eye gives no viewing direction and a division by zero below, so the
  // camera is moved off it first.
  if (p.x == 0 && p.y == 0 && p.z == 0) {
    camera->GetTransform().Translate({5, 5, 5});
    p = camera->PointFromWorld(target);
  }
  const Vec v = camera->DirectionToWorld(p);
  const double l = Length(v);
  // The camera looks along -z, so its z axis points from the target back to the eye. The up vector
  // must not be parallel to it, or the cross product yields no x axis.
  const Vec z = -v / l;
  const Vec u = up.x == 0 && up.y == 0 && up.z == 0 ? camera->DirectionToWorld({0, 1, 0}) : up;
  const Vec x = Normalised(Cross(u, z));
  const Vec y = Normalised(Cross(z, x));
  const Vec angles(std::atan2(y.z, z.z), std::atan2(-x.z, std::sqrt(x.x * x.x + x.y * x.y)), std::atan2(x.y, x.x));
  CsgTransformParams& tr = camera->GetTransform();
  tr.SetRotationPivotKeepingPosition({0, 0, 0});
  tr.SetRotation(angles);
  camera->SetTargetDistance(l);
}

void CsgFreeCamEditor::AimAt(const Vec& target, const Vec& direction, const Vec& up) {
  // The work is done on a copy so that the distance g is still measured from the camera's old
  // position. The direction has to be a unit vector for g to hold, and up perpendicular to it, or
  // the second turn tilts the view off the direction.
  CsgTransformParams copy = camera->GetTransform();
  copy.SetRotationPivotKeepingPosition({0, 0, 0});
  const Vec view = CdnMatrix44::Rotation(copy.GetRotation()).TransformDirection(Vec(0, 0, -1));
  copy.SetRotationContinuous(EulerXYZFromQuaternion(QuaternionFromTwoVectors(view, direction)));
  const Vec newUp = Normalised(CdnMatrix44::Rotation(copy.GetRotation()).TransformDirection(Vec(0, 1, 0)));
  copy.SetRotationContinuous(EulerXYZFromQuaternion(QuaternionFromTwoVectors(newUp, up)));
  // The camera keeps its distance to the target it is aimed at.
  const double g = Length(target - camera->PointToWorld({0, 0, 0}));
  copy.SetTranslation(target - direction * g);
  camera->GetTransform() = copy;
  camera->SetTargetDistance(g);
}

void CsgFreeCamEditor::FitSize(double width, double height) {
  double l, r, b, t, n, f;
  camera->GetProjectionWindow(l, r, b, t, n, f);
  // The larger distance wins so that both sizes fit. With near 1 and a window 2 wide and 1 high, a
  // 4 by 4 object needs 2 for its width and 4 for its height, so 4 is used; from a target distance
  // of 10 the camera moves forward 6.
  const double distance = std::max(std::fabs(height / 2 / ((t - b) / 2 / n)), std::fabs(width / 2 / ((r - l) / 2 / n)));
  const double d = camera->GetTargetDistance();
  const double e = d - distance;
  CsgTransformParams& tr = camera->GetTransform();
  const CdnMatrix44 rot = CdnMatrix44::Rotation(tr.GetRotation());
  tr.SetTranslation(tr.GetTranslation() - Vec(rot.m[2][0], rot.m[2][1], rot.m[2][2]) * e);
  camera->SetTargetDistance(d - e);
}

void CsgFreeCamEditor::FrameBox(const CdnBox3D& box) {
  // Aiming comes first because FitSize moves along the viewing axis and counts from the target
  // distance set by LookAt. The factor 1.3 leaves a margin: a longest side of 10 is fitted as 13.
  LookAt(box.GetCentre(), {0, 0, 0});
  const double m = std::max({box.size[0], box.size[1], box.size[2]}) * 1.3;
  FitSize(m, m);
}

void CsgFreeCamEditor::SetPose(CdnCamera& shotCamera) {
  CsgTransformParams& tr = camera->GetTransform();
  tr.SetTranslation(shotCamera.GetCentre());
  tr.SetRotation(CsgCamera::AnglesFromRecordRotation(shotCamera.GetRotation()));
}

double CsgFreeCamEditor::GetFocalLength(double filmSize) const { return CsgFocalLengthOfWindow(*camera, filmSize); }

void CsgFreeCamEditor::SetFocalWindow(double focal, double filmSize) { CsgSetFocalWindow(*camera, focal, filmSize); }

}  // namespace scenegraph
}  // namespace zp
