// An off-screen GL context for the drawing benchmarks: a compatibility
// profile 2.1 context current on an off-screen surface, drawing into a
// square framebuffer with depth. `ok` is false without an X display or when
// the context cannot be made. The application object (QApplication for
// benchmarks that need widgets) is created once and kept.
#pragma once

#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QSurfaceFormat>
#include <QtOpenGL/QOpenGLFramebufferObject>

#include <GL/gl.h>

#include <cstdlib>
#include <memory>

struct BenchOffscreenGL {
  std::unique_ptr<QOffscreenSurface> surface;
  std::unique_ptr<QOpenGLContext> context;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
  bool ok = false;

  // makeApplication(argc, argv) creates the application object.
  template <class MakeApplication>
  BenchOffscreenGL(const char* programName, int side, int depthBits, MakeApplication makeApplication) {
    if (!std::getenv("DISPLAY")) return;
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    if (depthBits > 0) format.setDepthBufferSize(depthBits);
    QSurfaceFormat::setDefaultFormat(format);
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(programName), nullptr};
    makeApplication(argc, argv);
    surface = std::make_unique<QOffscreenSurface>();
    surface->create();
    context = std::make_unique<QOpenGLContext>();
    if (!context->create() || !context->makeCurrent(surface.get())) return;
    fbo = std::make_unique<QOpenGLFramebufferObject>(side, side, QOpenGLFramebufferObject::Depth);
    ok = fbo->bind();
    glViewport(0, 0, side, side);
  }
};
