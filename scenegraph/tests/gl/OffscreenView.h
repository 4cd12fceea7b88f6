// A view for the GL cases: a square framebuffer bound as the drawing target,
// a camera looking at a point with y up, and a draw context over both.
#pragma once

#include "OffscreenGL.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <QOpenGLFramebufferObject>

#include <GL/gl.h>

#include <memory>

namespace scenegraph_gl {

struct OffscreenView {
  using V = zp::CdnVect3<double>;
  zp::CsgCamera camera;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
  std::unique_ptr<zp::CsgDrawContext> ctx;

  // False without a GL context (the case should skip).
  bool Open(int size, const V& eye, const V& target = {0, 0, 0}, double fieldOfView = 50) {
    if (!SharedOffscreenGL().MakeCurrent()) return false;
    fbo = std::make_unique<QOpenGLFramebufferObject>(size, size, QOpenGLFramebufferObject::Depth);
    if (!fbo->bind()) return false;
    glViewport(0, 0, size, size);
    camera.SetAspectRatio(1);
    zp::CsgFreeCamEditor editor(&camera);
    editor.SetFieldOfView(fieldOfView);
    camera.GetTransform().SetTranslation(eye);
    editor.LookAt(target, {0, 1, 0});
    ctx = std::make_unique<zp::CsgDrawContext>(&camera);
    ctx->SetViewportSize(size, size);
    return true;
  }
  ~OffscreenView() {
    if (fbo) fbo->release();
  }
  // The viewport pixel of a world point, rounded (rows from the bottom).
  zp::CdnVect2<int> PixelOf(const V& p) {
    camera.LoadGLMatrices();
    const double h[4] = {p.x, p.y, p.z, 1};
    const zp::CdnVect2<double> v = ctx->WorldToViewport(h);
    return {int(v.x + 0.5), int(v.y + 0.5)};
  }
};

}  // namespace scenegraph_gl
