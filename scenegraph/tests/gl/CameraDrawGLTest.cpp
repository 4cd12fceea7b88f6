// Camera drawing and picking, arrows, pick matrices and materials, read back
// from an off-screen framebuffer. Needs an X display (run under xvfb-run);
// skipped without one.
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "framework/qt/CoglPort.h"
#include "imaging/files/writers/CdnHDRSaver.h"
#include "imaging/model/CdnImageT.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/drawing/CsgTexture.h"

#include "OffscreenGL.h"

#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace zp;

namespace camera_draw_gl_test {

class CameraDrawGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
    fbo = std::make_unique<QOpenGLFramebufferObject>(kSize, kSize, QOpenGLFramebufferObject::Depth);
    ASSERT_TRUE(fbo->bind());
    glViewport(0, 0, kSize, kSize);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_LIGHTING);
  }
  void TearDown() override {
    if (fbo) fbo->release();
    fbo.reset();
  }
  static std::array<int, 3> Pixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }
  // Hits of one point drawn in GL_SELECT under the matrices loaded.
  static int SelectHits(double x, double y, double z) {
    GLuint buffer[64];
    glSelectBuffer(64, buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(1);
    glBegin(GL_POINTS);
    glVertex3d(x, y, z);
    glEnd();
    glPopName();
    return glRenderMode(GL_RENDER);
  }

  static constexpr int kSize = 64;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

// An arrow from left to right across the middle row: a head at the end, a
// head at the start only when asked, the shaft between.
TEST_F(CameraDrawGL, ArrowHeadsAndShaft) {
  CsgCamera camera;
  camera.GetTransform().SetTranslation({0, 0, 5});
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(kSize, kSize);
  camera.LoadGLMatrices();
  const double h[4] = {0, 0, 0, 1};
  const CdnVect2<double> centre = ctx.WorldToViewport(h);
  ASSERT_NEAR(centre.x, 32, 1e-9);
  const double w = ctx.PixelSizeToWorld({0, 0, 0}, 24);  // world size of 24 pixels
  glColor3ub(255, 255, 255);
  ctx.DrawArrow({-w, 0.0001, 0}, {w, 0.0001, 0}, 8, 1.0, false, true);
  glFinish();
  EXPECT_EQ(Pixel(54, 32), (std::array<int, 3>{255, 255, 255}));  // end head
  EXPECT_EQ(Pixel(50, 35), (std::array<int, 3>{255, 255, 255}));  // its width, 6 px off the axis there
  EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{255, 255, 255}));  // shaft
  EXPECT_EQ(Pixel(14, 35), (std::array<int, 3>{0, 0, 0}));        // no start head
  glClear(GL_COLOR_BUFFER_BIT);
  ctx.DrawArrow({-w, 0.0001, 0}, {w, 0.0001, 0}, 8, 1.0, true, false);
  glFinish();
  EXPECT_EQ(Pixel(14, 35), (std::array<int, 3>{255, 255, 255}));  // start head
  EXPECT_EQ(Pixel(32, 32), (std::array<int, 3>{0, 0, 0}));        // no shaft
}

