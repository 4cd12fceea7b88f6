// One off-screen OpenGL 2.1 compatibility context for the GL test cases of
// this executable, made on first use; null without an X display (the cases
// then skip). The test run gives a display through xvfb-run.
#pragma once

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <cstdlib>

namespace scenegraph_gl {

struct OffscreenGL {
  QOffscreenSurface* surface = nullptr;
  QOpenGLContext* context = nullptr;
  // Makes the context current; false when there is none.
  bool MakeCurrent() const { return context && context->makeCurrent(surface); }
};

inline const OffscreenGL& SharedOffscreenGL() {
  static const OffscreenGL gl = [] {
    OffscreenGL made;
    if (!std::getenv("DISPLAY")) return made;
    QSurfaceFormat format;
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setVersion(2, 1);
    QSurfaceFormat::setDefaultFormat(format);
    static int argc = 1;
    static char name[] = "scenegraph_gl_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    made.surface = new QOffscreenSurface;
    made.surface->create();
    made.context = new QOpenGLContext;
    if (!made.context->create() || !made.context->makeCurrent(made.surface)) {
      delete made.context;
      made.context = nullptr;
    }
    return made;
  }();
  return gl;
}

}  // namespace scenegraph_gl
