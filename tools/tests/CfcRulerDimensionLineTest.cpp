// The ruler's dimension line when the ruler lies along the view direction
// (xvfb-run): the offset falls back to the x axis, then to the y axis, so the
// extension and dimension lines still show beside the ruler's point image.
#include "ToolsEditorWindow.h"

#include "editor/Cfc3DView.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "scenegraph/meshes/CsgRuler.h"
#include "tools/CfcRulerTool.h"
#include "tools/CfcToolController.h"

#include <QtGui/QImage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace zp;

namespace {

using DimVec = CdnVect3<double>;

class RulerAlongViewScene : public ToolsEditorWindow {
protected:
  QImage Paint() {
    view->Refresh();
    return view->grabFramebuffer();
  }
  // The window pixel of a world point in the grabbed image.
  QPoint ImagePixel(const QImage& image, const DimVec& p) const {
    CsgDrawContext* ctx = view->GetDrawContext();
    const double h[4] = {p.x, p.y, p.z, 1};
    const CdnVect2<double> v = ctx->WorldToViewport(h);
    const double ratio = image.width() / double(ctx->GetViewportWidth());
    return QPoint(int(std::lround(v.x * ratio)), int(std::lround((ctx->GetViewportHeight() - v.y) * ratio)));
  }
};

TEST_F(RulerAlongViewScene, DimensionLineFallsBackToTheXThenYAxis) {
  struct Case {
    const char* name;
    DimVec eye, rotation, axis;  // axis: the ruler's direction, the camera's view direction
    QPoint screen;               // where the extension lines run on screen
  } cases[] = {
      {"view along -z: offset (B - A) x X = -Y, downwards", {0, 0, 5}, {0, 0, 0}, {0, 0, -1}, {0, 1}},
      {"view along -x: (B - A) x X vanishes, (B - A) x Y = -Z, to the right",
       {5, 0, 0},
       {0, std::numbers::pi / 2, 0},
       {-1, 0, 0},
       {1, 0}},
  };
  controller->SelectToolByType(typeid(CfcRulerTool));
  auto* tool = dynamic_cast<CfcRulerTool*>(controller->GetSelectedTool());
  ASSERT_NE(tool, nullptr);
  CsgCamera* camera = view->GetCamera();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->GetTransform().Reset();
    camera->GetTransform().SetTranslation(c.eye);
    camera->GetTransform().SetRotation(c.rotation);
    const DimVec v = camera->DirectionToWorld({0, 0, -1});
    ASSERT_LT((v - c.axis).Length(), 1e-12) << "the camera looks along the ruler";
    tool->ClearRulers();
    const QImage plain = Paint();
    tool->SetRulerKind(1);
    CsgDistanceRuler* ruler = tool->GetDistanceRuler();
    ASSERT_NE(ruler, nullptr);
    ruler->SetPoints({0, 0, 0}, c.axis);
    // The ruler node keeps its own translation: its ends in world space.
    const DimVec a = ruler->PointToWorld(ruler->GetFirstPoint()), b = ruler->PointToWorld(ruler->GetSecondPoint());
    const DimVec n = (b - a).Cross(v);
    ASSERT_TRUE(std::fabs(n.x) <= 1e-10 && std::fabs(n.y) <= 1e-10 && std::fabs(n.z) <= 1e-10)
        << "(B - A) x v vanishes";
    const QImage drawn = Paint();
    ASSERT_EQ(drawn.size(), plain.size());
    const QPoint centre = ImagePixel(drawn, a);
    ASSERT_TRUE(drawn.rect().adjusted(30, 30, -30, -30).contains(centre));
    const double ratio = drawn.width() / double(view->GetDrawContext()->GetViewportWidth());
    // Beyond the end points (8 px across): the extension line from A runs
    // 18 px, the dimension line sits 12 px off the ruler.
    const auto changedAlong = [&](const QPoint& dir) {
      int rows = 0;
      for (int k = 7; k <= 15; ++k) {
        bool changed = false;
        for (int w = -1; w <= 1; ++w) {
          const QPoint at = centre + dir * int(std::lround(k * ratio)) + QPoint(dir.y(), dir.x()) * w;
          changed = changed || drawn.pixel(at) != plain.pixel(at);
        }
        rows += changed;
      }
      return rows;
    };
    EXPECT_GE(changedAlong(c.screen), 7) << "extension and dimension lines beside the ruler";
    EXPECT_EQ(changedAlong(-c.screen), 0);
    EXPECT_EQ(changedAlong(QPoint(c.screen.y(), c.screen.x())), 0);
    EXPECT_EQ(changedAlong(QPoint(-c.screen.y(), -c.screen.x())), 0);
  }
  tool->ClearRulers();
}

}  // namespace