TEST_F(CameraDrawGL, PickMatricesSelectInsideTheRectangleOnly) {
  CsgCamera camera;
  camera.GetTransform().SetTranslation({0, 0, 5});
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(kSize, kSize);
  camera.LoadGLMatrices();
  auto worldAt = [&](double px, double py) {
    const CsgPickRay ray = ctx.GetPickRay(px, py);
    const double t = -ray.origin[2] / ray.direction.z;  // to the plane z = 0
    return std::array<double, 3>{ray.origin[0] + t * ray.direction.x, ray.origin[1] + t * ray.direction.y, 0};
  };
  const std::array<double, 3> inside = worldAt(20.5, 40.5), outside = worldAt(40.5, 40.5);
  // Window rectangle left, top, right, bottom.
  const int rect[4] = {10, 30, 30, 50};
  camera.LoadPickRectMatrix(&ctx, rect);
  EXPECT_EQ(SelectHits(inside[0], inside[1], inside[2]), 1);
  EXPECT_EQ(SelectHits(outside[0], outside[1], outside[2]), 0);
  // Around a pixel of a viewport given by the caller.
  const int viewport[4] = {0, 0, kSize, kSize};
  camera.LoadPickMatrixAround(&ctx, {40, 40}, viewport, 6);
  EXPECT_EQ(SelectHits(outside[0], outside[1], outside[2]), 1);
  EXPECT_EQ(SelectHits(inside[0], inside[1], inside[2]), 0);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(CameraDrawGL, IconIsPickedAtItsCentreNeverByItsOwnView) {
  CsgCamera view;
  view.GetTransform().SetTranslation({0, 0, 20});
  CsgDrawContext ctx(&view);
  ctx.SetViewportSize(kSize, kSize);
  CsgCamera other;
  other.GetTransform().SetRotation({0, 0.5, 0});
  EXPECT_TRUE(other.Pick({32, 32}, &ctx, nullptr, nullptr, nullptr));
  EXPECT_FALSE(other.Pick({2, 60}, &ctx, nullptr, nullptr, nullptr));
  EXPECT_FALSE(view.Pick({32, 32}, &ctx, nullptr, nullptr, nullptr));
}

// The icon is drawn in the camera material's colour unless selected, then
// only by the selection material; the active camera in its own colour.
TEST_F(CameraDrawGL, IconColourByPass) {
  CsgCamera view;
  view.GetTransform().SetTranslation({0, 0, 20});
  CsgDrawContext ctx(&view);
  ctx.SetViewportSize(kSize, kSize);
  view.LoadGLMatrices();
  CsgCamera other;
  CsgCameraMaterial cameraMaterial;
  CsgSelectionMaterial selection;
  auto litColour = [&](CsgMaterial* material) {
    glClear(GL_COLOR_BUFFER_BIT);
    other.DrawContents(&ctx, material);
    glFinish();
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    for (int i = 0; i < kSize * kSize; ++i)
      if (rgba[i * 4] || rgba[i * 4 + 1] || rgba[i * 4 + 2])
        return std::array<int, 3>{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
    return std::array<int, 3>{0, 0, 0};
  };
  EXPECT_EQ(litColour(&cameraMaterial), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(litColour(&selection), (std::array<int, 3>{0, 0, 0}));
  other.SetSelected(true);
  EXPECT_EQ(litColour(&cameraMaterial), (std::array<int, 3>{0, 0, 0}));
  CdnColor selected;
  CsgDrawContext::GetSelectedColor(selected);
  EXPECT_EQ(litColour(&selection), (std::array<int, 3>{selected.red, selected.green, selected.blue}));
}

// An undistorted shot camera lays its photo on a regular 49 x 49 grid: seen
// through itself, every texel centre shows the texel.
TEST_F(CameraDrawGL, UndistortedPhotoCoversTheImageWindow) {
  CsgCamera camera;
  camera.SetImageWindow(-8, 8, -8, 8);
  camera.SetImageSize(kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-8, 8, -8, 8, 1, 5000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  std::vector<unsigned char> texels(kSize * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      unsigned char* t = &texels[(y * kSize + x) * 3];
      t[0] = std::uint8_t(x * 4), t[1] = std::uint8_t(y * 4), t[2] = std::uint8_t((x ^ y) * 4);
    }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kSize, kSize, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glEnable(GL_TEXTURE_2D);
  camera.DrawDistortedImage(-8, 8, -8, 8, -camera.GetImagePlaneDistance());
  glDisable(GL_TEXTURE_2D);
  glFinish();
  int bad = 0;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const unsigned char* t = &texels[(y * kSize + x) * 3];
      bad += Pixel(x, y) != std::array<int, 3>{t[0], t[1], t[2]};
    }
  EXPECT_EQ(bad, 0);
  glDeleteTextures(1, &texture);
}

// The textured material's alpha: (1 - transparency) x AlphaLevel / 255.
TEST_F(CameraDrawGL, TexturableMaterialAlphaAndStateCache) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  CsgTexturableColorMaterial material;
  material.SetTransparency(0.5);
  material.Begin(&ctx);
  material.Apply(&ctx);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_NEAR(colour[3], 0.5 * 100 / 255.0, 1e-6);
  material.End(&ctx);

  CsgDefaultMaterial defaults;
  ctx.SetDrawingMode(2, false);
  defaults.Begin(&ctx);
  EXPECT_TRUE(defaults.UpdateBlending(&ctx));   // applied by Begin
  EXPECT_FALSE(defaults.UpdateBlending(&ctx));  // nothing changed since
  ctx.SetDrawingMode(1, false);
  EXPECT_TRUE(defaults.UpdateShadeModel(&ctx));  // mode 2 -> 1 re-applies
  GLint shade = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shade);
  EXPECT_EQ(shade, GL_FLAT);
  defaults.End(&ctx);

  CsgManipulatorMaterial manipulator;
  ctx.SetBackFaceCulling(true);
  manipulator.Begin(&ctx);
  EXPECT_FALSE(ctx.GetBackFaceCulling());
  manipulator.End(&ctx);
  EXPECT_TRUE(ctx.GetBackFaceCulling());

  CsgSelectionMaterial selection;
  ctx.SetDrawingMode(0, false);
  selection.Begin(&ctx);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
  selection.End(&ctx);
}

// A port that records what the textures ask of it.
class TextureRecordingPort : public CoglPort {
public:
  void MakeCurrent() override {}
  bool IsCurrent() override { return true; }
  bool IsValid() override { return true; }
  int GetFontSize() override { return 12; }
  bool IsTexture(std::uint32_t name) override { return name != 0 && live[name] > 0; }
  std::uint32_t CreateTextureFromFile(const CdnString&, std::uint32_t name, std::uint8_t, std::uint32_t) override {
    fromFile++;
    return Made(name);
  }
  std::uint32_t CreateTextureFromImage(CdnImage*, std::uint32_t name, std::uint8_t, std::uint32_t) override {
    fromImage++;
    GLfloat scale = 0;
    glGetFloatv(GL_RED_SCALE, &scale);
    lastScale = scale;
    return Made(name);
  }
  bool BindTexture(std::uint32_t, std::uint32_t sizeHint, int, int, int) override {
    lastSizeHint = sizeHint;
    binds++;
    return true;
  }
  bool ReleaseTexture(std::uint32_t name) override {
    if (live[name] <= 0) return false;
    --live[name];
    return true;
  }
  void RegisterTexture(std::uint32_t name, CdnImage*, std::int32_t, std::uint8_t) override { ++live[name]; }
  void ChooseTextureSize(int w, int h, std::uint32_t, int* ow, int* oh) override {
    *ow = w;
    *oh = h;
  }
  std::uint32_t Made(std::uint32_t name) {
    if (!name) name = ++next;
    ++live[name];
    return name;
  }
  std::map<std::uint32_t, int> live;
  std::uint32_t next = 100;
  int fromFile = 0, fromImage = 0, binds = 0;
  std::uint32_t lastSizeHint = 0;
  float lastScale = 0;
};

TEST_F(CameraDrawGL, FileTextureUploadsAndBinds) {
  TextureRecordingPort port;
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  ctx.SetPort(&port);
  CsgFileTexture texture(new CdnImageT<CdnColor>(3000, 2000, 1));
  texture.SetFileName(CdnString("/nonexistent/tex.png"));
  const double scale = CsgDrawContext::GetTextureScale();
  CsgDrawContext::SetTextureScale(0.5);
  // First bind at the default exposure: from the file, not the image.
  texture.Bind(&ctx, GL_REPEAT, GL_LINEAR);
  EXPECT_EQ(port.fromFile, 1);
  EXPECT_EQ(port.fromImage, 0);
  EXPECT_EQ(port.lastSizeHint, 1500u);
  EXPECT_EQ(texture.GetPort(), &port);
  // Nothing changed: bound again without an upload.
  texture.Bind(&ctx, GL_REPEAT, GL_LINEAR);
  EXPECT_EQ(port.fromFile + port.fromImage, 1);
  // Exposure 1.5 (offset 0.25): from the image, at that colour scale, and
  // the scale is restored afterwards.
  texture.SetExposureOffset(0.25f);
  ctx.SetExpoLevel(1.5f);
  texture.Bind(&ctx, GL_REPEAT, GL_LINEAR);
  EXPECT_EQ(port.fromImage, 1);
  EXPECT_FLOAT_EQ(port.lastScale, 1.75f);
  GLfloat restored = 0;
  glGetFloatv(GL_RED_SCALE, &restored);
  EXPECT_EQ(restored, 1.0f);
  CsgDrawContext::SetTextureScale(scale);
  // Releasing drops every reference the port holds.
  const std::uint32_t name = texture.GetGLTexture();
  texture.ReleaseGLTextureForView(&ctx);
  EXPECT_FALSE(port.IsTexture(name));
  EXPECT_EQ(texture.GetGLTexture(), 0u);

  // Without image and file name nothing is uploaded or bound.
  CsgFileTexture empty;
  port.binds = 0;
  empty.Bind(&ctx, GL_REPEAT, GL_LINEAR);
  EXPECT_EQ(port.binds, 0);
  EXPECT_EQ(port.fromFile + port.fromImage, 2);  // the two uploads above only
}

// A texture known by its file alone (as a saved project gives it) binds on
// its first draw, sized from the file's picture.
TEST_F(CameraDrawGL, FileTextureWithoutImageBindsOnFirstDraw) {
  char folder[] = "/tmp/dn_texbind_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/photo.png";
  CsgFileTexture written(new CdnImageT<CdnColor>(64, 32, 1));
  written.SetFileName(CdnString::FromUtf8(file));
  ASSERT_TRUE(written.SaveImage());
  TextureRecordingPort port;
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  ctx.SetPort(&port);
  CsgFileTexture texture;
  texture.SetFileName(CdnString::FromUtf8(file));
  const double scale = CsgDrawContext::GetTextureScale();
  CsgDrawContext::SetTextureScale(1.0);
  texture.Bind(&ctx, GL_REPEAT, GL_LINEAR);
  EXPECT_EQ(port.fromFile, 1);
  EXPECT_EQ(port.binds, 1);
  EXPECT_EQ(port.lastSizeHint, 64u);
  EXPECT_EQ(texture.GetPort(), &port);
  CsgDrawContext::SetTextureScale(scale);
  std::filesystem::remove_all(folder);
}

// A view closing before the textures it bound (the application's exit): the
// textures forget the port instead of calling it.
TEST_F(CameraDrawGL, TexturesOutliveThePortTheyWereBoundThrough) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  CsgFileTexture replaced(new CdnImageT<CdnColor>(8, 8, 1));
  auto released = std::make_unique<CsgFileTexture>(new CdnImageT<CdnColor>(8, 8, 1));
  std::uint64_t serial = 0;
  {
    auto port = std::make_unique<TextureRecordingPort>();
    serial = port->GetSerial();
    EXPECT_NE(serial, 0u);
    ctx.SetPort(port.get());
    replaced.Bind(&ctx, GL_REPEAT, GL_LINEAR);
    released->Bind(&ctx, GL_REPEAT, GL_LINEAR);
    EXPECT_EQ(replaced.GetPort(), port.get());
    ctx.SetPort(nullptr);
  }
  EXPECT_EQ(replaced.GetPort(), nullptr);
  // Neither call reaches the destroyed port (the sanitizer twin would see it).
  replaced.SetImage(new CdnImageT<CdnColor>(4, 4, 1));
  EXPECT_EQ(replaced.GetGLTexture(), 0u);
  released.reset();
  // A later port never takes an earlier one's serial.
  TextureRecordingPort later;
  EXPECT_GT(later.GetSerial(), serial);
}

