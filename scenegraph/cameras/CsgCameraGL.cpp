// GL side of the camera: matrix loading, pick matrices and texture names.
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace zp {
inline namespace scenegraph {

void CsgCamera::LoadGLMatrices() {
  const std::array<double, 16> p = GetProjectionMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadMatrixd(p.data());
  glMatrixMode(GL_MODELVIEW);
  glLoadMatrixd(GetWorldInverse().Data());
}

namespace {
void LoadPick(const CsgCamera& camera, const int rect[4], const GLint viewport[4]) {
  const std::array<double, 16> p = camera.GetProjectionMatrix();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPickMatrix((rect[0] + rect[2]) / 2, (rect[1] + rect[3]) / 2, rect[2] - rect[0], rect[3] - rect[1],
                const_cast<GLint*>(viewport));
  glMultMatrixd(p.data());
  glMatrixMode(GL_MODELVIEW);
}

// size x size pixels centred on the pixel, left <= right and top <= bottom.
void PixelRect(const CdnVect2<int>& pixel, int size, int rect[4]) {
  const int half = size / 2;
  rect[0] = pixel.x - half;
  rect[1] = pixel.y - half;
  rect[2] = pixel.x + half;
  rect[3] = pixel.y + half;
}
}  // namespace

void CsgCamera::LoadPickRectMatrix(CsgDrawContext* ctx, const int rect[4]) {
  if (ctx && ctx->GetPort()) ctx->GetPort()->MakeCurrent();
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  LoadPick(*this, rect, viewport);
}

void CsgCamera::LoadPickMatrix(CsgDrawContext* ctx, const CdnVect2<int>& pixel, int size) {
  int rect[4];
  PixelRect(pixel, size, rect);
  LoadPickRectMatrix(ctx, rect);
}

void CsgCamera::LoadPickMatrixAround(CsgDrawContext* ctx, const CdnVect2<int>& pixel, const int viewport[4], int size) {
  if (ctx && ctx->GetPort()) ctx->GetPort()->MakeCurrent();
  int rect[4];
  PixelRect(pixel, size, rect);
  const GLint vp[4] = {viewport[0], viewport[1], viewport[2], viewport[3]};
  LoadPick(*this, rect, vp);
}

void CsgCamera::SetImage(const CdnString& path, double l, double r, double b, double t, int width, int height,
                         std::int32_t shot, CsgDrawContext* ctx) {
  // Released under the shot it was shown for: a thumbnail of that shot is
  // let go, not deleted.
  ReleaseTexture(ctx);
  BindImage(path, l, r, b, t, width, height, shot);
  GLuint name = 0;
  glGenTextures(1, &name);
  texture = name;
}

}  // namespace scenegraph
}  // namespace zp
