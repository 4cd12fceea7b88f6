/*
 * Turns a panorama into six square-on views by permuting and negating the columns of its rotation.
 * BuildFaces creates the face shots and has to succeed before UpdateFaceCameras can re-aim them;
 * both take the orientation of a face from FaceRotation.
 */
#include "database/elements/CdnCubicShot.h"

#include "imaging/sequences/CdnImageSequence.h"

namespace zp {
inline namespace database {

CdnCubicShot::~CdnCubicShot() = default;

CdnMatrix33 CdnCubicShot::FaceRotation(const CdnMatrix33& r, int face) {
  const CdnVect3<double> c0(r.m00, r.m10, r.m20), c1(r.m01, r.m11, r.m21), c2(r.m02, r.m12, r.m22);
  // The face's rotation is the transpose of the matrix with these rows,
  // that is the matrix with them as columns.
  CdnVect3<double> a, b, c;
  // With the identity as input, face 1 gets the columns (0, 0, -1), (0, 1, 0) and (1, 0, 0): the
  // old first column becomes the third, a quarter turn about the second.
  switch (face) {
    case 1: a = -c2, b = c1, c = c0; break;
    case 2: a = -c0, b = c1, c = -c2; break;
    case 3: a = c2, b = c1, c = -c0; break;
    case 4: a = c0, b = c2, c = -c1; break;
    case 5: a = c0, b = -c2, c = c1; break;
    default: a = c0, b = c1, c = c2; break;
  }
  return {a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z};
}

bool CdnCubicShot::BuildFaces() {
  CdnCamParam own;
  GetCamera().GetCamParam(own, kFirstElementId);
  CdnShot* chain = GetCubeFaceShot(nullptr);
  // Checked before a face is made, so a failure leaves the earlier faces in place.
  if (!chain || chain == this || !chain->GetImageSequence()) return false;
  const std::int32_t w = chain->GetWidth(), h = chain->GetHeight();
  for (int i = 0; i < 6; ++i) {
    CdnCamParam p = own;
    p.rotation = FaceRotation(own.rotation, i);
    // Half the height as focal length gives a 90 degree vertical view: for h = 1024, 2 * atan(512
    // / 512) = 90.
    p.focal = h * 0.5;
    p.principalX = w * 0.5;
    p.principalY = h * 0.5;
    p.width = w;
    p.height = h;
    auto* face = new CdnShot();
    face->SetImageSize(w, h);
    face->SetInterlaceMode(GetInterlaceMode());
    face->SetChannelCode(GetChannelCode());
    // Frame i of the chain's sequence is the picture of face i, so its order must match
    // FaceRotation.
    face->SetImageFile(chain->GetImageSequence()->GetFrameFileName(i), ShotPlain);
    face->InitCameras(kCameraTypeRectilinearP3Inverse);
    face->GetCamera().SetCamParam(p, kFirstElementId);
    CdnString name;
    name.Format(u"Cubic_%d", i);
    face->SetName(name);
    faces[i] = face;
  }
  return true;
}

bool CdnCubicShot::UpdateFaceCameras() {
  const CdnMatrix33 rotation = GetCamera().GetRotation();
  const CdnVect3<double> centre = GetCamera().GetCentre();
  for (int i = 0; i < 6; ++i) {
    if (!faces[i]) return false;
    CdnCamera& c = faces[i]->GetCamera();
    CdnCamParam p;
    // Reading the parameters first keeps the focal length, principal point and size set by
    // BuildFaces.
    c.GetCamParam(p, kFirstElementId);
    p.rotation = FaceRotation(rotation, i);
    p.position = centre;
    c.SetCamParam(p, kFirstElementId);
    c.SetValid(true, kFirstElementId);
  }
  return true;
}

}  // namespace database
}  // namespace zp
