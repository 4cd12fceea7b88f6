/*
 * Converts between a camera's projection window and a view that does not depend on its shape, and
 * implements the stored camera. ViewOfCamera reduces a window to an angle and two shares;
 * ApplyCameraView turns these back into a window with the receiving camera's near plane and aspect
 * ratio. Translation and rotation are not part of the view, so a full transfer also needs
 * CopyCameraTransform.
 */
#include "database/elements/CdnDocumentCamera.h"

#include "framework/CdnNumbers.h"

#include <cmath>

namespace zp {
inline namespace database {

namespace {

// A document view describes its window on a film 24 units high.
constexpr double kFilmHeight = 24.0;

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

CdnCameraWindow::~CdnCameraWindow() = default;

void CopyCameraTransform(const CdnCameraWindow& from, CdnCameraWindow& to) {
  double x, y, z;
  from.GetTranslation(x, y, z);
  to.SetTranslation(x, y, z);
  // x, y and z are reused here, so the translation must already be stored in the target.
  from.GetRotation(x, y, z);
  to.SetRotation(x, y, z);
}

CdnCameraView ViewOfCamera(const CdnCameraWindow& camera) {
  const CdnProjectionWindow w = camera.GetProjectionWindow();
  const double h = w.top - w.bottom;
  // The width comes from the aspect ratio and not from right - left, so the two must agree for ppx
  // to be a true share of the window.
  const double width = camera.GetAspectRatio() * h;
  return {2.0 * std::atan(width / (2.0 * w.nearPlane)), -w.left / width, w.top / h};
}

void ApplyCameraView(const CdnCameraView& view, CdnCameraWindow& camera) {
  CdnProjectionWindow w = camera.GetProjectionWindow();
  const double n = w.nearPlane;
  const double width = kFilmHeight * camera.GetAspectRatio();
  // The focal length grows with the film height, so the height cancels out of the window. For a
  // 4:3 camera 40 degrees wide, width 32 and focal about 43.96 give left = -0.5 * 32 * 0.1 /
  // 43.96, about -0.0364.
  const double focal = width / (2.0 * std::tan(view.fovx / 2.0));
  w.left = -view.ppx * width * n / focal;
  w.right = n * (width - view.ppx * width) / focal;
  w.bottom = -n * (kFilmHeight - kFilmHeight * view.ppy) / focal;
  w.top = n * kFilmHeight * view.ppy / focal;
  camera.SetProjectionWindow(w);
}

CdnDocumentCamera::CdnDocumentCamera() {
  const double nearPlane = 0.1;
  const double halfWidth = nearPlane * std::tan(20.0 * kCdnRadiansPerDegree);
  // The member initialiser has already set the ratio to 4:3, so a half width of about 0.0364 gives
  // a half height of about 0.0273.
  const double halfHeight = halfWidth / m_aspectRatio;
  m_window = {-halfWidth, halfWidth, -halfHeight, halfHeight, nearPlane, 10000.0};
}

CdnDocumentCamera::CdnDocumentCamera(const CdnCameraWindow& other)
    : m_window(other.GetProjectionWindow()), m_aspectRatio(other.GetAspectRatio()) {
  CopyCameraTransform(other, *this);
}

void CdnDocumentCamera::SetTranslation(double x, double y, double z) { Store(m_translation, x, y, z); }
void CdnDocumentCamera::GetTranslation(double& x, double& y, double& z) const { Load(m_translation, x, y, z); }
void CdnDocumentCamera::SetRotation(double x, double y, double z) { Store(m_rotation, x, y, z); }
void CdnDocumentCamera::GetRotation(double& x, double& y, double& z) const { Load(m_rotation, x, y, z); }

}  // namespace database
}  // namespace zp
