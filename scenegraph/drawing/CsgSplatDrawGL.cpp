// Point splats: drawing by depth or by camera.
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "framework/qt/CoglPort.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CdnOpenGLExtention.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <map>

#ifndef GL_TEXTURE0
// Headers that stop at OpenGL 1.1 lack the multitexture names; the one guard supplies both.
#define GL_TEXTURE0 0x84C0
#define GL_TEXTURE1 0x84C1
#endif

namespace zp {
inline namespace scenegraph {

namespace {

// The photograph must land on the first texture unit, which Draw selects again after setting up
// the particle. Without a port only the name is bound, and the wrap, filter and environment modes
// stay as they were.
void SplatBindPhoto(CsgDrawContext* ctx, CsgCamera* camera) {
  if (CoglPort* port = ctx->GetPort())
    port->BindTexture(camera->GetTexture(), std::uint32_t(CsgDrawContext::GetImagePlaneSize()), GL_MODULATE, GL_CLAMP,
                      GL_NEAREST);
  else
    glBindTexture(GL_TEXTURE_2D, camera->GetTexture());
}

// The pointers are borrowed from the database and come in its iteration order, which the stable
// sorts in DrawByCamera keep for equal keys.
std::vector<CsgCamera*> SplatCameras(CdnDatabase* database) {
  std::vector<CsgCamera*> out;
  for (auto it = database->GetEntityIterator(); !it.IsDone(); it.Next())
    if (auto* c = dynamic_cast<CsgCamera*>(it.Current())) out.push_back(c);
  return out;
}

}  // namespace

// The corners lie on the axes themselves, so with unit axes r is half a diagonal, not half a side.
// The splat's photograph must already be bound.
void CsgSplatDraw::DrawSplat(const CsgSplat& s, bool multitexture) {
  static const float kParticle[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  glColor4f(1, 1, 1, useAlpha ? s.alpha : 1.0f);
  const double r = double(splatSize) * displayScale;
  CdnVect2<double> m{0, 0};
  for (const auto& p : s.photo)
    m = m + p * 0.25;
  // Vertices centre - U r, - V r, + U r, + V r with the photo coordinates
  // of the same corners (stored as - U, + V, + U, - V).
  const CsgSplat::Vec corners[4] = {s.centre - s.axisU * r, s.centre - s.axisV * r, s.centre + s.axisU * r,
                                    s.centre + s.axisV * r};
  const int photoOf[4] = {0, 3, 2, 1};
  // The corners run counter-clockwise seen from the side U x V points to. Draw enables face
  // culling, so reversing them would change which side shows.
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    // Shrinks the photo patch about its mean by the same factor as the square, so the picture
    // keeps its scale on the surface. With displayScale 0.5 and s running from 0.2 to 0.4 around a
    // mean of 0.3, the drawn range is 0.25 to 0.35.
    const CdnVect2<double> t = m + (s.photo[photoOf[i]] - m) * double(displayScale);
    if (multitexture) {
      CdnOpenGLExtention::s_glMultiTexCoord2f(GL_TEXTURE0, float(t.x), float(t.y));
      CdnOpenGLExtention::s_glMultiTexCoord2f(GL_TEXTURE1, kParticle[i][0], kParticle[i][1]);
    } else {
      glTexCoord2d(t.x, t.y);
    }
    glVertex3d(corners[i].x, corners[i].y, corners[i].z);
  }
  glEnd();
}

void CsgSplatDraw::Draw(CsgDrawContext* ctx) {
  if (!ctx || !ctx->GetCamera()) return;
  CsgCamera* view = ctx->GetCamera();
  if (ctx->GetViewLocked() && view->IsOnShot() && ctx->GetDrawBackgroundImage()) {
    // The photograph covers the whole viewport: nothing to show over it.
    const double w = view->GetImageWidth(), h = view->GetImageHeight();
    const CdnVect2<double> corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    int left = 0, right = 0, bottom = 0, top = 0;
    for (int i = 0; i < 4; ++i) {
      const CdnVect2<int> p = ctx->ImagePointToViewportPixel(corners[i]);
      // The first corner seeds the box, so the initial zeros never enter a minimum or maximum.
      left = i ? std::min(left, p.x) : p.x;
      right = i ? std::max(right, p.x) : p.x;
      bottom = i ? std::min(bottom, p.y) : p.y;
      top = i ? std::max(top, p.y) : p.y;
    }
    // A box from (-5, -5) to (805, 605) covers an 800 x 600 viewport and ends the call; a left
    // edge at 1 does not. Leaving before glPushAttrib keeps the attribute stack balanced.
    if (left <= 0 && bottom <= 0 && right >= ctx->GetViewportWidth() && top >= ctx->GetViewportHeight()) return;
  }
  // DrawSplat calls s_glMultiTexCoord2f without testing it, so the pointers are checked here along
  // with the extension. Without them the splats show the photograph alone, with no particle.
  const bool multitexture = CdnOpenGLExtention::Instance().HasMultitexture() && CdnOpenGLExtention::s_glActiveTexture &&
                            CdnOpenGLExtention::s_glMultiTexCoord2f;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // With the depth test off, later splats paint over earlier ones, so the drawing order alone
  // decides what is visible.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glEnable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  if (multitexture) {
    // The particle on the second unit, uploaded and bound by its texture
    // through the view's port (clamp, linear, modulate).
    CdnOpenGLExtention::s_glActiveTexture(GL_TEXTURE1);
    particleTexture.Bind(ctx, GL_CLAMP, GL_LINEAR);
    // Bind returns early without a port or an image, so the unit is enabled only if the texture
    // was last bound through this view's port.
    if (ctx->GetPort() && particleTexture.GetPort() == ctx->GetPort())
      glEnable(GL_TEXTURE_2D);
    else
      glDisable(GL_TEXTURE_2D);
    CdnOpenGLExtention::s_glActiveTexture(GL_TEXTURE0);
  }
  {
    // Held for the whole pass, because both drawing methods read the records without locking.
    // std::mutex is not recursive, so neither may call SortFor, which takes the same lock.
    const std::lock_guard<std::mutex> hold(lock);
    if (drawByCamera)
      DrawByCamera(ctx, multitexture);
    else
      DrawByDepth(ctx, multitexture);
  }
  if (multitexture) {
    CdnOpenGLExtention::s_glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    CdnOpenGLExtention::s_glActiveTexture(GL_TEXTURE0);
  }
  glPopAttrib();
}

void CsgSplatDraw::DrawByDepth(CsgDrawContext* ctx, bool multitexture) {
  std::map<std::int32_t, CsgCamera*> byId;
  for (CsgCamera* c : SplatCameras(database)) {
    c->UpdateTexture(ctx, nullptr);
    byId[c->GetId()] = c;
  }
  CsgCamera* view = ctx->GetCamera();
  // Sorting pairs leaves the stored order alone and computes each depth once. A splat at z -10 is
  // drawn before one at z -2.
  std::vector<std::pair<double, const CsgSplat*>> order;
  order.reserve(splats.size());
  for (const CsgSplat* s : splats)
    order.push_back({view->PointFromWorld(s->centre).z, s});
  // Farthest first: the view looks down -z, so the smallest z is farthest.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [z, s] : order) {
    const auto camera = byId.find(s->cameraId);
    // A splat whose camera id is not in the database has no photograph to bind and is left out.
    if (camera == byId.end()) continue;
    SplatBindPhoto(ctx, camera->second);
    DrawSplat(*s, multitexture);
  }
}

