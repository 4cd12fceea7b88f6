// CfcViewTransition: the one camera flight of the process: a 3D view's
// camera moving onto a photo (or away from it). Position, rotation,
// projection window and clip distances each follow a two-key curve from the
// start pose (time 0) to the target pose (time 1): positions on the straight
// line, the rotation along the great arc at constant angular speed. The
// view advances it from its timer id 99 every 10 ms by 0.05; the scene
// cross-fades the start and target photos from the parameter. GUI thread
// only.
#pragma once

#include "framework/CdnSpline.h"
#include "geometry/CdnVect.h"
#include "geometry/CdnSplineQuaternionDelta.h"

#include <cstdint>

class CdnView;

namespace zp {
inline namespace scenegraph {
class CsgCamera;
}  // namespace scenegraph
inline namespace toolcore {

class CfcViewTransition {
public:
  static constexpr double kStep = 0.05;

  // The process-wide flight.
  static CfcViewTransition& Get();

  // Writes the camera's pose as the keys at time t (0 start, 1 target).
  void AddCameraKey(double t, const CsgCamera& camera);
  // Starts a flight from the camera's current pose to the target's (target:
  // the shot camera the view binds at the end, or null for a flight to the
  // start pose moved to the position `to`).
  void Start(const CsgCamera& from, CsgCamera* target, const CdnVect3<double>& to);
  // Starts a flight of the view from its camera `from` to the target's pose:
  // parameter 0, running; the target is left as it is (callers set it). The
  // view's timer 99 drives the flight.
  void StartTo(CdnView* view, const CsgCamera& from, const CsgCamera& target);
  CdnView* GetView() const { return m_view; }
  bool IsRunning() const { return m_running; }
  // Moves the parameter on by kStep (a result within 1e-10 of 1 becomes
  // exactly 1) and returns it.
  double Step();
  // Step, answering whether the flight goes on (the parameter is still
  // below 1).
  bool Advance();
  double GetParameter() const { return m_parameter; }
  // Poses the camera at the current parameter / at s: false, nothing
  // changed, for s outside [0, 1] (1e-10 of slack).
  bool Apply(CsgCamera& camera) const;
  bool Apply(CsgCamera& camera, double s) const;
  CsgCamera* GetTarget() const { return m_target; }
  void SetTarget(CsgCamera* target) { m_target = target; }
  // The shot camera whose photo the view showed at the start (faded out).
  CsgCamera* GetContextCamera() const { return m_contextCamera; }
  void SetContextCamera(CsgCamera* camera) { m_contextCamera = camera; }
  std::int32_t GetStartShotId() const { return m_startShotId; }
  // Ends the flight and forgets its cameras.
  void Stop();

private:
  bool m_running = false;
  double m_parameter = 0.0;
  CdnView* m_view = nullptr;
  CsgCamera* m_target = nullptr;
  CsgCamera* m_contextCamera = nullptr;
  std::int32_t m_startShotId = -1;
  CdnSplineLinear<CdnVect3<double>> m_positionCurve;
  CdnSpline<CdnQuaternion, CdnVect3<double>, CdnSplineQuaternionDelta> m_rotationCurve;
  CdnSplineLinear<CdnVect4<double>> m_windowCurve;
  CdnSplineLinear<CdnVect2<double>> m_clipCurve;
};

}  // namespace toolcore
}  // namespace zp
