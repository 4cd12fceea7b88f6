// What the application scene paints into the free 3D view (xvfb-run):
// sky, grid, world axes, triad; the message fade and locator thinning.
#include "MenuWindowFixture.h"

#include "database/elements/CdnConstraint.h"
#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnLocator.h"
#include "kernel/main/CdnKernelNotifiers.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "framework/qt/CdnApplication.h"
#include "preferences/CdnPreferences.h"
#include "preferences/CdnPreferencesNotifiers.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/cameras/CsgLocator.h"
#include "scenegraph/drawing/CsgDrawContext.h"
#include "tools/core/CfcViewTransition.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(SceneDrawRules, MessageAlphaRisesThenFadesOut) {
  struct Case {
    int counter;
    double alpha;
  };
  const Case cases[] = {{0, 0.0}, {50, 0.5}, {100, 1.0}, {230, 1.0}, {240, 0.6}, {255, 0.0}};
  for (const Case& c : cases)
    EXPECT_NEAR(CfcScene::MessageAlpha(c.counter), c.alpha, 1e-12) << c.counter;
}

TEST(SceneDrawRules, DenseLocatorCloudsAreThinnedOnlyWhileNavigating) {
  struct Case {
    std::size_t count;
    bool navigating, thinned;
  };
  const Case cases[] = {{40000, true, false}, {40001, true, true}, {40001, false, false}, {100, true, false}};
  for (const Case& c : cases)
    EXPECT_EQ(CfcScene::ThinsLocators(c.count, c.navigating), c.thinned) << c.count;
}

class SceneDrawing : public MenuWindowFixture {
protected:
  void SetUp() override {
    MenuWindowFixture::SetUp();
    if (IsSkipped()) return;
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view = window->GetView();
    ASSERT_NE(view, nullptr);
    ctx = view->GetDrawContext();
    preferences = CdnApplication::GetPreferences();
    ASSERT_NE(preferences, nullptr);
  }
  void TearDown() override {
    CfcViewTransition::Get().Stop();
    MenuWindowFixture::TearDown();
  }
  CfcScene& Scene() { return window->GetKernel()->Scene(); }
  // Sky and clear colours; the sky list is rebuilt at the next paint.
  void SetBackground(const CdnColour& horizon, const CdnColour& poles) {
    preferences->Set3DBackgroundColor(horizon);
    preferences->Set3DBackgroundColorTop(poles);
    preferences->Set3DBackgroundColorBottom(poles);
    Cdn3DPrefsChangeNotifier changed;
    CdnPublisher::Publish(&changed);
  }
  QImage Frame() {
    QImage frame = view->grabFramebuffer();
    if (frame.format() == QImage::Format_RGBA8888_Premultiplied || frame.format() == QImage::Format_RGBA8888)
      frame.reinterpretAsFormat(QImage::Format_RGBX8888);
    else
      frame.reinterpretAsFormat(QImage::Format_RGB32);
    return frame;
  }
  // The frame pixel (top-left origin) a world point projects to.
  QPoint PixelOf(const CdnVect3<double>& p) {
    const double world[4] = {p.x, p.y, p.z, 1.0};
    const CdnVect2<double> v = ctx->WorldToViewport(world);
    return {int(v.x), ctx->GetViewportHeight() - 1 - int(v.y)};
  }
  // Whether a pixel within one of the point has the colour (tolerance 12).
  static bool Near(const QImage& frame, QPoint at, const QColor& colour) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const QColor c = frame.pixelColor(at.x() + dx, at.y() + dy);
        if (std::abs(c.red() - colour.red()) <= 12 && std::abs(c.green() - colour.green()) <= 12 &&
            std::abs(c.blue() - colour.blue()) <= 12)
          return true;
      }
    return false;
  }

  // The red channel summed over five pixels across a line (across rows for
  // a horizontal line).
  static int GreyAcross(const QImage& frame, QPoint at, bool horizontal) {
    int sum = 0;
    for (int d = -2; d <= 2; ++d)
      sum += frame.pixelColor(at.x() + (horizontal ? 0 : d), at.y() + (horizontal ? d : 0)).red();
    return sum;
  }

  Cfc3DView* view = nullptr;
  CsgDrawContext* ctx = nullptr;
  CdnPreferences* preferences = nullptr;
};

TEST_F(SceneDrawing, TheFirstPaintDrawsNoSkyTheSecondDoes) {
  // Hidden, the colour change's refresh paints nothing: the two grabs are
  // the first and second paints after it.
  window->hide();
  QTest::qWait(20);
  SetBackground(CdnPreferences::Rgb(250, 0, 0), CdnPreferences::Rgb(0, 0, 250));
  EXPECT_FALSE(Scene().HasSkyList());
  const QImage first = Frame(), second = Frame();
  const QPoint corner(4, 4);
  EXPECT_EQ(first.pixelColor(corner), QColor(250, 0, 0));
  const QColor sky = second.pixelColor(corner);
  EXPECT_GT(sky.blue(), 150) << "the pole colour dominates away from the horizon";
  EXPECT_LT(sky.red(), 100);
  EXPECT_TRUE(Scene().HasSkyList());
}

