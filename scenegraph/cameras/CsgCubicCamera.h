// CsgCubicCamera: the camera of a six-face cubic panorama. Holds one camera
// per face of its cubic shot and draws each face's photo on that camera's
// image plane, turned to its face; its icon is a sphere over a box.
//
// The face cameras are shared between copies and counted: re-creating them
// in one copy leaves the others' cameras alive.
#pragma once

#include "scenegraph/cameras/CsgCamera.h"

#include <memory>
#include <vector>

namespace zp {
inline namespace database {
class CdnCubicShot;
}  // namespace database
inline namespace scenegraph {

class CsgCubicCamera : public CsgCamera {
public:
  CsgCubicCamera() = default;
  CsgCubicCamera(const CsgCubicCamera& other);
  // The camera part, the cubic shot, the face cameras (shared) and the cursor.
  CsgCubicCamera& operator=(const CsgCubicCamera& other);
  ~CsgCubicCamera() override;

  void DrawIcon(CsgDrawContext* ctx, int sizePixels) override;
  // Six new default cameras in face order; this copy's earlier ones are let go.
  void CreateFaceCameras();
  // Nothing without a cubic shot; faces without a camera or an image are skipped.
  void DrawFaces(CsgDrawContext* ctx);
  void SetFirstFaceTransform(const CsgCamera& camera);

  CdnCubicShot* GetCubicShot() const { return cubicShot; }
  void SetCubicShot(CdnCubicShot* shot) { cubicShot = shot; }
  int GetFaceCameraCount() const { return static_cast<int>(faceCameras.size()); }
  CsgCamera* GetFaceCamera(int face) const;
  // Rotation of face i (degrees about an axis through the origin).
  static void GetFaceRotation(int face, double& degrees, double& x, double& y, double& z);

private:
  std::vector<std::shared_ptr<CsgCamera>> faceCameras;
  int cursor = 0;
  CdnCubicShot* cubicShot = nullptr;
};

}  // namespace scenegraph
}  // namespace zp