TEST_F(CameraDrawGL, TextureSavingAndOwnership) {
  const auto dir = std::filesystem::temp_directory_path() / ("sg_texsave_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  CsgFileTexture floating(new CdnImageT<CdnRGBA32>(4, 4, 1));
  floating.SetFileName(CdnString::FromUtf8((dir / "tex.png").string()));
  EXPECT_TRUE(floating.SaveImage());
  EXPECT_TRUE(std::filesystem::exists(dir / "tex.hdr"));
  EXPECT_FALSE(std::filesystem::exists(dir / "tex.png"));
  CsgFileTexture bytes(new CdnImageT<CdnColor>(4, 4, 1));
  bytes.SetFileName(CdnString::FromUtf8((dir / "tex.jpg").string()));
  EXPECT_TRUE(bytes.SaveImage());
  std::ifstream in(dir / "tex.jpg", std::ios::binary);
  char magic[4] = {};
  in.read(magic, 4);
  EXPECT_EQ(std::string(magic + 1, 3), "PNG");
  CsgFileTexture none;
  EXPECT_FALSE(none.SaveImage());

  // Destroying a texture whose material still exists leaves it untextured.
  CsgTexturableColorMaterial material;
  auto* texture = new CsgFileTexture;
  material.SetTexture(texture);
  EXPECT_EQ(texture->GetOwner(), &material);
  EXPECT_TRUE(material.GetTexturableColor().HasTexture());
  material.SetColor(0x102030);  // colour turns the texture off, keeps the pointer
  EXPECT_FALSE(material.GetTexturableColor().HasTexture());
  EXPECT_EQ(material.GetTexturableColor().GetTexture(), texture);
  EXPECT_EQ(material.GetTexturableColor().GetColor().red, 0x10);
  material.SetTexture(texture);
  material.SetExposure(0.5);
  EXPECT_TRUE(texture->IsReloadNeeded());
  EXPECT_EQ(texture->GetExposureOffset(), 0.5f);
  delete texture;
  EXPECT_FALSE(material.GetTexturableColor().HasTexture());
  EXPECT_EQ(material.GetTexturableColor().GetTexture(), nullptr);
  std::filesystem::remove_all(dir);
}

// The default material sets its colour only when blending was (re)applied;
// with DrawTextures off a textured material draws lit, untextured.
TEST_F(CameraDrawGL, DefaultMaterialColourOnceTexturedMaterialWithoutTextures) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  CsgDefaultMaterial defaults;
  defaults.Begin(&ctx);
  glColor3ub(1, 2, 3);
  defaults.Apply(&ctx);
  GLfloat c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_NE(c[0], 1 / 255.0f);  // set by the first Apply
  glColor3ub(1, 2, 3);
  defaults.Apply(&ctx);
  glGetFloatv(GL_CURRENT_COLOR, c);
  EXPECT_FLOAT_EQ(c[0], 1 / 255.0f);  // left alone by the second
  defaults.End(&ctx);

  CsgTexturableColorMaterial material;
  material.SetTexture(new CsgFileTexture(new CdnImageT<CdnColor>(2, 2, 1)));
  ctx.SetDrawTextures(false);
  material.Begin(&ctx);
  material.Apply(&ctx);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  material.End(&ctx);
  delete material.GetTexturableColor().GetTexture();
}

}  // namespace camera_draw_gl_test
