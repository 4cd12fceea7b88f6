// The snapping menu's GL_SELECT pick: each item's centre picks that item, a
// grid over the menu agrees with an analytic hit test of the same shapes,
// points outside every item pick nothing, and moving within one item does
// not count as a change. Needs an X display (xvfb-run).
#include "QtTestSupport.h"
#include "ToolsEditorWindow.h"
#include "editor/Cfc3DView.h"
#include "framework/CdnTool.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgFreeCamEditor.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/CfcSnappingMenu.h"

#include <QtTest/QTest>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zp;

namespace snapping_menu_test {

using P = CdnVect2<double>;

// The menu's shapes in its own square, as the menu lays them out.
struct Shapes {
  double L = 0.8f, a = 0.5f * 0.8f, b = 0.866f * 0.8f;
  double d = b / 2, e = a / 2, c = a;
  std::vector<std::vector<P>> Faces() const {
    return {{{0, 0}, {d, -e}, {d, e}, {0, c}},     // 7
            {{0, 0}, {-d, -e}, {0, -c}, {d, -e}},  // 8
            {{0, 0}, {-d, -e}, {-d, e}, {0, c}}};  // 9
  }
  std::vector<P> Tips() const { return {{b, -a}, {0, L}, {-b, -a}}; }  // 4, 5, 6
  // The arrow heads: tip and the two back corners.
  std::vector<std::vector<P>> Heads() const {
    const double f = 0.25f * 0.8f, g = std::sqrt(3.0f) * float(f) / 2;
    return {{{b, -a}, {b - f, -a}, {b - f / 2, g - a}},
            {{0, L}, {f / 2, L - g}, {-f / 2, L - g}},
            {{-b, -a}, {f / 2 - b, g - a}, {f - b, -a}}};
  }
};

double SegmentDistance(const P& p, const P& a, const P& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

bool InConvex(const P& p, const std::vector<P>& poly) {
  int sign = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const P& a = poly[i];
    const P& b = poly[(i + 1) % poly.size()];
    const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const int s = cross > 0 ? 1 : (cross < 0 ? -1 : 0);
    if (s && sign && s != sign) return false;
    if (s) sign = s;
  }
  return true;
}

// Distance in menu units from p to the nearest item (0 inside a face or an
// arrow head, or on a shaft).
double DistanceToItems(const P& p) {
  const Shapes s;
  double best = 1e9;
  for (const auto& face : s.Faces()) {
    if (InConvex(p, face)) return 0;
    for (std::size_t i = 0; i < face.size(); ++i)
      best = std::min(best, SegmentDistance(p, face[i], face[(i + 1) % face.size()]));
  }
  for (const auto& head : s.Heads()) {
    if (InConvex(p, head)) return 0;
    for (std::size_t i = 0; i < head.size(); ++i)
      best = std::min(best, SegmentDistance(p, head[i], head[(i + 1) % head.size()]));
  }
  for (const P& tip : s.Tips())
    best = std::min(best, SegmentDistance(p, {0, 0}, tip));
  return best;
}

class SnappingMenuPick : public ::testing::Test {
protected:
  static constexpr int kViewport = 400;
  void SetUp() override {
    TestApp();
    gl = std::make_unique<GLTestContext>(kViewport);
    if (!gl->Valid()) GTEST_SKIP() << "no X display with OpenGL";
    glViewport(0, 0, kViewport, kViewport);
    camera.SetAspectRatio(1);
    CsgFreeCamEditor editor(&camera);
    editor.SetFieldOfView(50);
    camera.GetTransform().SetTranslation({0, 0, 10});
    editor.LookAt({0, 0, 0}, {0, 1, 0});
    ctx = std::make_unique<CsgDrawContext>(&camera);
    ctx->SetViewportSize(kViewport, kViewport);
    ctx->SetSnappingTolerance(4);
    menu.open = 1;
    menu.x = 200;
    menu.y = 150;
  }
  int PickAt(const P& m) {
    const P v = CfcSnappingMenu::MenuToViewport(menu.x, menu.y, m);
    menu.Pick(ctx.get(), {int(std::lround(v.x)), int(std::lround(v.y))});
    return menu.item;
  }

