// GL overlays of the draw context and the node drawing, read back from an
// off-screen framebuffer. Needs an X display (run under xvfb-run); skipped
// without one.
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/nodes/CsgTransformed.h"

#include "OffscreenGL.h"

#include <QOpenGLFramebufferObject>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

using namespace zp;

namespace overlay_gl_test {

// Draws overlays of the draw context and a transformed node into a 200 by 20 framebuffer and
// checks the resulting pixels and GL state. The GL context is shared between cases and keeps what
// an earlier one set, so SetUp binds a new framebuffer and resets the matrices, blending and line
// state. With both matrices at identity, x from -1 to 1 spans the 200 columns and y the 20 rows;
// the pixel positions in the cases follow from that. Cases that need a perspective load the
// camera's matrices over it.
class OverlayGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!scenegraph_gl::SharedOffscreenGL().MakeCurrent()) GTEST_SKIP() << "no X display with OpenGL";
    // This constructor attaches no depth buffer, so later drawing covers earlier drawing.
    fbo = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight);
    ASSERT_TRUE(fbo->bind());
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Blending or smoothing left on would mix colours at the edges, while the cases compare exact
    // channel values.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LINE_SMOOTH);
    glLineWidth(1);
  }

  void TearDown() override {
    // TearDown runs after a skipped SetUp too, and then fbo is still null. Release comes before
    // reset, so the framebuffer is unbound while it still exists.
    if (fbo) fbo->release();
    fbo.reset();
  }

  // Red, green, blue of a framebuffer pixel (origin bottom-left).
  std::array<int, 3> Pixel(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }

  static constexpr int kWidth = 200, kHeight = 20;
  std::unique_ptr<QOpenGLFramebufferObject> fbo;
};

TEST_F(OverlayGL, DashedLineAlternatesFiveDashesOfEachColourToTheEndPoint) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  // From x = 10 to x = 190 along the middle of row 10: ten dashes of 18 pixels.
  const CdnVect3<double> from(-0.9, 0.05, 0), to(0.9, 0.05, 0);
  // CdnColor lists blue first, so {0, 0, 255} is red, whereas Pixel returns red first.
  const CdnColor red{0, 0, 255}, green{0, 255, 0};
  ctx.DrawDashedLine(from, to, 10, red, green, 255);
  glFinish();
  int reds = 0, greens = 0;
  for (int i = 0; i < 10; ++i) {
    // Samples the middle of each dash, away from rounding at its ends: dash 0 at x = 19, dash 9 at
    // x = 181. The line starts with the second colour passed, so even dashes are green.
    const std::array<int, 3> p = Pixel(10 + 18 * i + 9, 10);
    const bool isRed = p == std::array<int, 3>{255, 0, 0};
    const bool isGreen = p == std::array<int, 3>{0, 255, 0};
    EXPECT_TRUE(i % 2 == 0 ? isGreen : isRed) << "dash " << i << ": " << p[0] << "," << p[1] << "," << p[2];
    reds += isRed;
    greens += isGreen;
  }
  EXPECT_EQ(reds, 5);
  EXPECT_EQ(greens, 5);
  // The last dash (red) reaches the end point and stops there.
  EXPECT_EQ(Pixel(188, 10), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(Pixel(192, 10), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Pixel(8, 10), (std::array<int, 3>{0, 0, 0}));
}

// The first call on a context fixes outline or filled for its later calls, so the truly filled
// cube needs a context of its own.
TEST_F(OverlayGL, UnitCubeKeepsTheFillChoiceOfItsFirstCall) {
  CsgCamera camera;
  // Lit pixels of one cube drawn by a context after its earlier calls.
  auto litPixels = [&](CsgDrawContext& ctx, bool filled) {
    glClear(GL_COLOR_BUFFER_BIT);
    // The scale and rotation multiply onto the current matrix, so each cube must start from
    // identity. The scale gives 4 pixels per unit both ways: 0.04 * 100 across and 0.4 * 10 up.
    glLoadIdentity();
    glScaled(0.04, 0.4, 0.4);
    glRotated(35, 1, 0.6, 0.2);
    glColor3ub(255, 255, 255);
    ctx.DrawUnitCube(filled);
    glFinish();
    int lit = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 80; x < 120; ++x)
        lit += Pixel(x, y)[0] > 0;
    return lit;
  };
  CsgDrawContext outline(&camera), filled(&camera);
  const int outlineOnly = litPixels(outline, false);
  const int replayed = litPixels(outline, true);
  const int fill = litPixels(filled, true);
  EXPECT_NE(outline.GetUnitCubeList(), 0u);
  EXPECT_EQ(replayed, outlineOnly);
  EXPECT_GT(fill, outlineOnly);
}

