// CfcViewTransition: the one camera flight of the process: a 3D view's
// camera moving onto a photo (or away from it). The view advances it from
// its timer id 99 every 10 ms by 0.05 until the parameter reaches 1; the
// scene cross-fades the start and target photos from the parameter. GUI
// thread only.
#pragma once

#include "geometry/CdnVect.h"

#include <cstdint>

class CsgCamera;

class CfcViewTransition {
public:
  static constexpr double kStep = 0.05;

  // The process-wide flight.
  static CfcViewTransition& Get();

  // Starts a flight from the camera's current position to the target's
  // (target: the shot camera the view binds at the end, or null for a flight
  // to a free position given by `to`).
  void Start(const CsgCamera& from, CsgCamera* target, const CdnVect3<double>& to);
  bool IsRunning() const { return m_running; }
  // Moves the parameter on by kStep (at most to 1) and answers whether the
  // flight goes on (the parameter is still below 1).
  bool Advance();
  double GetParameter() const { return m_parameter; }
  // Puts the camera at the position of the parameter (straight line from
  // the start to the end position).
  void Apply(CsgCamera& camera) const;
  void Apply(CsgCamera& camera, double parameter) const;
  CsgCamera* GetTarget() const { return m_target; }
  std::int32_t GetStartShotId() const { return m_startShotId; }
  // Ends the flight and forgets its cameras.
  void Stop();

private:
  bool m_running = false;
  double m_parameter = 0.0;
  CsgCamera* m_target = nullptr;
  std::int32_t m_startShotId = -1;
  CdnVect3<double> m_from{0, 0, 0};
  CdnVect3<double> m_to{0, 0, 0};
};
