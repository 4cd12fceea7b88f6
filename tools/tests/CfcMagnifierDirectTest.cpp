// The magnifier in direct mode over the box scene (xvfb-run): Shift snaps it
// onto the nearest guide, the target point slides along the guide's 3D
// line, the owner is asked for the image at the target, the guides are
// refreshed, and the cursor goes to the target's pixel; a zoom key asks
// again at the new zoom; the companion hands its keys to the main window.
#include "ToolsBoxScene.h"

#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcMagnifier.h"
#include "imaging/model/CdnImageT.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <QtGui/QCursor>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <memory>
#include <vector>

using namespace zp;

namespace {

using DV = CdnVect3<double>;

// An owner that supplies a plain image and one guide, recording each call.
class DirectOwner : public IfcMagnifierOwner {
public:
  void OnMagnifierEscape() override { ++escapes; }
  bool SuppliesMagnifiedImages() const override { return true; }
  const CdnImage* RenderMagnified(CsgDrawContext* ctx, double zoom, const DV& point) override {
    contexts.push_back(ctx);
    zooms.push_back(zoom);
    points.push_back(point);
    image = std::make_unique<CdnImageT<CdnColor>>(256, 256, 0);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x)
        image->At(x, y) = CdnColor{160, 90, 40};
    return image.get();
  }
  void ComputeGuides(std::vector<CfcGuideSegment2D>& s, std::vector<CfcGuideLine3D>& l) override {
    ++guideCalls;
    s = segments;
    l = lines;
  }
  void SetCursorPixel(const CdnVect2<double>& pixel) override { cursors.push_back(pixel); }

  std::vector<CfcGuideSegment2D> segments;
  std::vector<CfcGuideLine3D> lines;
  std::vector<CsgDrawContext*> contexts;
  std::vector<double> zooms;
  std::vector<DV> points;
  std::vector<CdnVect2<double>> cursors;
  std::unique_ptr<CdnImageT<CdnColor>> image;
  int escapes = 0, guideCalls = 0;
};

class MagnifierDirectScene : public ToolsBoxScene {
protected:
  void SetUp() override {
    ToolsBoxScene::SetUp();
    if (!window) return;
    CdnPreferences* preferences = window->GetEditorContext().Preferences();
    size = preferences->GetMagnifierSize();
    zoom = preferences->GetMagnifierZoom();
  }
  void TearDown() override {
    if (CdnPreferences* preferences = window ? window->GetEditorContext().Preferences() : nullptr) {
      preferences->SetMagnifierSize(size);
      preferences->SetMagnifierZoom(zoom);
    }
    ToolsBoxScene::TearDown();
  }
  static void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &press);
  }
  std::int32_t size = 256, zoom = 2;
};

TEST_F(MagnifierDirectScene, ShiftSlidesTheTargetAlongTheGuideAndTheOwnerSuppliesTheImage) {
  window->GetEditorContext().Preferences()->SetMagnifierSize(200);
  DirectOwner owner;
  // Two guides 20 and 50 pixels below the window's centre (100, 100): the
  // nearer one is taken. Each segment spans the window; its 3D line joins
  // two cube corners.
  const DV p(-0.5, 0.5, 0.5), q(0.5, 0.5, 0.5);
  owner.segments = {{0, 150, 200, 150}, {0, 120, 200, 120}};
  owner.lines = {{DV(0, 0, 0), DV(1, 1, 1)}, {p, q}};
  CfcMagnifier magnifier(view, &owner, nullptr, shots[0], 320, 240, 4, 200, true, view->GetEditorContext());
  ASSERT_TRUE(magnifier.IsDirect());
  magnifier.SetGuideLines(owner.lines, owner.segments, view->GetDrawContext());
  ASSERT_EQ(magnifier.GetGuidePolylines().size(), 2u) << "direct mode: one polyline per segment, as given";
  EXPECT_EQ(magnifier.GetGuidePolylines()[1][1].x, 200);

  // Without Shift a pointer move changes nothing.
  magnifier.MoveBy(15, 5);
  EXPECT_TRUE(owner.points.empty());

  owner.segments = {{0, 120, 200, 120}};
  owner.lines = {{p, q}};
  ASSERT_EQ(GetActive3DView(), view);
  // The press of Shift itself carries the state before it, as X11 sends it.
  Key(&magnifier, Qt::Key_Shift);
  EXPECT_EQ(magnifier.GetCurrentLine(), 1) << "the nearer guide";
  ASSERT_EQ(owner.points.size(), 1u);
  // The foot (100, 120) lies half way along the segment.
  const DV middle = (p + q) * 0.5;
  EXPECT_NEAR((magnifier.GetTargetPoint() - middle).Length(), 0.0, 1e-12);
  EXPECT_NEAR((owner.points[0] - middle).Length(), 0.0, 1e-12);
  EXPECT_EQ(owner.zooms[0], 4);
  EXPECT_EQ(owner.contexts[0], view->GetDrawContext());
  EXPECT_EQ(owner.guideCalls, 1);
  ASSERT_EQ(magnifier.GetGuidePolylines().size(), 1u) << "the owner's recomputed guides replace the old ones";
  // The cursor stands on the target's pixel; the owner hears of it.
  const double h[4] = {middle.x, middle.y, middle.z, 1};
  const CdnVect2<double> pixel = view->GetDrawContext()->WorldToViewport(h);
  ASSERT_EQ(owner.cursors.size(), 1u);
  EXPECT_NEAR(owner.cursors[0].x, pixel.x, 1e-9);
  EXPECT_NEAR(owner.cursors[0].y, pixel.y, 1e-9);
  EXPECT_EQ(QCursor::pos(), view->mapToGlobal(QPoint(int(pixel.x), view->height() - int(pixel.y))));
  // The owner's image is shown: side int(200 / 4).
  ASSERT_NE(magnifier.GetViewImage(), nullptr);
  EXPECT_EQ(magnifier.GetViewImage()->width(), 50);
  EXPECT_EQ(magnifier.GetViewImage()->pixel(10, 30), qRgb(40, 90, 160));

  // ] on the companion reaches the main window: zoom 5, asked again at the
  // same target, image side int(200 / 5).
  CfcMagnifier companion(view, &owner, nullptr, shots[0], 320, 240, 4, 120, true, view->GetEditorContext());
  companion.SetLinked(false, &magnifier);
  magnifier.SetLinked(true, &companion);
  Key(&companion, Qt::Key_BracketRight);
  EXPECT_EQ(magnifier.GetZoom(), 5);
  EXPECT_EQ(companion.GetZoom(), 4);
  EXPECT_EQ(window->GetEditorContext().Preferences()->GetMagnifierZoom(), 5);
  ASSERT_EQ(owner.zooms.size(), 2u);
  EXPECT_EQ(owner.zooms[1], 5);
  EXPECT_NEAR((owner.points[1] - middle).Length(), 0.0, 1e-12);
  EXPECT_EQ(magnifier.GetViewImage()->width(), 40);
  Key(&companion, Qt::Key_Escape);
  EXPECT_EQ(owner.escapes, 1);
}

}  // namespace
