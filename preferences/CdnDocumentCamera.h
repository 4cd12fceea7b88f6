// CdnDocumentCamera: the part of a scene camera node that the document
// preferences keep (projection window, aspect ratio, translation and X, Y, Z
// Euler angles). It stands in for the scene graph's camera node until that
// exists; the document preferences use nothing else of a camera.
#pragma once

struct CdnProjectionWindow {
  double left = 0, right = 0, bottom = 0, top = 0, nearPlane = 0, farPlane = 0;
};

class CdnDocumentCamera {
public:
  // A 4:3 camera looking down -Z from the origin, 40 degrees wide, clipping
  // at 0.1 and 10000.
  CdnDocumentCamera();

  const CdnProjectionWindow& GetProjectionWindow() const { return m_window; }
  void SetProjectionWindow(const CdnProjectionWindow& window) { m_window = window; }
  // Width over height.
  double GetAspectRatio() const { return m_aspectRatio; }
  void SetAspectRatio(double ratio) { m_aspectRatio = ratio; }

  // Transform parameters: translation and rotation angles in radians, the
  // rotation being about X, then Y, then Z.
  void SetTranslation(double x, double y, double z);
  void GetTranslation(double& x, double& y, double& z) const;
  void SetRotation(double x, double y, double z);
  void GetRotation(double& x, double& y, double& z) const;
  // Copies translation and rotation from another camera.
  void CopyTransform(const CdnDocumentCamera& other);

private:
  CdnProjectionWindow m_window;
  double m_aspectRatio = 4.0 / 3.0;
  double m_translation[3] = {0, 0, 0};
  double m_rotation[3] = {0, 0, 0};
};
