// Point splats over calibrated shot cameras (which need a GL context for
// their photographs): splats face the cameras that see them and take their
// photo coordinates from one of them; single-splat edits; drawing by depth
// and by camera. Needs an X display (xvfb-run).
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/cameras/CsgShotCamEditor.h"
#include "scenegraph/drawing/CdnOpenGLExtention.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgSplatDraw.h"

#include "GLTestPort.h"
#include "OffscreenView.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <thread>

using namespace zp;

namespace splat_gl_test {

using V = CdnVect3<double>;
constexpr int kSize = 128;

class SplatGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!offscreen.Open(kSize, {0.3, 0.2, 6})) GTEST_SKIP() << "no X display with OpenGL";
    // Three shots above the plane z = 0, looking down (camera +z to world -z).
    for (const V& position : {V{-1, 0, 4}, V{1, 0.5, 4}, V{0, -1, 5}}) {
      auto* shot = new CdnShot;
      shot->SetImageSize(640, 480);
      CdnCamParam frame;
      frame.valid = true;
      frame.Init(0x71, 640, 480);
      frame.focal = 400;
      frame.position = position;
      frame.rotation = CdnMatrix33{1, 0, 0, 0, -1, 0, 0, 0, -1};
      shot->GetCamera().SetFrameParam(-1, frame);
      const std::int32_t shotId = db.AddShot(shot, false);
      auto* camera = new CsgCamera;
      CsgShotCamEditor(camera).SetShot(ctx.get(), *shot);
      camera->SetCalibrated(true);
      cameras.push_back(db.AddEntity(camera, false));
      shots.push_back(shotId);
    }
    // A 12 x 12 grid, every locator marked in every shot.
    for (int i = 0; i < 12; ++i)
      for (int j = 0; j < 12; ++j) {
        const V p{-1 + 2.0 * i / 11, -1 + 2.0 * j / 11, 0.003 * ((i + 2 * j) % 3)};
        auto* l = new CdnLocator;
        l->hasPosition = true;
        l->position = p;
        auto* node = new CsgLocator(&db);
        const std::int32_t locatorId = db.AddLocator(l, false);
        node->SetLocatorId(locatorId);
        node->GetTransform().SetTranslation(p);
        locators.push_back(db.AddEntity(node, false));
        for (std::int32_t shotId : shots) {
          CdnMarker m(100, 100, 0, 1);
          db.GetMarkerDatabase().Add(m, 4, 0, shotId, locatorId);
        }
      }
  }
  bool Extract(CsgSplatDraw& draw) {
    draw.StartExtraction(true);
    // Polls of 5 ms for up to two minutes: only a hang ends the wait.
    for (int i = 0; i < 24000 && !draw.IsDone(); ++i) {
      draw.Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return draw.IsDone();
  }
  int PaintedPixels() {
    std::vector<unsigned char> rgba(kSize * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    int n = 0;
    for (int i = 0; i < kSize * kSize; ++i)
      n += rgba[4 * i] != 20 || rgba[4 * i + 1] != 40 || rgba[4 * i + 2] != 60;
    return n;
  }
  void Render(CsgSplatDraw& draw) {
    glClearColor(20 / 255.0f, 40 / 255.0f, 60 / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    view.LoadGLMatrices();
    draw.Draw(ctx.get());
    glFinish();
  }

  CdnDatabase db{true};
  scenegraph_gl::OffscreenView offscreen;
  CsgCamera& view = offscreen.camera;
  std::unique_ptr<CsgDrawContext>& ctx = offscreen.ctx;
  std::vector<std::int32_t> cameras, shots, locators;
};

TEST_F(SplatGL, SplatsFaceTheCamerasAndTakeTheirPhotographs) {
  CsgSplatDraw draw(&db);
  ASSERT_TRUE(Extract(draw));
  const std::vector<CsgSplat> splats = draw.GetSplats();
  ASSERT_EQ(splats.size(), locators.size());
  const std::set<std::int32_t> cameraIds(cameras.begin(), cameras.end());
  for (const CsgSplat& s : splats) {
    EXPECT_GT(s.normal.z, 0.9) << "turned toward the cameras above";
    EXPECT_EQ(s.markerCount, 3);
    EXPECT_TRUE(cameraIds.count(s.cameraId)) << s.cameraId;
    for (const auto& t : s.photo) {
      EXPECT_GE(t.x, 0.0);
      EXPECT_LE(t.x, 1.0);
      EXPECT_GE(t.y, 0.0);
      EXPECT_LE(t.y, 1.0);
    }
    EXPECT_NEAR(s.axisU.Dot(s.normal), 0, 1e-9);
  }

  // Single splats: removed, added back on the GUI thread, rebuilt.
  const std::int32_t some = locators[40];
  ASSERT_NE(draw.FindSplat(some), nullptr);
  EXPECT_TRUE(draw.RemoveSplat(some));
  EXPECT_EQ(draw.FindSplat(some), nullptr);
  EXPECT_TRUE(draw.AddSplat(some));
  ASSERT_NE(draw.FindSplat(some), nullptr);
  EXPECT_FLOAT_EQ(draw.FindSplat(some)->alpha, 1.0f);
  EXPECT_FALSE(draw.AddSplat(some)) << "one splat per locator";
  EXPECT_TRUE(draw.UpdateSplat(some));
  EXPECT_EQ(draw.GetSplats().size(), locators.size());
  const std::int32_t camera = draw.FindSplat(some)->cameraId;
  EXPECT_TRUE(draw.RemoveSplatsOfCamera(camera));
  for (const CsgSplat& s : draw.GetSplats())
    EXPECT_NE(s.cameraId, camera);
}

// Splats too large for any photograph keep what the last candidate tried
// gave: the three cameras look the same way, so they score alike and the
// last of them in the scene's order is tried last.
TEST_F(SplatGL, ASplatNoPhotographHoldsKeepsTheLastCandidatesCoordinates) {
  CsgSplatDraw draw(&db);
  draw.SetSplatSize(50.0f);
  draw.StartExtraction(false);
  // Polls of 5 ms for up to two minutes: only a hang ends the wait.
  for (int i = 0; i < 24000 && !draw.IsDone(); ++i) {
    draw.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(draw.IsDone());
  EXPECT_FLOAT_EQ(draw.GetSplatSize(), 50.0f);
  const auto* last = dynamic_cast<const CsgCamera*>(db.GetEntity(cameras.back()));
  ASSERT_NE(last, nullptr);
  for (const CsgSplat& s : draw.GetSplats()) {
    ASSERT_EQ(s.cameraId, cameras.back());
    const V corners[4] = {s.centre - s.axisU * 50.0, s.centre + s.axisV * 50.0, s.centre + s.axisU * 50.0,
                          s.centre - s.axisV * 50.0};
    bool inside = true;
    for (int k = 0; k < 4; ++k) {
      const CdnVect2<double> px = last->WorldToImagePoint(corners[k]);
      inside = inside && px.x >= 0 && px.x < 640 && px.y >= 0 && px.y < 480;
      EXPECT_NEAR(s.photo[k].x, px.x / 640, 1e-9);
      EXPECT_NEAR(s.photo[k].y, 1 - px.y / 480, 1e-9);
    }
    EXPECT_FALSE(inside);
  }
}

TEST_F(SplatGL, DrawnByDepthAndByCameraUnlessThePhotographFillsTheView) {
  CsgSplatDraw draw(&db);
  ASSERT_TRUE(Extract(draw));
  Render(draw);
  EXPECT_GT(PaintedPixels(), 200);
  draw.SetDrawByCamera(true);
  Render(draw);
  EXPECT_GT(PaintedPixels(), 200);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  // Locked on a shot whose photograph covers the viewport: nothing.
  CsgShotCamEditor(&view).SetShot(ctx.get(), *db.GetShot(shots[0]));
  view.SetOnShot(true);
  ctx->SetViewLocked(true);
  ctx->SetDrawBackgroundImage(true);
  view.SetAspectRatio(640.0 / 480.0);
  CsgShotCamEditor(&view).SetWindow(-0.2, 0.2, -0.15, 0.15);
  Render(draw);
  EXPECT_EQ(PaintedPixels(), 0);
  ctx->SetViewLocked(false);
  Render(draw);
  EXPECT_GT(PaintedPixels(), 200) << "the same view unlocked shows them";
}

// With multitexturing the particle is bound from the draw's file texture
// through the view's port: uploaded once from its image, then bound at each
// draw with clamping, linear filtering and modulation.
TEST_F(SplatGL, TheParticleIsBoundFromItsTextureThroughThePort) {
  if (!CdnOpenGLExtention::Instance().HasMultitexture() || !CdnOpenGLExtention::s_glActiveTexture)
    GTEST_SKIP() << "no multitexturing";
  struct BindingPort : scenegraph_gl::GLTestPort {
    bool BindTexture(std::uint32_t name, std::uint32_t size, int mode, int wrap, int filter) override {
      binds[name].push_back({mode, wrap, filter});
      return GLTestPort::BindTexture(name, size, mode, wrap, filter);
    }
    std::map<std::uint32_t, std::vector<std::tuple<int, int, int>>> binds;
  } port;
  ctx->SetPort(&port);
  CsgSplatDraw draw(&db);
  ASSERT_TRUE(Extract(draw));
  CsgFileTexture& particle = draw.GetParticleTexture();
  EXPECT_EQ(particle.GetGLTexture(), 0u) << "nothing uploaded before the first draw";
  Render(draw);
  const std::uint32_t name = particle.GetGLTexture();
  ASSERT_NE(name, 0u);
  EXPECT_EQ(particle.GetPort(), &port);
  EXPECT_EQ(port.references[name], 1);
  const int uploads = port.uploads;
  Render(draw);
  EXPECT_EQ(particle.GetGLTexture(), name);
  EXPECT_EQ(port.uploads, uploads) << "the particle is not uploaded again";
  const std::vector<std::tuple<int, int, int>> expected(2, {GL_MODULATE, GL_CLAMP, GL_LINEAR});
  EXPECT_EQ(port.binds[name], expected);
  EXPECT_GT(PaintedPixels(), 200);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  ctx->SetPort(nullptr);
  particle.ReleaseGLTexture(&port);
  EXPECT_EQ(port.references[name], 0);
}

}  // namespace splat_gl_test