TEST_F(SceneDrawing, FreeViewShowsGridWorldAxesAndTriad) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  preferences->SetGridColor(CdnPreferences::Rgb(255, 255, 255));
  ctx->SetDrawGrid(true);
  Frame();
  const QImage frame = Frame();
  // An empty scene: grid extent 1, lines every 0.1, white blended at alpha
  // 127 over black (a smoothed line spreads that over neighbouring pixels).
  struct Case {
    CdnVect3<double> point;
    bool horizontal;
    int grey;
  };
  const Case cases[] = {{{0.3, -0.55, 0}, false, 127},
                        {{-0.9, 0.25, 0}, false, 127},
                        {{-0.55, -0.7, 0}, true, 127},
                        {{0.35, -0.55, 0}, false, 0},  // between two lines
                        {{1.3, -0.55, 0}, false, 0}};  // beyond the extent
  for (const Case& c : cases)
    EXPECT_NEAR(GreyAcross(frame, PixelOf(c.point), c.horizontal), c.grey, 20) << c.point;
  // World axes from the origin.
  EXPECT_TRUE(Near(frame, PixelOf({0.55, 0, 0}), QColor(255, 0, 0)));
  EXPECT_TRUE(Near(frame, PixelOf({0, 0.55, 0}), QColor(0, 255, 0)));
  // The triad: a 64-pixel square at the bottom-left corner, X to the right.
  const int h = frame.height();
  EXPECT_TRUE(Near(frame, QPoint(32 + 12, h - 1 - 32), QColor(255, 0, 0)));
  EXPECT_TRUE(Near(frame, QPoint(32, h - 1 - 32 - 12), QColor(0, 255, 0)));

  // Drawing mode 4 hides the axes and the triad.
  ctx->SetDrawingMode(4, false);
  const QImage hidden = Frame();
  ctx->SetDrawingMode(0, false);
  EXPECT_FALSE(Near(hidden, PixelOf({0.55, 0, 0}), QColor(255, 0, 0)));
  EXPECT_FALSE(Near(hidden, QPoint(32 + 12, h - 1 - 32), QColor(255, 0, 0)));
}

TEST_F(SceneDrawing, DistanceConstraintsShowOnlyInTheConstraintStage) {
  SetBackground(CdnPreferences::Rgb(0, 0, 0), CdnPreferences::Rgb(0, 0, 0));
  preferences->SetConstraintColor(CdnPreferences::Rgb(0, 200, 200));
  CdnDatabase* db = window->GetKernel()->Database();
  std::vector<std::int32_t> nodes;
  for (const CdnVect3<double>& p : {CdnVect3<double>(-0.2, -0.6, 0), CdnVect3<double>(0.8, -0.6, 0)}) {
    auto* locator = new CdnLocator;
    locator->SetPosition(p);
    db->AddLocator(locator, false);
  }
  CdnDatabaseLoadedNotifier loaded;
  CdnPublisher::Publish(&loaded);
  auto* distance = new CdnPointConstraint(CdnPointConstraint::Distance);
  for (auto it = db->GetLocatorIterator(); !it.IsDone(); it.Next())
    distance->AddLocator(Scene().LocatorIdToEntityId(it.Current()->GetId()));
  db->AddGeometricConstraint(distance, false);
  const QPoint middle = PixelOf({0.3, -0.6, 0});
  struct Case {
    std::int32_t stage;
    int green;  // the constraint colour's green across the shaft
  };
  for (const Case& c : {Case{0, 0}, Case{2, 200}}) {
    window->GetKernel()->App().SetStage(c.stage);
    Frame();
    const QImage frame = Frame();
    int green = 0;
    for (int d = -2; d <= 2; ++d)
      green = std::max(green, frame.pixelColor(middle.x(), middle.y() + d).green());
    EXPECT_NEAR(green, c.green, 30) << c.stage;
  }
}

TEST_F(SceneDrawing, LocatorsAreThinnedAboveFortyThousandWhileFlying) {
  CdnDatabase* db = window->GetKernel()->Database();
  struct Case {
    int count;
    std::size_t drawnWhileFlying;
  };
  // Every fifth node (index modulo 5 equal to 1) when thinned.
  const Case cases[] = {{40000, 40000}, {40001, 8000}};
  int made = 0;
  for (const Case& c : cases) {
    for (; made < c.count; ++made) {
      auto* node = new CsgLocator(db);
      node->GetTransform().SetTranslation({made * 1e-4, 0, 0});
      db->AddEntity(node, false);
    }
    Scene().InvalidateAll();
    ctx->MarkNeedsRebuild();
    CfcViewTransition::Get().Start(*view->GetCamera(), nullptr, {0, 0, 20});
    Frame();
    EXPECT_EQ(Scene().GetLastLocatorsDrawn(), c.drawnWhileFlying) << c.count;
    CfcViewTransition::Get().Stop();
    Frame();
    EXPECT_EQ(Scene().GetLastLocatorsDrawn(), std::size_t(c.count)) << c.count;
  }
}

}  // namespace
