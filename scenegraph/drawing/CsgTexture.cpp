/*
 * Moves a picture between its file, an owned image in memory and a GL texture. GetImage, SaveImage
 * and Bind read the file when no image is held; Bind also creates the texture and remembers the
 * port it was bound through. LoadImage, SetImage and ReleaseAll give the texture back to that port
 * before they replace or delete the image, so a later Bind has to create it again.
 */
#include "scenegraph/drawing/CsgTexture.h"

#include "framework/qt/CoglPort.h"
#include "imaging/files/readers/CpdnLoaderList.h"
#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/files/writers/CdnPNGSaver.h"
#include "imaging/model/CdnImage.h"
#include "imaging/model/CdnPixel.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"

#include <GL/gl.h>

#include <algorithm>

namespace zp {
inline namespace scenegraph {

namespace {

// Drops every reference the port holds on the name (bounded: a port that
// does not release stops the loop).
void TextureReleaseName(CoglPort* port, std::uint32_t name) {
  for (int guard = 0; guard < 1024 && port->IsTexture(name); ++guard)
    if (!port->ReleaseTexture(name)) break;
}

}  // namespace

CsgTexture::~CsgTexture() = default;

CsgFileTexture::CsgFileTexture() = default;
CsgFileTexture::CsgFileTexture(CdnImage* img) : image(img) {}

CsgFileTexture::~CsgFileTexture() {
  if (owner) {
    CdnTexturableColor& color = owner->GetTexturableColor();
    // An owner that has since been given another texture is left untouched.
    if (color.GetTexture() == this) {
      color.SetHasTexture(false);
      color.SetTexture(nullptr);
      color.SetHasTexture(false);
    }
  }
  ReleaseAll();
}

CdnImage* CsgFileTexture::GetImage() {
  if (!image && !fileName.IsEmpty()) LoadImage();
  return image;
}

// The stored pointer is handed out only while LiveSerial still reports the number Bind noted.
// Callers that release therefore test port but pass GetPort(), which may be null.
CoglPort* CsgFileTexture::GetPort() const { return port && CoglPort::LiveSerial(port) == portSerial ? port : nullptr; }

bool CsgFileTexture::LoadImage() {
  if (port) ReleaseGLTexture(GetPort());
  delete image;
  image = nullptr;
  CpdnLoaderList loaders;
  image = loaders.Load(fileName);
  loaded = image != nullptr;
  return loaded;
}

void CsgFileTexture::SetImage(CdnImage* newImage) {
  if (port) ReleaseGLTexture(GetPort());
  // Setting the image already held keeps it and only drops the GL texture.
  if (newImage != image) delete image;
  image = newImage;
}

// The caller must delete the result. The GL texture and the file name stay, so GetImage can read
// the file again.
CdnImage* CsgFileTexture::TakeImage() {
  CdnImage* taken = image;
  image = nullptr;
  return taken;
}

bool CsgFileTexture::SaveImage() {
  if (!image && !fileName.IsEmpty()) LoadImage();
  if (!image || fileName.IsEmpty()) return false;
  if (image->GetPixelKind() == PixelRGBA32) {
    const std::string narrow = fileName.ToUtf8();
    // The last dot counts as an extension only after the last slash: "wall.png" is saved as
    // "wall.hdr", but "maps.v2/wall" as "maps.v2/wall.hdr". The stored file name does not change.
    const std::size_t dot = narrow.find_last_of('.');
    const std::size_t slash = narrow.find_last_of("/\\");
    // A name without an extension gets ".hdr" appended to the whole name.
    const std::string base =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? narrow : narrow.substr(0, dot);
    CdnHDRSaver saver;
    loaded = saver.Save(image, CdnString::FromUtf8(base + ".hdr"));
  } else {
    CdnPNGSaver saver;
    saver.SetCompression(6);
    loaded = saver.Save(image, fileName);
  }
  return loaded;
}

void CsgFileTexture::Bind(CsgDrawContext* ctx, int wrap, int filter) {
  CoglPort* viewPort = ctx ? ctx->GetPort() : nullptr;
  if (!viewPort) return;
  const float expo = ctx->GetExpoLevel();
  bool upload = needsUpload;
  if (!upload) upload = !viewPort->IsTexture(glTexture) || expo != uploadExpoLevel || reloadNeeded;
  if (upload) {
    // A texture known by its file alone (read from a saved project) reads
    // its image here: the bind below sizes the texture from it.
    if (!image && !fileName.IsEmpty()) LoadImage();
    // Must be worked out before the next two lines overwrite what it compares. A changed exposure
    // or a requested reload uploads the image in memory; otherwise a file name takes precedence,
    // and the image serves only a texture without one.
    const bool fromImage = expo != uploadExpoLevel || reloadNeeded;
    reloadNeeded = false;
    uploadExpoLevel = expo;
    // Pixel transfer scales are context state that affects other uploads too, so they are saved
    // here and put back after the texture is created.
    GLfloat scales[3];
    glGetFloatv(GL_RED_SCALE, &scales[0]);
    glGetFloatv(GL_GREEN_SCALE, &scales[1]);
    glGetFloatv(GL_BLUE_SCALE, &scales[2]);
    // An offset of 0.5 at exposure 1.0 multiplies red, green and blue by 1.5; alpha is not scaled.
    const float scale = exposureOffset + uploadExpoLevel;
    glPixelTransferf(GL_RED_SCALE, scale);
    glPixelTransferf(GL_GREEN_SCALE, scale);
    glPixelTransferf(GL_BLUE_SCALE, scale);
    if (viewPort->IsTexture(glTexture)) viewPort->ReleaseTexture(glTexture);
    if (image && fromImage)
      glTexture = viewPort->CreateTextureFromImage(image, glTexture, 0, 0);
    else if (fileName.IsEmpty()) {
      if (image) glTexture = viewPort->CreateTextureFromImage(image, glTexture, 0, 0);
    } else {
      glTexture = viewPort->CreateTextureFromFile(fileName, glTexture, 0, 0);
    }
    glPixelTransferf(GL_RED_SCALE, scales[0]);
    glPixelTransferf(GL_GREEN_SCALE, scales[1]);
    glPixelTransferf(GL_BLUE_SCALE, scales[2]);
    needsUpload = false;
  }
  // The bind size comes from the image, so without one nothing is bound and the remembered port
  // does not change.
  if (!image) return;
  const int size = int(CsgDrawContext::GetTextureScale() * std::max(image->GetWidth(), image->GetHeight()));
  viewPort->BindTexture(glTexture, std::uint32_t(size), GL_MODULATE, wrap, filter);
  port = viewPort;
  portSerial = CoglPort::LiveSerial(viewPort);
}

// The name belongs to the port's context, hence MakeCurrent first. With a null port the name is
// only forgotten.
void CsgFileTexture::ReleaseGLTexture(CoglPort* fromPort) {
  if (fromPort) {
    fromPort->MakeCurrent();
    TextureReleaseName(fromPort, glTexture);
  }
  port = nullptr;
  glTexture = 0;
}

// Releases through the port of the given context, which must already be current, since MakeCurrent
// is not called here. The image is kept for a later upload.
void CsgFileTexture::ReleaseGLTextureForView(CsgDrawContext* ctx) {
  if (ctx && ctx->GetPort() && GetPort()) TextureReleaseName(ctx->GetPort(), glTexture);
  glTexture = 0;
  port = nullptr;
}

// The file name survives, so the image can be loaded again afterwards.
void CsgFileTexture::ReleaseAll() {
  if (port) ReleaseGLTexture(GetPort());
  delete image;
  image = nullptr;
}

}  // namespace scenegraph
}  // namespace zp
