// CdnCubicShot: a panoramic shot shown as six face shots (front, right,
// back, left, up, down) built from its cube faces. The faces are not owned:
// the creator adds them to the database.
#pragma once

#include "database/elements/CdnShot.h"

#include <array>

namespace zp {
inline namespace database {

class CdnCubicShot : public CdnShot {
public:
  ~CdnCubicShot() override;

  // Face by index; an index outside 0-5 gives face 0.
  CdnShot* GetFace(int index) const { return faces[index >= 0 && index < 6 ? index : 0]; }
  // Makes the six face shots from the face chain; false when there is none.
  // Earlier faces are not deleted (they belong to the database).
  bool BuildFaces();
  // Re-aims the faces at this shot's current first-frame rotation and centre;
  // false at the first missing face.
  bool UpdateFaceCameras();

  // The rotation of face i for a panorama rotation.
  static CdnMatrix33 FaceRotation(const CdnMatrix33& rotation, int face);

private:
  std::array<CdnShot*, 6> faces{};
};

}  // namespace database
}  // namespace zp
