// CsgFreeCamEditor: moves and turns a camera the way the navigation tools
// need (orbit, pan, dolly, roll, trackball, look at, aim, frame a box, field
// of view and aspect). Created on the stack for one operation or one drag:
// SaveState at the press, then Orbit or Dolly with amounts measured from the
// press (recomputed from the saved state), or Trackball and Roll (composed
// with the current rotation).
#pragma once

#include "scenegraph/cameras/CsgCamera.h"

#include <memory>

namespace zp {
inline namespace database {
class CdnCamera;
}  // namespace database
inline namespace geometry {
struct CdnQuaternion;
}  // namespace geometry
inline namespace scenegraph {

class CsgFreeCamEditor {
public:
  using Vec = CdnVect3<double>;

  // The camera is not owned and must outlive the editor.
  explicit CsgFreeCamEditor(CsgCamera* camera);
  virtual ~CsgFreeCamEditor();

  void SaveState();
  // Other names of SaveState: the copy kept of the camera at the press.
  void SaveCamera() { SaveState(); }
  void BeginEdit() { SaveState(); }
  void SetPivot(const Vec& worldPoint) { pivot = camera->PointFromWorld(worldPoint); }
  const Vec& GetPivot() const { return pivot; }
  const CsgCamera& GetSavedCamera() const { return *saved; }

  // Vertical angle in degrees; the camera stores the horizontal one.
  void SetFieldOfView(double degrees);
  void SetAspectRatio(double aspect);
  void Pan(double dx, double dy);
  void Roll(double angle);
  void Orbit(double yaw, double pitch);
  void Dolly(double factor);
  void Trackball(const CdnVect2<double>& from, const CdnVect2<double>& to, double radius);
  // up (0, 0, 0) keeps the camera's current up direction.
  void LookAt(const Vec& target, const Vec& up);
  void AimAt(const Vec& target, const Vec& direction, const Vec& up);
  void FitSize(double width, double height);
  void FrameBox(const CdnBox3D& box);
  // Position and orientation of a shot's first frame.
  void SetPose(CdnCamera& shotCamera);
  // filmSize x near / |t - b|, and the symmetric window of a focal length
  // (as the shot camera editor's).
  double GetFocalLength(double filmSize) const;
  void SetFocalWindow(double focal, double filmSize);

private:
  CsgCamera* camera;
  std::unique_ptr<CsgCamera> saved;
  Vec pivot;
};

// XYZ angles of a unit quaternion, preferring the solution of smaller sum of
// absolute angles.
CdnVect3<double> EulerXYZFromQuaternion(const CdnQuaternion& q);

}  // namespace scenegraph
}  // namespace zp
