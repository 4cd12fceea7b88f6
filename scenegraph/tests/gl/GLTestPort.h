// A GL port over the current context for the GL test cases: textures
// uploaded from images with their first row the picture's bottom row,
// reference counted, bound with the mode, wrap and filter asked.
#pragma once

#include "framework/qt/CoglPort.h"
#include "imaging/model/CdnImageT.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace scenegraph_gl {

// Counts holders per GL texture name: creating or registering adds one, releasing takes one away,
// and the GL texture is deleted when its count reaches zero. The GL calls act on whichever context
// is current.
class GLTestPort : public CoglPort {
public:
  void MakeCurrent() override {}
  bool IsCurrent() override { return true; }
  bool IsValid() override { return true; }
  int GetFontSize() override { return 12; }
  bool IsTexture(std::uint32_t name) override { return name != 0 && references[name] > 0; }
  std::uint32_t CreateTextureFromImage(zp::CdnImage* image, std::uint32_t name, std::uint8_t, std::uint32_t) override {
    if (!image) return 0;
    GLuint n = name;
    // A zero name, or one GL does not know as a texture, is replaced by a fresh one, so callers
    // must use the returned name.
    if (!n || !glIsTexture(n)) glGenTextures(1, &n);
    zp::CdnImageT<zp::CdnColor> rgb(*image);
    const int w = rgb.GetWidth(), h = rgb.GetHeight();
    std::vector<std::uint8_t> rows(std::size_t(w) * h * 3);
    // Rows are copied in reverse: with h = 8, upload row 0 comes from image row 7.
    for (int y = 0; y < h; ++y)
      std::memcpy(&rows[std::size_t(y) * w * 3], rgb.GetRow(h - 1 - y), std::size_t(w) * 3);
    glBindTexture(GL_TEXTURE_2D, n);
    // Rows are packed without padding; at w = 5 a row has 15 bytes, where GL's default alignment
    // of 4 would step 16.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, w, h, 0, GL_BGR_EXT, GL_UNSIGNED_BYTE, rows.data());
    ++references[n];
    ++uploads;
    return n;
  }
  bool BindTexture(std::uint32_t name, std::uint32_t, int mode, int wrap, int filter) override {
    glBindTexture(GL_TEXTURE_2D, name);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode);
    // Wrap and filter are stored in the bound texture, so the bind must come first.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return true;
  }
  bool ReleaseTexture(std::uint32_t name) override {
    if (references[name] <= 0) return false;
    // The entry stays in the map at zero, which keeps ReleaseAllTextures' loop over it valid.
    if (--references[name] == 0) {
      GLuint n = name;
      glDeleteTextures(1, &n);
    }
    return true;
  }
  void RegisterTexture(std::uint32_t name, zp::CdnImage*, std::int32_t, std::uint8_t) override { ++references[name]; }
  void ChooseTextureSize(int w, int h, std::uint32_t, int* ow, int* oh) override {
    *ow = w;
    *oh = h;
  }
  std::map<std::uint32_t, int> references;
  int uploads = 0;
};

}  // namespace scenegraph_gl
