/*
 * Flies a camera between two poses by keying each pose on four curves, at time 0 for the start and
 * 1 for the end, and sampling them at one shared parameter. Start or StartTo writes the keys and
 * resets the parameter, Step or Advance moves it on, and Apply poses a camera from it.
 */
#include "toolcore/CfcViewTransition.h"

#include "geometry/CdnQuaternion.h"
#include "geometry/camera/RotationParams.h"
#include "scenegraph/cameras/CsgCamera.h"

namespace zp {
inline namespace toolcore {

CfcViewTransition& CfcViewTransition::Get() {
  static CfcViewTransition transition;
  return transition;
}

void CfcViewTransition::AddCameraKey(double t, const CsgCamera& camera) {
  const CdnVect3<double>& angles = camera.GetTransform().GetRotation();
  double r[9];
  RotationFromEulerXYZ(r, &angles.x, &angles.y, &angles.z);
  const CdnQuaternion q = CdnQuaternion::FromMatrix(CdnMatrix33::FromArray(r));
  m_rotationCurve.SetKey(t, q);
  // The eye is taken as the camera's origin in world space, because a rotation pivot can move that
  // origin away from the transform's translation.
  m_positionCurve.SetKey(t, camera.PointToWorld({0, 0, 0}));
  double l, rt, b, tp, n, f;
  camera.GetProjectionWindow(l, rt, b, tp, n, f);
  m_windowCurve.SetKey(t, CdnVect4<double>{l, rt, b, tp});
  m_clipCurve.SetKey(t, CdnVect2<double>{n, f});
}

void CfcViewTransition::Start(const CsgCamera& from, CsgCamera* target, const CdnVect3<double>& to) {
  m_target = target;
  m_startShotId = from.GetShotId();
  AddCameraKey(0.0, from);
  if (target) {
    AddCameraKey(1.0, *target);
  } else {
    // Without a target camera the end pose is a copy of the start moved to `to`, leaving the
    // caller's camera untouched.
    CsgCamera end(from);
    end.GetTransform().SetTranslation(to);
    AddCameraKey(1.0, end);
  }
  m_parameter = 0.0;
  m_running = true;
}

void CfcViewTransition::StartTo(CdnView* view, const CsgCamera& from, const CsgCamera& target) {
  m_view = view;
  m_startShotId = from.GetShotId();
  AddCameraKey(0.0, from);
  AddCameraKey(1.0, target);
  m_parameter = 0.0;
  m_running = true;
}

double CfcViewTransition::Step() {
  m_parameter += kStep;
  // Adding 0.05 twenty times can miss 1 by a rounding error; a sum just below 1 would make Advance
  // ask for another step, to about 1.05, which Apply refuses.
  if (m_parameter > 0.9999999999 && m_parameter < 1.0000000001) m_parameter = 1.0;
  return m_parameter;
}

bool CfcViewTransition::Advance() {
  if (!m_running) return false;
  return Step() < 1.0;
}

bool CfcViewTransition::Apply(CsgCamera& camera) const { return Apply(camera, m_parameter); }

bool CfcViewTransition::Apply(CsgCamera& camera, double s) const {
  if (s < -1e-10 || s > 1.0000000001) return false;
  const CdnVect3<double> p = m_positionCurve.Evaluate(s);
  double r[9];
  m_rotationCurve.Evaluate(s).GetMatrix().ToArray(r);
  CdnVect3<double> angles;
  EulerXYZFromRotation(r, &angles.x, &angles.y, &angles.z);
  CsgTransformParams& transform = camera.GetTransform();
  transform.Reset();
  transform.SetTranslation(p);
  transform.SetRotationContinuous(angles);
  const CdnVect4<double> w = m_windowCurve.Evaluate(s);
  const CdnVect2<double> c = m_clipCurve.Evaluate(s);
  camera.SetProjectionWindow(w.x, w.y, w.z, w.w, c.x, c.y);
  return true;
}

// The curves keep their keys, so with the parameter back at 0 Apply still gives the last flight's
// start pose.
void CfcViewTransition::Stop() {
  m_running = false;
  m_parameter = 0.0;
  m_view = nullptr;
  m_target = nullptr;
  m_contextCamera = nullptr;
  m_startShotId = -1;
}

}  // namespace toolcore
}  // namespace zp
