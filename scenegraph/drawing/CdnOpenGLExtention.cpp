/*
 * Reads the GL limits and multitexture functions once, on first use, and serves the stored values
 * from then on. Instance runs the probe inside a static initialiser, and CurrentMaxTextureSize
 * guards that first run.
 */
#include "scenegraph/drawing/CdnOpenGLExtention.h"

#include <QOpenGLContext>

#include <GL/gl.h>

#include <cstring>

namespace zp {
inline namespace scenegraph {

CdnOpenGLExtention::ActiveTextureFn CdnOpenGLExtention::s_glActiveTexture = nullptr;
CdnOpenGLExtention::MultiTexCoord2fFn CdnOpenGLExtention::s_glMultiTexCoord2f = nullptr;

namespace {
// The entry points above are resolved once per process.
bool s_extensionProbed = false;
}  // namespace

int CdnOpenGLExtention::CurrentMaxTextureSize() {
  // Without this test a first call with no context would build the instance from failed queries
  // and keep those limits for the rest of the process. Once probed, the answer needs no current
  // context.
  if (!s_extensionProbed && !QOpenGLContext::currentContext()) return 0;
  return Instance().GetMaxTextureSize();
}

CdnOpenGLExtention& CdnOpenGLExtention::Instance() {
  static CdnOpenGLExtention* probe = [] {
    s_extensionProbed = true;
    auto* p = new CdnOpenGLExtention;
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    GLint maxTexture = 0, viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    p->Probe(extensions, maxTexture, viewport[0], viewport[1]);
    return p;
  }();
  return *probe;
}

void CdnOpenGLExtention::Probe(const char* extensions, int maxTexture, int viewportWidth, int viewportHeight) {
  // Reset first, so that a repeated probe does not keep entry points from an earlier one.
  hasMultitexture = false;
  s_glActiveTexture = nullptr;
  s_glMultiTexCoord2f = nullptr;
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (extensions && std::strstr(extensions, "ARB_multitexture") && context) {
    s_glActiveTexture = reinterpret_cast<ActiveTextureFn>(context->getProcAddress("glActiveTexture"));
    s_glMultiTexCoord2f = reinterpret_cast<MultiTexCoord2fFn>(context->getProcAddress("glMultiTexCoord2f"));
    // One entry point alone is not enough, as texturing needs both.
    hasMultitexture = s_glActiveTexture && s_glMultiTexCoord2f;
  }
  maxTextureSize = maxTexture;
  maxViewportWidth = viewportWidth;
  maxViewportHeight = viewportHeight;
}

}  // namespace scenegraph
}  // namespace zp
