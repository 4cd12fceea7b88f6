// Rulers drawn and picked in an off-screen framebuffer: ends, arms and
// segments picked by both pick methods; a pick of kind 0 on an end answers
// that end; the angle sector is drawn translucent; selected rulers keep out
// of the ordinary passes. Needs an X display (xvfb-run).
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/drawing/CsgMaterial.h"
#include "scenegraph/meshes/CsgRuler.h"

#include "GLTestPort.h"
#include "OffscreenView.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace zp;

namespace ruler_gl_test {

using V = CdnVect3<double>;
constexpr int kSize = 128;

class RulerGL : public ::testing::Test {
protected:
  void SetUp() override {
    if (!view.Open(kSize, {0, 0, 6})) GTEST_SKIP() << "no X display with OpenGL";
    ctx->SetSnappingTolerance(4);
  }
  void TearDown() override { CsgMesh::SetPickMethod(CsgMesh::PickCpu); }
  // The pick pixel of a world point (rows counted as the picks count them).
  CdnVect2<int> PixelOf(const V& p) { return view.PixelOf(p); }
  struct Hit {
    bool hit = false;
    std::int32_t sub = -1;
    V point{0, 0, 0};
  };
  Hit PickAt(CsgRuler& ruler, const V& world, int kind) {
    Hit h;
    h.hit = ruler.Pick(PixelOf(world), ctx.get(), &h.point, &kind, &h.sub);
    return h;
  }
  void ExpectNear(const V& a, const V& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
  // The brightest red value in the 3 x 3 pixels around (x, y): a line on a
  // pixel boundary lights either row.
  int GreyAt(int x, int y) {
    unsigned char rgba[3 * 3 * 4] = {};
    glReadPixels(x - 1, y - 1, 3, 3, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    int best = 0;
    for (int i = 0; i < 9; ++i)
      best = std::max(best, int(rgba[4 * i]));
    return best;
  }
  void Clear() {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  void Draw(CsgRuler& ruler, CsgMaterial& material) {
    camera.LoadGLMatrices();
    glPushMatrix();
    glMultMatrixd(ruler.GetWorldMatrix().Data());
    ruler.DrawContents(ctx.get(), &material);
    glPopMatrix();
    glFinish();
  }

  scenegraph_gl::OffscreenView view;
  CsgCamera& camera = view.camera;
  std::unique_ptr<CsgDrawContext>& ctx = view.ctx;
};

TEST_F(RulerGL, EndsAndSegmentsArePickedByBothMethods) {
  CsgDistanceRuler ruler(-1.5, -0.5, 0, 1.5, 0.5, 0);
  ruler.GetTransform().SetRotation({0, 0, 0.2});
  const V first = ruler.PointToWorld(ruler.GetFirstPoint()), second = ruler.PointToWorld(ruler.GetSecondPoint());
  for (CsgMesh::PickMethod method : {CsgMesh::PickGLSelect, CsgMesh::PickCpu}) {
    SCOPED_TRACE(method);
    CsgMesh::SetPickMethod(method);
    // Kind 0 on the second end: vertex 1, answered as that end (there is
    // no edge 1 to read the name as).
    Hit h = PickAt(ruler, second, 0);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 1);
    ExpectNear(h.point, second, 1e-9);
    h = PickAt(ruler, first, 6);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 0);
    // Kind 5 on the middle: edge 0, a point on the segment's line.
    const V middle = (first + second) * 0.5;
    h = PickAt(ruler, middle, 5);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 0);
    EXPECT_LT((h.point - middle).Cross(second - first).Length() / (second - first).Length(), 1e-6);
    EXPECT_FALSE(PickAt(ruler, {0, 2, 0}, 0).hit);
    EXPECT_FALSE(PickAt(ruler, second, 8).hit);
    ctx->SetDrawDimensions(false);
    EXPECT_FALSE(PickAt(ruler, second, 0).hit);
    std::vector<std::int32_t> ids;
    int kind = 0;
    EXPECT_FALSE(ruler.IsInRect({0, 0, kSize - 1, kSize - 1}, ctx.get(), &kind, &ids));
    ctx->SetDrawDimensions(true);
    EXPECT_TRUE(ruler.IsInRect({0, 0, kSize - 1, kSize - 1}, ctx.get(), &kind, &ids));
    EXPECT_EQ(ids.size(), 3u) << "two vertices and one edge";
  }
}

TEST_F(RulerGL, AngleRulerArmEndsAnswerTheirVertexIndices) {
  CsgAngleRuler ruler(-1, -1, 0, 1.5, -1, 0, -1, 1.5, 0);
  const V apex = ruler.PointToWorld(ruler.GetFirstPoint());
  const V armEnd = ruler.PointToWorld(ruler.GetSecondArmEnd());
  for (CsgMesh::PickMethod method : {CsgMesh::PickGLSelect, CsgMesh::PickCpu}) {
    SCOPED_TRACE(method);
    CsgMesh::SetPickMethod(method);
    Hit h = PickAt(ruler, armEnd, 6);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 3);
    ExpectNear(h.point, armEnd, 1e-9);
    h = PickAt(ruler, apex, 6);
    ASSERT_TRUE(h.hit);
    EXPECT_EQ(h.sub, 0) << "the apex copy counts as the apex";
  }
}

