// CsgShotCamEditor: binds a scene camera to a photograph of the project and
// edits its projection window within the photograph's extent on the near
// plane. Created on the stack around a camera; holds nothing but it.
#pragma once

#include "scenegraph/cameras/CsgCamera.h"

#include <cstdint>

namespace zp {
inline namespace database {
class CdnCubicShot;
class CdnDatabase;
class CdnShot;
}  // namespace database
inline namespace scenegraph {

class CsgDrawContext;

class CsgShotCamEditor {
public:
  using Vec = CdnVect3<double>;

  explicit CsgShotCamEditor(CsgCamera* camera) : camera(camera) {}
  virtual ~CsgShotCamEditor() = default;

  // Binding.
  void SetShot(CsgDrawContext* ctx, CdnShot& shot);
  // SetShot without a GL context: the camera is set from the shot and bound
  // to it (its shot id, photograph path and size), with no texture yet.
  void BindShot(CdnShot& shot);
  void SetFromShot(CdnShot& shot);
  void SetFromShotFrame(CdnShot& shot, std::int32_t frame);
  // The edited camera must be a CsgCubicCamera (nothing happens otherwise):
  // new face cameras, each bound to its face shot. The camera itself takes
  // the pose, lens, photograph and size of the shot's display shot (the face
  // chain of a spherical or cylindrical panorama, extracted when missing;
  // the shot itself for other kinds or when extraction fails), the cubic
  // shot's id and the cubic shot's name.
  void SetCubicShot(CsgDrawContext* ctx, CdnCubicShot& shot);
  // Degrees; both also set the camera's image window. 45 for a shot of
  // unknown size (nothing changed then).
  double GetShotFieldOfView(CdnShot& shot);
  double GetFrameFieldOfView(CdnShot& shot, std::int32_t frame);

  // Queries.
  std::int32_t GetShotId() const { return camera->GetShotId(); }
  bool IsOnShot() const { return camera->IsOnShot(); }
  double GetFocalLength(double filmSize) const;

  // Window editing.
  void SetWindow(double l, double r, double b, double t);
  void SetWindowFromRect(double left, double top, double right, double bottom) { SetWindow(left, right, bottom, top); }
  void SetAspectRatio(double a);
  void FitImage();
  void SetFocalWindow(double focal, double filmSize);
  void CentreOn(const CdnVect2<double>& p);
  void ZoomAbout(const Vec& worldPoint, double factor);
  void FrameBox(const CdnBox3D& box);
  // Proposals accepted or refused as a whole; true when set.
  bool Zoom(double l, double r, double b, double t, double factor);
  bool ZoomLimited(double l, double r, double b, double t, double outLimit, double inLimit);

private:
  void SetFromFrame(CdnShot& shot, std::int32_t frame, double fieldOfView);
  void NearImageWindow(double& il, double& ir, double& ib, double& it) const;

  CsgCamera* camera;
};

// The shot the camera looks through; null for a free camera.
CdnShot* GetShotOfCamera(const CsgCamera* camera, CdnDatabase* database);

// The focal length of a camera's window for a film size, and the window of
// a focal length (free and shot cameras alike).
double CsgFocalLengthOfWindow(const CsgCamera& camera, double filmSize);
void CsgSetFocalWindow(CsgCamera& camera, double focal, double filmSize);

}  // namespace scenegraph
}  // namespace zp
