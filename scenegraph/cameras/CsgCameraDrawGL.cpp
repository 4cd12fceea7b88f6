// Camera drawing and picking: the icon, the frustum with the photo's
// outline, the photo on the image plane bent by the lens distortion, and the
// photo's texture through the background loader and the photo texture cache.
#include "framework/qt/CdnQglPort.h"
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgPhotoLoader.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgPhotoTextureCache.h"
#include "imaging/model/CdnImage.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>

namespace zp {
inline namespace scenegraph {

namespace {

// Set only while an icon is drawn for GL_SELECT: its boxes are solid then.
bool s_cameraIconPicking = false;
// One display list serves the icons of all cameras; 0 means it is not compiled yet.
unsigned s_cameraLensList = 0;

// Points per side, so there are 49 cells per side: hence the divisions by 49 wherever the grid is
// built or drawn.
constexpr int kGridSize = 50;

void CameraSetColor(CsgDrawContext* ctx, const CdnColor& c) {
  if (ctx->GetPort()) {
    // The port takes its colour bytes blue first, unlike glColor3ub.
    const std::uint8_t bgr[3] = {c.blue, c.green, c.red};
    ctx->GetPort()->SetDrawColourBytes(bgr);
  } else {
    glColor3ub(c.red, c.green, c.blue);
  }
}

void CameraDrawLens() {
  if (s_cameraLensList == 0) {
    s_cameraLensList = glGenLists(1);
    // GL_COMPILE records without drawing, so the call at the end is needed the first time as well.
    glNewList(s_cameraLensList, GL_COMPILE);
    GLUquadric* q = gluNewQuadric();
    gluQuadricDrawStyle(q, GLU_LINE);
    gluCylinder(q, 0.24, 0.2, 0.3, 8, 1);
    gluDeleteQuadric(q);
    glEndList();
  }
  glCallList(s_cameraLensList);
}

}  // namespace

// The common gate of DrawContents, IsInRect and Pick, so that a camera without a drawn icon cannot
// be picked either. A null context gives false.
bool CsgCamera::IsDrawnIn(const CsgDrawContext* ctx) const {
  return ctx && ctx->GetCamera() != this && ctx->GetDrawCameras() && IsCalibratedOrFree();
}

void CsgCamera::DrawContents(CsgDrawContext* ctx, CsgMaterial* material) {
  if (!IsDrawnIn(ctx)) return;
  CdnColor color;
  // The camera material draws only unselected cameras and the selection material only selected
  // ones, so a camera passed both gets one icon. Other materials draw nothing.
  if (auto* cameraMaterial = dynamic_cast<CsgCameraMaterial*>(material); cameraMaterial && !IsSelected()) {
    if (ctx->GetSceneCamera() == this)
      CsgDrawContext::GetActiveCameraColor(color);
    else
      color = cameraMaterial->GetColor();
  } else if (dynamic_cast<CsgSelectionMaterial*>(material) && IsSelected()) {
    CsgDrawContext::GetSelectedColor(color);
  } else {
    return;
  }
  CameraSetColor(ctx, color);
  DrawIcon(ctx, 40);
}

void CsgCamera::DrawIcon(CsgDrawContext* ctx, int sizePixels) {
  // The world length that covers sizePixels at the camera's position, so the icon keeps its size
  // on screen at any distance.
  const double s = ctx->PixelSizeToWorld(PointToWorld({0, 0, 0}), sizePixels);
  glLineWidth(1);
  glBegin(GL_POINTS);
  glVertex3d(0, 0, 0);
  glEnd();
  glPushMatrix();
  glScaled(s, s, s);
  glPushMatrix();
  // The camera looks along -z, so the boxes at z 0.4 sit behind the lens, which reaches from z 0
  // to 0.3. Each part has its own matrix push, so its offset and scale do not carry over to the
  // next.
  glTranslated(-0.1, 0, 0.4);
  glScaled(0.5, 0.3, 0.15);
  ctx->DrawUnitCube(s_cameraIconPicking);
  glPopMatrix();
  glPushMatrix();
  glTranslated(-0.2, 0.4, 0.4);
  glScaled(0.15, 0.06, 0.15);
  ctx->DrawUnitCube(s_cameraIconPicking);
  glPopMatrix();
  glPushMatrix();
  CameraDrawLens();
  glPopMatrix();
  glPopMatrix();
}

void CsgCamera::DrawOverlay(CsgDrawContext* ctx) {
  // The line bits are saved here because DrawFrustum changes the line width and stipple pattern
  // but saves only the enable bits itself.
  glPushAttrib(GL_ENABLE_BIT | GL_LINE_BIT);
  ctx->SmoothLinesIfAntiAliased();
  CdnColor tool;
  CsgDrawContext::GetToolColor(tool);
  CameraSetColor(ctx, tool);
  glLineWidth(1);
  DrawFrustum();
  glPopAttrib();
}

void CsgCamera::DrawFrustum() {
  const double d = imagePlaneDistance;
  const double l = imageLeft, r = imageRight, b = imageBottom, t = imageTop;
  glPushAttrib(GL_ENABLE_BIT);
  DrawImageOutline(l, r, b, t, -d);
  // Switched on after the outline, which therefore stays solid; only the four lines from the
  // corners to the eye are dashed, eight pixels on and eight off.
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(1, 0x00FF);
  glLineWidth(0.5f);
  glBegin(GL_LINES);
  const double corners[4][2] = {{l, b}, {r, b}, {r, t}, {l, t}};
  for (const auto& c : corners) {
    glVertex3d(c[0], c[1], -d);
    glVertex3d(0, 0, 0);
  }
  glEnd();
  glPopAttrib();
}

void CsgCamera::DrawImageOutline(double l, double r, double b, double t, double z) {
  static const double kBorder[17][2] = {{0, 0},   {0.25, 0}, {0.5, 0}, {0.75, 0}, {1, 0},   {1, 0.25},
                                        {1, 0.5}, {1, 0.75}, {1, 1},   {0.75, 1}, {0.5, 1}, {0.25, 1},
                                        {0, 1},   {0, 0.75}, {0, 0.5}, {0, 0.25}, {0, 0}};
  const double w = imageWidth, h = imageHeight;
  glBegin(GL_LINE_STRIP);
  for (const auto& p : kBorder) {
    // Without an image size there are no pixels to undistort, so the outline is the plain
    // rectangle.
    if (w <= 0 || h <= 0) {
      glVertex3d(l + p[0] * (r - l), b + p[1] * (t - b), z);
      continue;
    }
    // The sides are sampled in quarters because undistorting bends them. In a 4000 by 3000 image
    // the border point (0.25, 0) is pixel (1000, 3000), a quarter along the bottom edge.
    const CdnVect2<double> u = UndistortPixel({w * p[0], h - h * p[1]});
    glVertex3d(l + u.x / w * (r - l), b + (h - u.y) / h * (t - b), z);
  }
  glEnd();
}

// The grid is kept until something resets it, so code that changes the lens or image size has to
// drop it. Point (i, j) takes two doubles from (i * 50 + j) * 2, for example 104 and 105 for (1,
// 2).
const double* CsgCamera::GetDistortionGrid() {
  if (!distortionGrid) {
    distortionGrid = std::make_unique<double[]>(kGridSize * kGridSize * 2);
    // A missing size counts as 1, which keeps the divisions below defined.
    const double w = imageWidth > 0 ? imageWidth : 1, h = imageHeight > 0 ? imageHeight : 1;
    for (int i = 0; i < kGridSize; ++i)
      for (int j = 0; j < kGridSize; ++j) {
        const CdnVect2<double> u = UndistortPixel({double(j) / 49.0 * w, h - h * double(i) / 49.0});
        double* g = &distortionGrid[std::size_t(i * kGridSize + j) * 2];
        g[0] = u.x / w;
        g[1] = (h - u.y) / h;
      }
  }
  return distortionGrid.get();
}

// Each strip joins grid row i to row i + 1. Texture coordinates run evenly while the vertices take
// the undistorted positions, so it is the mesh that straightens the photo. Grid values may leave
// 0..1, and the picture then reaches beyond the given rectangle.
void CsgCamera::DrawDistortedImage(double l, double r, double b, double t, double z) {
  const double* grid = GetDistortionGrid();
  for (int i = 0; i < kGridSize - 1; ++i) {
    glBegin(GL_QUAD_STRIP);
    for (int j = 0; j < kGridSize; ++j) {
      const double* g0 = &grid[std::size_t(i * kGridSize + j) * 2];
      const double* g1 = &grid[std::size_t((i + 1) * kGridSize + j) * 2];
      glTexCoord2d(j / 49.0, i / 49.0);
      glVertex3d(l + g0[0] * (r - l), b + g0[1] * (t - b), z);
      glTexCoord2d(j / 49.0, (i + 1) / 49.0);
      glVertex3d(l + g1[0] * (r - l), b + g1[1] * (t - b), z);
    }
    glEnd();
  }
}

void CsgCamera::DrawImagePlane(CsgDrawContext* ctx, CdnImage* image) {
  if (!IsOnShot()) return;
  UpdateTexture(ctx, image);
  double l = imageLeft, r = imageRight, b = imageBottom, t = imageTop, z = -imagePlaneDistance;
  // Frozen corners are in world space, so two opposite ones are brought back into the camera's
  // present local space to give the rectangle, with the depth taken from the first.
  if (cornersFrozen) {
    const Vec first = PointFromWorld(imageCorners[0]);
    const Vec third = PointFromWorld(imageCorners[2]);
    r = first.x, t = first.y, z = first.z;
    l = third.x, b = third.y;
  }
  glPushAttrib(GL_ENABLE_BIT);
  if (ctx->GetPort())
    ctx->GetPort()->BindTexture(texture, std::uint32_t(CsgDrawContext::GetImagePlaneSize()), GL_REPLACE, GL_CLAMP,
                                GL_NEAREST);
  DrawDistortedImage(l, r, b, t, z);
  glPopAttrib();
}

// The texture is current only if the port knows it and its size setting, exposure and reload flag
// all still fit. The exact float comparison works because textureExposure is a stored copy of the
// same level. Without a port the answer is true.
bool CsgCamera::NeedsTextureUpload(CsgDrawContext* ctx) {
  const bool live = ctx->GetPort() && ctx->GetPort()->IsTexture(texture);
  return !(live && CsgDrawContext::GetImagePlaneSize() == textureSizeSetting &&
           ctx->GetExpoLevel() == textureExposure && reloadImage == 0);
}

// Does nothing until the cache reports the upload complete. The camera then takes over the texture
// name and records the settings it now counts as current for; the name and size are read before
// the cache entry is removed.
void CsgCamera::AdoptUpload(CsgDrawContext* ctx) {
  CsgPhotoTextureCache& cache = CsgPhotoTextureCache::Instance();
  if (!cache.IsUploadComplete(shotId)) return;
  texture = cache.GetTextureName(shotId);
  if (ctx->GetPort()) ctx->GetPort()->RegisterTexture(texture, nullptr, cache.GetUploadedSize(shotId), 0);
  textureExposure = ctx->GetExpoLevel();
  textureSizeSetting = CsgDrawContext::GetImagePlaneSize();
  reloadImage = 0;
  uploadPending = 0;
  cache.Remove(shotId);
}

// Runs on each draw of the image plane and moves the photo one stage on. While the thumbnail is
// showing, a loaded photo is handed to the texture cache and a finished upload adopted. If the
// texture is still out of date, a given image is uploaded at once; otherwise the thumbnail is
// shown and the photo requested, for later draws to pick up.
void CsgCamera::UpdateTexture(CsgDrawContext* ctx, CdnImage* image) {
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  CsgPhotoTextureCache& cache = CsgPhotoTextureCache::Instance();
  if (loader.HasThumbnail(shotId) && std::uint32_t(loader.GetThumbnail(shotId)) == texture) {
    if (loader.IsImageReady(shotId) && cache.IsIdle()) {
      CdnImage* photo = loader.GetImage(shotId);
      // The photo's own size stands when there is no port to choose a texture size.
      int w = photo->GetWidth(), h = photo->GetHeight();
      if (ctx->GetPort())
        ctx->GetPort()->ChooseTextureSize(photo->GetWidth(), photo->GetHeight(),
                                          std::uint32_t(CsgDrawContext::GetImagePlaneSize()), &w, &h);
      cache.StartUpload(shotId, *photo, w, h, CdnQglPort::GetCompression());
      loader.ReleaseImage(shotId);
      uploadPending = 1;
    }
    AdoptUpload(ctx);
  }
  if (!NeedsTextureUpload(ctx)) return;
  if (image) {
    ReleaseTexture(ctx);
    // The exposure is worked into the texels by scaling the colours during the upload. These
    // scales are GL state that would affect later pixel transfers too, so the old values are read
    // first and put back afterwards.
    GLfloat scales[3] = {1, 1, 1};
    glGetFloatv(GL_RED_SCALE, &scales[0]);
    glGetFloatv(GL_GREEN_SCALE, &scales[1]);
    glGetFloatv(GL_BLUE_SCALE, &scales[2]);
    const float expo = ctx->GetExpoLevel();
    glPixelTransferf(GL_RED_SCALE, expo);
    glPixelTransferf(GL_GREEN_SCALE, expo);
    glPixelTransferf(GL_BLUE_SCALE, expo);
    if (ctx->GetPort())
      texture =
          ctx->GetPort()->CreateTextureFromImage(image, texture, 0, std::uint32_t(CsgDrawContext::GetImagePlaneSize()));
    glPixelTransferf(GL_RED_SCALE, scales[0]);
    glPixelTransferf(GL_GREEN_SCALE, scales[1]);
    glPixelTransferf(GL_BLUE_SCALE, scales[2]);
    reloadImage = 0;
    textureExposure = expo;
    textureSizeSetting = CsgDrawContext::GetImagePlaneSize();
    if (CsgCamera* scene = ctx->GetSceneCamera()) scene->textureSizeSetting = textureSizeSetting;
    return;
  }
  if (!loader.HasThumbnail(shotId)) return;
  const std::uint32_t thumbnail = std::uint32_t(loader.GetThumbnail(shotId));
  // The camera's own texture is released before its name is overwritten, as the name is needed to
  // release it.
  if (thumbnail != texture) {
    ReleaseTexture(ctx);
    texture = thumbnail;
  }
  // Keeps NeedsTextureUpload true while only the thumbnail is showing, until AdoptUpload clears
  // the flag.
  reloadImage = 1;
  // If another photo is loading, no request is made now; a later draw comes through here again and
  // retries.
  if (!loader.IsAnyLoading()) {
    loader.RequestImage(shotId, imagePath);
    textureSizeSetting = 0;
  }
}

bool CsgCamera::PollTextureUpload(CsgDrawContext* ctx) {
  AdoptUpload(ctx);
  return uploadPending != 0;
}

void CsgCamera::ReleaseTexture(CsgDrawContext* ctx) {
  CoglPort* port = ctx ? ctx->GetPort() : nullptr;
  if (!port) return;
  // The thumbnail belongs to the thumbnail view: showing it is not owning it.
  CsgPhotoLoader& loader = CsgPhotoLoader::GetInstance();
  if (loader.HasThumbnail(shotId) && std::uint32_t(loader.GetThumbnail(shotId)) == texture) {
    // Let go of the name, so that no upload goes into the thumbnail.
    texture = 0;
    return;
  }
  // Releases until the port no longer knows the name, since one call may not be enough; the bound
  // ends the loop in any case.
  for (int guard = 0; guard < 1024 && port->IsTexture(texture); ++guard)
    if (!port->ReleaseTexture(texture)) break;
}

// Tests only the pixel of the camera's origin, not the extent of its icon. Edges count as inside.
// Top and bottom may come in either order, but left must not exceed right. The two output pointers
// are not written.
bool CsgCamera::IsInRect(const CsgPickRect& rect, CsgDrawContext* ctx, int*, std::vector<std::int32_t>*) {
  if (!IsDrawnIn(ctx)) return false;
  double c[4] = {0, 0, 0, 1};
  TransformToWorld(c);
  const CdnVect2<int> p = ctx->WorldToViewportPixel(c);
  const int top = std::min(rect.top, rect.bottom), bottom = std::max(rect.top, rect.bottom);
  return p.x >= rect.left && p.x <= rect.right && p.y >= top && p.y <= bottom;
}

bool CsgCamera::Pick(const CdnVect2<int>& point, CsgDrawContext* ctx, Vec*, int*, std::int32_t*) {
  if (!IsDrawnIn(ctx) || !ctx->GetCamera()) return false;
  // The viewing camera's matrices are loaded first and then narrowed to the area around the pixel.
  ctx->GetCamera()->LoadGLMatrices();
  ctx->GetCamera()->LoadPickMatrix(ctx, point, ctx->GetSnappingTolerance());
  // GL requires the selection buffer to be set before select mode is entered.
  glSelectBuffer(ctx->GetSelectBufferSize(), ctx->GetSelectBuffer());
  glPushMatrix();
  glMultMatrixd(GetWorldMatrix().Data());
  // Solid boxes let a click inside them hit, not only one on an edge. The flag is shared by all
  // cameras, so it must be cleared again after the icon.
  s_cameraIconPicking = true;
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(1);
  DrawIcon(ctx, 40);
  glPopName();
  s_cameraIconPicking = false;
  // Leaving select mode is what returns the number of hits.
  const GLint hits = glRenderMode(GL_RENDER);
  glPopMatrix();
  return hits > 0;
}

}  // namespace scenegraph
}  // namespace zp