// A ruler seen along its length has both ends under one pixel: the pick
// answers the end nearer the eye, with Pick Through on as well.
TEST_F(RulerGL, TheNearerOfTwoEndsIsPickedWhateverPickThroughSays) {
  CsgDistanceRuler ruler(0, 0, -1, 0, 0, 1);
  const V nearer = ruler.PointToWorld(ruler.GetSecondPoint());
  ASSERT_GT(nearer.z, ruler.PointToWorld(ruler.GetFirstPoint()).z) << "the eye sits on +z";
  const bool pickNearest = CsgDrawContext::GetPickNearest();
  for (CsgMesh::PickMethod method : {CsgMesh::PickGLSelect, CsgMesh::PickCpu})
    for (const bool nearest : {true, false}) {
      SCOPED_TRACE(testing::Message() << method << " pick nearest " << nearest);
      CsgMesh::SetPickMethod(method);
      CsgDrawContext::SetPickNearest(nearest);
      for (const int kind : {0, 6}) {
        const Hit h = PickAt(ruler, nearer, kind);
        ASSERT_TRUE(h.hit) << kind;
        EXPECT_EQ(h.sub, 1) << kind;
        ExpectNear(h.point, nearer, 1e-9);
      }
    }
  CsgDrawContext::SetPickNearest(pickNearest);
}

TEST_F(RulerGL, SectorIsTranslucentAndSelectedRulersStayOut) {
  CsgDrawContext::SetRulerColor({250, 250, 250});
  CsgDefaultMaterial plain;
  CsgSelectionMaterial selection;
  CsgAngleRuler angle(-1, -1, 0, 1.5, -1, 0, -1, 1.5, 0);
  // Inside the sector, away from its label.
  const CdnVect2<int> inside = PixelOf({-0.85, -0.05, 0});
  Clear();
  Draw(angle, plain);
  const int sector = GreyAt(inside.x, inside.y);
  EXPECT_GT(sector, 5);
  EXPECT_LT(sector, 40) << "alpha 20 over black";
  angle.SetSelected(true);
  Clear();
  Draw(angle, plain);
  Draw(angle, selection);
  EXPECT_EQ(GreyAt(inside.x, inside.y), 0);

  CsgDistanceRuler distance(-1.5, 0, 0, 1.5, 0, 0);
  const CdnVect2<int> onShaft = PixelOf({0.5, 0, 0});
  Clear();
  Draw(distance, plain);
  EXPECT_GT(GreyAt(onShaft.x, onShaft.y), 200);
  distance.SetSelected(true);
  Clear();
  Draw(distance, plain);
  EXPECT_EQ(GreyAt(onShaft.x, onShaft.y), 0) << "selected: only the selection pass draws it";
}

// The port's text calls, with the colour set just before each.
class TextRecordingPort : public scenegraph_gl::GLTestPort {
public:
  struct Text {
    V at;
    std::string text;
    std::uint8_t bgr[3];
  };
  void SetDrawColourBytes(const std::uint8_t* bgr) override { std::copy(bgr, bgr + 3, colour); }
  void DrawTextAt3D(double x, double y, double z, const CdnString& text, int, int) override {
    texts.push_back({{x, y, z}, text.ToUtf8(), {colour[0], colour[1], colour[2]}});
  }
  std::uint8_t colour[3] = {0, 0, 0};
  std::vector<Text> texts;
};

// A distance ruler's label: the measure in the user's unit, 10 pixels beside
// the ruler over its translucent backdrop, written in the ruler colour.
TEST_F(RulerGL, DistanceLabelSitsBesideTheRulerOverItsBackdrop) {
  CsgDrawContext::SetRulerColor({10, 20, 250});
  CsgDrawContext::SetDistanceUnits(2);
  CsgDrawContext::SetMeasurementDecimals(2);
  TextRecordingPort port;
  ctx->SetPort(&port);
  CsgDefaultMaterial plain;
  CsgDistanceRuler distance(-1.5, -0.5, 0, 1.5, -0.5, 0);
  Clear();
  Draw(distance, plain);
  ctx->SetPort(nullptr);
  ASSERT_EQ(port.texts.size(), 1u);
  const TextRecordingPort::Text& label = port.texts[0];
  EXPECT_EQ(label.text, "3.00");
  EXPECT_EQ(label.bgr[0], 10);
  EXPECT_EQ(label.bgr[1], 20);
  EXPECT_EQ(label.bgr[2], 250);
  // Node coordinates: the origin is the ruler's middle.
  const V world = distance.PointToWorld(label.at);
  const CdnVect2<int> middle = PixelOf({0, -0.5, 0}), at = PixelOf(world);
  EXPECT_NEAR(world.x, 0, 1e-9);
  EXPECT_NEAR(at.y - middle.y, 10, 1);
  // Inside the box (a quarter of the text's width along, half a font size
  // up), away from the arrow: alpha 70 of white over black.
  const int box = GreyAt(at.x + 9, at.y + 6);
  EXPECT_GT(box, 50);
  EXPECT_LT(box, 90);
  CsgDrawContext::SetRulerColor({250, 250, 250});
}

}  // namespace ruler_gl_test
