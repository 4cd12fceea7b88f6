/*
 * Holds a view's translation and rotation as plain triples next to a viewing window that the
 * constructor works out once.
 */
#include "preferences/CdnDocumentCamera.h"

#include <cmath>

CdnDocumentCamera::CdnDocumentCamera() {
  const double nearPlane = 0.1;
  // The factor turns degrees into radians. Half the horizontal view is 20 degrees, so the half
  // width is 0.1 * 0.364 = 0.0364.
  const double halfWidth = nearPlane * std::tan(20.0 * 0.017453292519943295);
  const double halfHeight = halfWidth / m_aspectRatio;
  m_window = {-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, 10000.0};
}

namespace {
void Store(double* to, double x, double y, double z) {
  to[0] = x;
  to[1] = y;
  to[2] = z;
}
void Load(const double* from, double& x, double& y, double& z) {
  x = from[0];
  y = from[1];
  z = from[2];
}
}  // namespace

void CdnDocumentCamera::SetTranslation(double x, double y, double z) { Store(m_translation, x, y, z); }
void CdnDocumentCamera::GetTranslation(double& x, double& y, double& z) const { Load(m_translation, x, y, z); }
void CdnDocumentCamera::SetRotation(double x, double y, double z) { Store(m_rotation, x, y, z); }
void CdnDocumentCamera::GetRotation(double& x, double& y, double& z) const { Load(m_rotation, x, y, z); }

// Copies the position and rotation only; this camera keeps its own window and aspect ratio.
void CdnDocumentCamera::CopyTransform(const CdnDocumentCamera& other) {
  for (int i = 0; i < 3; ++i) {
    m_translation[i] = other.m_translation[i];
    m_rotation[i] = other.m_rotation[i];
  }
}