  std::unique_ptr<GLTestContext> gl;
  CsgCamera camera;
  std::unique_ptr<CsgDrawContext> ctx;
  CfcSnappingMenu menu;
};

TEST_F(SnappingMenuPick, EachItemsCentrePicksThatItem) {
  const Shapes s;
  struct Case {
    int item;
    P centre;
  } cases[] = {
      {4, {0.75 * s.b, -0.75 * s.a}}, {5, {0, 0.75 * s.L}}, {6, {-0.75 * s.b, -0.75 * s.a}},
      {7, {s.d / 2, s.c / 4}},        {8, {0, -s.c / 2}},   {9, {-s.d / 2, s.c / 4}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PickAt(c.centre), c.item) << c.item;
    EXPECT_EQ(DistanceToItems(c.centre), 0) << c.item;
  }
  // Outside every item (the corners of the square, beyond the tips).
  for (const P& m : {P{1.0, 1.0}, P{-1.0, -1.0}, P{1.0, -1.0}, P{-0.9, 0.9}, P{0, -0.9}}) {
    EXPECT_EQ(PickAt(m), -1) << m.x << "," << m.y;
    EXPECT_FALSE(menu.Pick(ctx.get(), {0, 0}));
  }
}

TEST_F(SnappingMenuPick, GridAgreesWithTheAnalyticHitTest) {
  // One pixel is 2.2 / 200 menu units; points within the pick square (and a
  // pixel and a half for the wide lines) of an outline are left out as
  // undecided.
  const double pixel = 2.2 / CfcSnappingMenu::kSize;
  const double margin = (ctx->GetSnappingTolerance() / 2.0 + 2.5) * pixel * std::sqrt(2.0);
  int decided = 0;
  for (int i = -10; i <= 10; ++i)
    for (int j = -10; j <= 10; ++j) {
      const P m{i * 0.1, j * 0.1};
      const double distance = DistanceToItems(m);
      if (distance > 0 && distance < margin) continue;
      // Where items overlap the nearest wins; only hit or miss is compared.
      EXPECT_EQ(PickAt(m) != -1, distance == 0) << m.x << "," << m.y;
      ++decided;
    }
  EXPECT_GT(decided, 350);
}

TEST(SnappingMenuView, MovingWithinOneItemIsNoChange) {
  TestApp();
  if (!HasDisplay()) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  Cfc3DView view;
  view.resize(400, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view, kHangGuardMs));
  CsgDrawContext* ctx = view.GetDrawContext();
  ASSERT_NE(ctx, nullptr);
  const int height = ctx->GetViewportHeight();
  CfcSnappingMenu menu;
  menu.open = 1;
  menu.x = 200;
  menu.y = 150;
  auto moveTo = [&](const P& m) {
    const P v = CfcSnappingMenu::MenuToViewport(menu.x, menu.y, m);
    CdnToolEvent event(&view, kToolMouseEvent, int(std::lround(v.x)), height - int(std::lround(v.y)));
    return menu.OnMouseMove(event);
  };
  EXPECT_TRUE(moveTo({0, -0.2}));
  EXPECT_EQ(menu.item, 8);
  EXPECT_TRUE(menu.changed);
  menu.changed = false;
  EXPECT_TRUE(moveTo({0.02, -0.25}));  // still the Y plane: a hit, no change
  EXPECT_EQ(menu.item, 8);
  EXPECT_FALSE(menu.changed);
  EXPECT_TRUE(moveTo({1.0, 1.0}));  // leaving the item is a change
  EXPECT_EQ(menu.item, -1);
  EXPECT_TRUE(menu.changed);
}

}  // namespace snapping_menu_test
