// CdnOpenGLExtention: the OpenGL limits and the multitexture entry points,
// probed once with a context current. The entry points are looked up through
// Qt's context (QOpenGLContext::getProcAddress); without "ARB_multitexture"
// or either entry point they stay null and callers take their
// single-texture path. GUI thread only.
#pragma once

namespace zp {
inline namespace scenegraph {

class CdnOpenGLExtention {
public:
  using ActiveTextureFn = void (*)(unsigned);
  using MultiTexCoord2fFn = void (*)(unsigned, float, float);

  virtual ~CdnOpenGLExtention() = default;
  // Built on the first call; a GL context must be current then.
  static CdnOpenGLExtention& Instance();
  // The probed maximum texture size: probes when a context is current and
  // nothing was probed yet; 0 while nothing could be probed.
  static int CurrentMaxTextureSize();
  // The probe over a given extension string and limits (tests; the
  // instance passes the context's).
  void Probe(const char* extensions, int maxTextureSize, int maxViewportWidth, int maxViewportHeight);

  int GetMaxTextureSize() const { return maxTextureSize; }
  int GetMaxViewportWidth() const { return maxViewportWidth; }
  int GetMaxViewportHeight() const { return maxViewportHeight; }
  bool HasMultitexture() const { return hasMultitexture; }

  // Null when absent: the callers then take their single-texture path.
  static ActiveTextureFn s_glActiveTexture;
  static MultiTexCoord2fFn s_glMultiTexCoord2f;

private:
  int maxTextureSize = 0;
  int maxViewportWidth = 0, maxViewportHeight = 0;
  bool hasMultitexture = false;
};

}  // namespace scenegraph
}  // namespace zp
