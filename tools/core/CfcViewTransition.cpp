#include "tools/core/CfcViewTransition.h"

#include "scenegraph/cameras/CsgCamera.h"

#include <algorithm>

CfcViewTransition& CfcViewTransition::Get() {
  static CfcViewTransition transition;
  return transition;
}

void CfcViewTransition::Start(const CsgCamera& from, CsgCamera* target, const CdnVect3<double>& to) {
  m_running = true;
  m_parameter = 0.0;
  m_target = target;
  m_startShotId = from.GetShotId();
  m_from = from.GetTransform().GetTranslation();
  m_to = target ? target->GetTransform().GetTranslation() : to;
}

bool CfcViewTransition::Advance() {
  if (!m_running) return false;
  m_parameter = std::min(1.0, m_parameter + kStep);
  return m_parameter < 1.0;
}

void CfcViewTransition::Apply(CsgCamera& camera) const { Apply(camera, m_parameter); }

void CfcViewTransition::Apply(CsgCamera& camera, double parameter) const {
  const double t = std::clamp(parameter, 0.0, 1.0);
  camera.GetTransform().SetTranslation(
      {m_from.x + (m_to.x - m_from.x) * t, m_from.y + (m_to.y - m_from.y) * t, m_from.z + (m_to.z - m_from.z) * t});
}

void CfcViewTransition::Stop() {
  m_running = false;
  m_parameter = 0.0;
  m_target = nullptr;
  m_startShotId = -1;
}