TEST_F(OverlayGL, PivotIsDrawnOnlyInPivotEditingMode) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  CsgTransformed node;
  // With identity matrices this point falls at x = 100 and y = 1.05 * 10 = 10.5, inside the pixel
  // read below.
  node.GetTransform().SetRotationPivotKeepingPosition({0, 0.05, 0});
  node.Draw(&ctx, nullptr);
  glFinish();
  EXPECT_EQ(Pixel(100, 10), (std::array<int, 3>{0, 0, 0}));
  ctx.SetSelectionMode(64);
  node.Draw(&ctx, nullptr);
  glFinish();
  const std::array<int, 3> p = Pixel(100, 10);
  EXPECT_GT(p[2], 200);
  EXPECT_LT(p[0], p[2]);
}

TEST_F(OverlayGL, OneCharacterLabelBoxIsSizedAndDrawn) {
  CsgCamera camera;
  camera.SetAspectRatio(double(kWidth) / kHeight);
  camera.SetFieldOfView(60);
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(kWidth, kHeight);
  camera.LoadGLMatrices();
  const CdnVect3<double> at(0, 0, -1);
  ctx.DrawLabelBox(at, at, "A");
  glFinish();
  // Translucent white over black, to the right of the anchor.
  const std::array<int, 3> p = Pixel(102, 10);
  EXPECT_GT(p[0], 0);
  EXPECT_EQ(p[0], p[2]);
  EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(OverlayGL, CameraLoadsItsMatricesAndPickMatricesCentreThePixel) {
  CsgCamera camera;
  camera.SetAspectRatio(double(kWidth) / kHeight);
  camera.GetTransform().SetTranslation({1, 2, 3});
  camera.GetTransform().SetRotation({0.1, 0.2, 0.3});
  CsgDrawContext ctx(&camera);
  ctx.SetViewportSize(kWidth, kHeight);
  camera.LoadGLMatrices();
  double projection[16], modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  const std::array<double, 16> expected = camera.GetProjectionMatrix();
  const CdnMatrix44 inverse = camera.GetWorldInverse();
  // GL keeps its matrices in single precision.
  for (int i = 0; i < 16; ++i) {
    // The tolerance grows with the entry, and the added 1 keeps it above zero for entries that are
    // 0.
    EXPECT_NEAR(projection[i], expected[i], 1e-6 * (std::fabs(expected[i]) + 1)) << i;
    EXPECT_NEAR(modelview[i], inverse.Data()[i], 1e-6 * (std::fabs(inverse.Data()[i]) + 1)) << i;
  }
  // A point on the ray of viewport pixel (120, 8) lands at the centre of
  // the pick window around that pixel.
  const CsgPickRay ray = ctx.GetPickRay(120, 8);
  // The distance 5 is arbitrary: each point of the ray in front of the camera projects to the same
  // viewport position.
  const CdnVect3<double> p = CdnVect3<double>(ray.origin[0], ray.origin[1], ray.origin[2]) + ray.direction * 5.0;
  camera.LoadPickMatrix(&ctx, {120, 8}, 4);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  CdnMatrix44 pick;
  // GL's element order matches CdnMatrix44, as the modelview comparison above shows, so the values
  // are copied straight. The product applies the world inverse first, then the pick projection.
  std::copy(projection, projection + 16, pick.Data());
  double v[4] = {p.x, p.y, p.z, 1};
  (inverse * pick).Transform(v);
  EXPECT_NEAR(v[0] / v[3], 0, 1e-4);
  EXPECT_NEAR(v[1] / v[3], 0, 1e-4);
}

TEST_F(OverlayGL, MesaDriverGivesTheFactorOne) {
  CsgCamera camera;
  CsgDrawContext ctx(&camera);
  // The factor depends on the running GL driver, so this expectation holds for a Mesa context.
  EXPECT_EQ(ctx.GetPolygonOffsetFactor(5000), 1.0f);
  EXPECT_TRUE(ctx.IsVendorChecked());
}

}  // namespace overlay_gl_test