void CsgSplatDraw::RequestResort(bool resetProgress) {
  resortPending = true;
  if (resetProgress) StartExtraction(false);
}

void CsgSplatDraw::SortFor(CsgDrawContext* ctx) {
  CsgCamera* view = ctx ? ctx->GetCamera() : nullptr;
  // Without a view the request stays pending for a later call.
  if (!resortPending || !view) return;
  std::lock_guard<std::mutex> guard(lock);
  // Farthest first: the view looks down -z, so the smallest z is farthest.
  std::stable_sort(splats.begin(), splats.end(), [view](const CsgSplat* a, const CsgSplat* b) {
    return view->PointFromWorld(a->centre).z < view->PointFromWorld(b->centre).z;
  });
  resortPending = false;
}

void CsgSplatDraw::DrawByCamera(CsgDrawContext* ctx, bool multitexture) {
  CsgCamera* view = ctx->GetCamera();
  const CsgSplat::Vec eye = view->PointToWorld({0, 0, 0});
  const CsgSplat::Vec target = view->GetTargetPoint();
  CsgSplat::Vec d = target - eye;
  // A zero-length direction stays zero: each key is then 1 and every camera goes into front.
  if (d.Length() > 0) d = d * (1.0 / d.Length());
  std::vector<std::pair<double, CsgCamera*>> front, back;
  for (CsgCamera* c : SplatCameras(database)) {
    if (c->GetShotId() == 0) continue;
    CsgSplat::Vec toTarget = target - c->PointToWorld({0, 0, 0});
    if (toTarget.Length() > 0) toTarget = toTarget * (1.0 / toTarget.Length());
    // One minus the cosine of the angle between the view direction and the line from this camera
    // to the target: 0 when they agree, 1 at right angles, 2 when opposed.
    const double key = 1.0 - d.Dot(toTarget);
    const CsgSplat::Vec viewing = c->DirectionToWorld({0, 0, -1});
    (viewing.Dot(d) >= 0 ? front : back).push_back({key, c});
  }
  const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
  std::stable_sort(front.begin(), front.end(), byKey);
  std::stable_sort(back.begin(), back.end(), byKey);
  // Cameras facing against the view are painted first, and within each list the largest key first,
  // so the best aligned camera ends on top. For example, key 0.5 (60 degrees) is painted before
  // 0.015 (10 degrees).
  for (auto* list : {&back, &front})
    for (auto it = list->rbegin(); it != list->rend(); ++it) {
      CsgCamera* camera = it->second;
      camera->UpdateTexture(ctx, nullptr);
      SplatBindPhoto(ctx, camera);
      // Splats of one camera are drawn in their stored order, which SortFor can change; no depth
      // sort happens here.
      for (const CsgSplat* s : splats)
        if (s->cameraId == camera->GetId()) DrawSplat(*s, multitexture);
    }
}

}  // namespace scenegraph
}  // namespace zp
