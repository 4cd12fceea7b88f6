// Polylines drawn and picked in an off-screen framebuffer: points and
// segments by both pick methods, the undrawn closing chord, pick kinds that
// find nothing, the DrawUserLines switch, and a one-point line drawn as one
// dot. Needs an X display (xvfb-run).
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgLine.h"
#include "scenegraph/meshes/CsgMesh.h"

#include "OffscreenView.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>

using namespace zp;

namespace line_gl_test {

using V = CdnVect3<double>;
constexpr int kSize = 128;

class LineGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!view.Open(kSize, {0, 0, 6})) GTEST_SKIP() << "no X display with OpenGL";
    ctx->SetSnappingTolerance(4);
    // An L of two segments, moved off the origin.
    line.GetTransform().SetTranslation({-0.5, -0.5, 0});
    for (const V& p : {V{0, 0, 0}, V{2, 0, 0}, V{2, 2, 0}})
      line.AddSnappedPoint(p);
  }
  void TearDown() override { CsgMesh::SetPickMethod(CsgMesh::PickCpu); }
  CdnVect2<int> PixelOf(const V& p) { return view.PixelOf(p); }
  struct Hit {
    bool hit = false;
    std::int32_t sub = -1;
    V point{0, 0, 0};
  };
  Hit PickAt(const V& world, int kind) {
    Hit h;
    h.hit = line.Pick(PixelOf(world), ctx.get(), &h.point, &kind, &h.sub);
    return h;
  }
  V World(const V& p) { return line.PointToWorld(p); }
  // The colour at window pixel (x, y), counted from the bottom.
  std::array<int, 3> ColourAt(int x, int y) {
    unsigned char rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return {rgba[0], rgba[1], rgba[2]};
  }
  void DrawLine(CsgLine& l, bool overlay) {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera.LoadGLMatrices();
    glPushMatrix();
    glMultMatrixd(l.GetWorldMatrix().Data());
    if (overlay)
      l.DrawOverlay(ctx.get());
    else
      l.DrawContents(ctx.get(), &material);
    glPopMatrix();
    glFinish();
  }

  scenegraph_gl::OffscreenView view;
  CsgCamera& camera = view.camera;
  std::unique_ptr<CsgDrawContext>& ctx = view.ctx;
  CsgLine line;
  CsgDefaultMaterial material;
};

TEST_F(LineGL, PointsAndSegmentsArePickedByBothMethods) {
  const V corner = World({2, 0, 0});
  const V firstMiddle = World({1, 0, 0});
  for (CsgMesh::PickMethod method : {CsgMesh::PickGLSelect, CsgMesh::PickCpu}) {
    SCOPED_TRACE(method);
    CsgMesh::SetPickMethod(method);
    Hit h = PickAt(corner, 6);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 1);
    EXPECT_LT((h.point - corner).Length(), 1e-9);
    h = PickAt(firstMiddle, 5);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 0);
    EXPECT_NEAR(h.point.y, firstMiddle.y, 1e-6) << "on the segment's line";
    EXPECT_NEAR(h.point.z, 0, 1e-6);
    // The chord from the last point back to the first is not drawn, yet
    // picked by name: no edge record, no hit.
    EXPECT_FALSE(PickAt(World({1, 1, 0}), 5).hit);
    // Any other kind: the whole line; the hit is the centre projected on the ray.
    h = PickAt(World({2, 1, 0}), 0);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 0);
    const V centre = line.GetWorldCenter();
    EXPECT_NEAR(h.point.z, centre.z, 0.5);
    for (int kind : {1, 2, 8})
      EXPECT_FALSE(PickAt(corner, kind).hit) << kind;
    EXPECT_FALSE(PickAt(World({0, 2, 0}), 0).hit) << "empty corner of the L";
  }
}

TEST_F(LineGL, RectanglesAndTheDrawUserLinesSwitch) {
  const CdnVect2<int> corner = PixelOf(World({2, 2, 0}));
  int kind = 0;
  std::vector<std::int32_t> ids;
  EXPECT_TRUE(line.IsInRect({corner.x - 2, corner.y - 2, corner.x + 2, corner.y + 2}, ctx.get(), &kind, &ids));
  EXPECT_TRUE(ids.empty()) << "no sub-ids for lines";
  const CdnVect2<int> empty = PixelOf(World({0, 2, 0}));
  EXPECT_FALSE(line.IsInRect({empty.x - 2, empty.y - 2, empty.x + 2, empty.y + 2}, ctx.get(), &kind, &ids));
  ctx->SetDrawUserLines(false);
  EXPECT_FALSE(line.IsInRect({0, 0, kSize - 1, kSize - 1}, ctx.get(), &kind, &ids));
  EXPECT_FALSE(PickAt(World({2, 0, 0}), 6).hit);
  DrawLine(line, false);
  const CdnVect2<int> p = PixelOf(World({2, 0, 0}));
  EXPECT_EQ(ColourAt(p.x, p.y), (std::array<int, 3>{255, 255, 255})) << "nothing drawn";
}

TEST_F(LineGL, OnePointDrawsOneDotAndNoOverlay) {
  ctx->SetPointSize(6);
  CsgLine single;
  single.AddSnappedPoint({0, 0, 0});
  CdnColor dot;
  dot.red = 0;
  dot.green = 200;
  dot.blue = 0;
  const CdnColor saved = CsgLine::GetPointColor();
  CsgLine::SetPointColor(dot);
  // Depth-tested as the scene draws: the dot still shows inside its ring.
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  DrawLine(single, false);
  glDisable(GL_DEPTH_TEST);
  const CdnVect2<int> p = PixelOf({0, 0, 0});
  const int y = p.y;
  const auto centre = ColourAt(p.x, y);
  EXPECT_EQ(centre[1], 200) << "the coloured dot";
  EXPECT_LT(centre[0], 100);
  // The black ring around it (0.75 e against 0.5 e, e = 6 x 1.2 + 3).
  const auto ring = ColourAt(p.x + 3, y);
  EXPECT_LT(ring[0] + ring[1] + ring[2], 60);
  EXPECT_EQ(ColourAt(p.x + 20, y), (std::array<int, 3>{255, 255, 255})) << "no segment";
  DrawLine(single, true);
  EXPECT_EQ(ColourAt(p.x, y), (std::array<int, 3>{255, 255, 255})) << "no overlay for one point";
  CsgLine::SetPointColor(saved);
}

}  // namespace line_gl_test
