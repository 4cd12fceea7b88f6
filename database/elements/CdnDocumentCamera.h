// Cameras as the document preferences see them.
//
// CdnCameraWindow is the part of a scene camera that the document
// preferences read and write: its projection window, aspect ratio and
// transform (translation, rotation). The scene graph's camera node
// implements it; CdnDocumentCamera is the stored copy kept by the document
// preferences, and the default camera built when one is read from a
// document.
#pragma once

namespace zp {
inline namespace database {

struct CdnProjectionWindow {
  double left = 0, right = 0, bottom = 0, top = 0, nearPlane = 0, farPlane = 0;
};

class CdnCameraWindow {
public:
  virtual ~CdnCameraWindow();

  virtual CdnProjectionWindow GetProjectionWindow() const = 0;
  // Stores the six values; a scene camera also derives its horizontal angle
  // of view from them.
  virtual void SetProjectionWindow(const CdnProjectionWindow& window) = 0;
  // Width over height.
  virtual double GetAspectRatio() const = 0;
  // Translation, and rotation angles in radians about X, then Y, then Z.
  virtual void GetTranslation(double& x, double& y, double& z) const = 0;
  virtual void SetTranslation(double x, double y, double z) = 0;
  virtual void GetRotation(double& x, double& y, double& z) const = 0;
  virtual void SetRotation(double x, double y, double z) = 0;
};

// Copies translation and rotation from one camera to another.
void CopyCameraTransform(const CdnCameraWindow& from, CdnCameraWindow& to);

// The view of a camera independent of its shape: horizontal angle of view
// (radians) and the shares of the window width left of the axis and of its
// height above it.
struct CdnCameraView {
  double fovx = 0, ppx = 0, ppy = 0;
};
CdnCameraView ViewOfCamera(const CdnCameraWindow& camera);
// Rebuilds the camera's window from the view on a film 24 units high, with
// the camera's own aspect ratio and clipping planes.
void ApplyCameraView(const CdnCameraView& view, CdnCameraWindow& camera);

class CdnDocumentCamera : public CdnCameraWindow {
public:
  // A 4:3 camera looking down -Z from the origin, 40 degrees wide, clipping
  // at 0.1 and 10000.
  CdnDocumentCamera();
  // A copy of another camera's window, aspect ratio and transform.
  explicit CdnDocumentCamera(const CdnCameraWindow& other);

  CdnProjectionWindow GetProjectionWindow() const override { return m_window; }
  void SetProjectionWindow(const CdnProjectionWindow& window) override { m_window = window; }
  double GetAspectRatio() const override { return m_aspectRatio; }
  void SetAspectRatio(double ratio) { m_aspectRatio = ratio; }
  void GetTranslation(double& x, double& y, double& z) const override;
  void SetTranslation(double x, double y, double z) override;
  void GetRotation(double& x, double& y, double& z) const override;
  void SetRotation(double x, double y, double z) override;

private:
  CdnProjectionWindow m_window;
  double m_aspectRatio = 4.0 / 3.0;
  double m_translation[3] = {0, 0, 0};
  double m_rotation[3] = {0, 0, 0};
};

}  // namespace database
}  // namespace zp
