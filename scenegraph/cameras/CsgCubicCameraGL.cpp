/*
 * Copies, fills and draws the camera of a cubic panorama with fixed-function OpenGL. DrawFaces
 * pairs each photo of the cubic shot with the face camera of the same index, so CreateFaceCameras
 * and SetCubicShot have to come first for a face to appear. Copies share the face camera objects,
 * so a change made through one copy, such as SetFirstFaceTransform, shows in the others.
 */
#include "database/elements/CdnCubicShot.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCubicCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace zp {
inline namespace scenegraph {

CsgCubicCamera::CsgCubicCamera(const CsgCubicCamera& other) : CsgCamera(other) {
  faceCameras = other.faceCameras;
  cursor = other.cursor;
  cubicShot = other.cubicShot;
}

CsgCubicCamera& CsgCubicCamera::operator=(const CsgCubicCamera& other) {
  if (this == &other) return *this;
  CsgCamera::operator=(other);
  cubicShot = other.cubicShot;
  faceCameras = other.faceCameras;
  cursor = other.cursor;
  return *this;
}

CsgCubicCamera::~CsgCubicCamera() = default;

CsgCamera* CsgCubicCamera::GetFaceCamera(int face) const {
  return face >= 0 && face < GetFaceCameraCount() ? faceCameras[std::size_t(face)].get() : nullptr;
}

void CsgCubicCamera::CreateFaceCameras() {
  faceCameras.clear();
  cursor = 0;
  for (int i = 0; i < 6; ++i)
    faceCameras.push_back(std::make_shared<CsgCamera>());
}

// A camera looks along -z, so faces 0 to 3 end up facing -z, +x, +z and -x, and faces 4 and 5
// facing +y and -y. For face 1, 270 degrees about y carries (0, 0, -1) to (1, 0, 0). An index
// outside 0 to 5 gets the entry of face 0, which is no turn.
void CsgCubicCamera::GetFaceRotation(int face, double& degrees, double& x, double& y, double& z) {
  static const double kRotations[6][4] = {{0, 0, 1, 0},  {270, 0, 1, 0}, {180, 0, 1, 0},
                                          {90, 0, 1, 0}, {90, 1, 0, 0},  {270, 1, 0, 0}};
  const double* r = kRotations[face >= 0 && face < 6 ? face : 0];
  degrees = r[0], x = r[1], y = r[2], z = r[3];
}

void CsgCubicCamera::DrawFaces(CsgDrawContext* ctx) {
  if (!cubicShot) return;
  // The face cameras draw the photos, so a reload request is handed to them and then cleared here,
  // to be passed on once.
  if (GetReloadImage()) {
    for (auto& face : faceCameras)
      face->SetReloadImage(true);
    SetReloadImage(false);
  }
  for (int i = 0; i < 6 && i < GetFaceCameraCount(); ++i) {
    CdnShot* shot = cubicShot->GetFace(i);
    CdnImage* image = shot ? shot->GetImage(-1) : nullptr;
    if (!image) continue;
    double degrees, x, y, z;
    GetFaceRotation(i, degrees, x, y, z);
    // Each face is turned from the same starting matrix; without the push and pop the rotations
    // would add up from face to face.
    glPushMatrix();
    if (degrees != 0) glRotated(degrees, x, y, z);
    faceCameras[std::size_t(i)]->DrawImagePlane(ctx, image);
    glPopMatrix();
  }
}

void CsgCubicCamera::SetFirstFaceTransform(const CsgCamera& camera) {
  cursor = 0;
  if (!faceCameras.empty()) faceCameras.front()->GetTransform() = camera.GetTransform();
}

void CsgCubicCamera::DrawIcon(CsgDrawContext* ctx, int sizePixels) {
  const double s = 0.6 * ctx->PixelSizeToWorld(PointToWorld({0, 0, 0}), sizePixels);
  glBegin(GL_POINTS);
  glVertex3d(0, 0, 0);
  glEnd();
  glPushMatrix();
  glScaled(s, s, s);
  glPushMatrix();
  // Raised by its own radius, the sphere touches the camera centre and spans z from 0 to 1.6
  // before scaling.
  glTranslated(0, 0, 0.8);
  GLUquadric* q = gluNewQuadric();
  gluQuadricDrawStyle(q, GLU_SILHOUETTE);
  gluSphere(q, 0.8, 10, 4);
  gluDeleteQuadric(q);
  glPopMatrix();
  glPushMatrix();
  glTranslated(0, 0, -0.15);
  glScaled(0.15, 0.15, 0.15);
  ctx->DrawUnitCube(false);
  glPopMatrix();
  glPopMatrix();
}

}  // namespace scenegraph
}  // namespace zp
