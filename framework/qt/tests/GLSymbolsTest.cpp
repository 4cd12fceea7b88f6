// Symbols drawn into a framebuffer object and read back.
#include "QtTestSupport.h"

#include "framework/qt/CdnGLSymbols.h"

#include <QtGui/qopengl.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {
class GLSymbols : public ::testing::Test {
protected:
  void SetUp() override {
    gl = std::make_unique<GLTestContext>(64);
    // Skipping here leaves out the test body, but TearDown() still runs, which is why it checks
    // the context again.
    if (!gl->Valid()) GTEST_SKIP() << "no X display for an OpenGL context";
    // Starts each test with no cached display lists, so the first draw of a symbol has to build
    // its own.
    DeleteSymbolLists();
  }
  void TearDown() override {
    // Display lists belong to the context, so they are deleted while it still exists.
    if (gl && gl->Valid()) DeleteSymbolLists();
  }
  // Draws once and reads the framebuffer back.
  QImage Draw(const std::function<void()>& draw) {
    gl->Begin();
    draw();
    // Waits until the drawing is complete before the pixels are read.
    glFinish();
    return gl->Grab();
  }
  static int Lit(const QImage& image) {
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        lit += qRed(image.pixel(x, y)) > 127;
    return lit;
  }
  std::unique_ptr<GLTestContext> gl;
};

TEST_F(GLSymbols, FirstCallOfEveryCachedSymbolDrawsAsLaterCallsDo) {
  const std::pair<const char*, std::function<void()>> symbols[] = {
      {"filled circle", [] { DrawUnitCircle(true); }},
      {"circle outline", [] { DrawUnitCircle(false); }},
      {"disk", [] { DrawDisk(0.7); }},
      {"cone", [] { DrawCone(1.0, 1.0); }},
      {"filled arrow", [] { DrawArrowHead(true); }},
      {"arrow outline", [] { DrawArrowHead(false); }},
      {"filled pointer", [] { DrawPointer(true); }},
      {"pointer outline", [] { DrawPointer(false); }},
      {"rounded rect", [] { DrawRoundedRect(-0.05, 1.2, 0.9, -0.2); }},
  };
  for (const auto& [name, draw] : symbols) {
    // The two draws run in this order: the first builds the cached symbol, the second replays it.
    const QImage first = Draw(draw), second = Draw(draw);
    // Without this check, two blank images would count as equal.
    EXPECT_GT(Lit(first), 0) << name;
    EXPECT_EQ(first, second) << name;
  }
}

TEST_F(GLSymbols, FilledUnitCircleCoversItsArea) {
  // 64 pixels for 4 units: a radius of 16 pixels.
  const int lit = Lit(Draw([] { DrawUnitCircle(true); }));
  // About 804 pixels. The 5 percent allowed are some 40 pixels, for the ragged edge of the circle.
  const double area = std::numbers::pi * 16 * 16;
  EXPECT_NEAR(lit, area, area * 0.05);
}

TEST_F(GLSymbols, CircleOutlineIsClosedAndHollow) {
  const QImage image = Draw([] { DrawUnitCircle(false); });
  EXPECT_EQ(qRed(image.pixel(32, 32)), 0);
  // The line reaches every side of the circle, the closing segment included.
  for (const QPoint p : {QPoint(48, 32), QPoint(16, 32), QPoint(32, 16), QPoint(32, 47)}) {
    // Looks at a 3 x 3 block, since a thin line may land one pixel beside the computed place.
    int near = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        near += qRed(image.pixel(p.x() + dx, p.y() + dy)) > 127;
    EXPECT_GT(near, 0) << p.x() << "," << p.y();
  }
}

TEST_F(GLSymbols, DisksKeepTheirOwnInnerRadius) {
  // A larger inner radius leaves a thinner ring, so 0.8 must light fewer pixels than 0.7.
  const int thin = Lit(Draw([] { DrawDisk(0.8); }));
  const int thick = Lit(Draw([] { DrawDisk(0.7); }));
  EXPECT_GT(thick, thin);
  // Back to 0.8 after 0.7: a single cached list for all radii would draw the wrong ring here.
  EXPECT_EQ(Lit(Draw([] { DrawDisk(0.8); })), thin);
}

TEST_F(GLSymbols, ArrowHeadIsBuiltAgainAfterTheListsAreDeleted) {
  const QImage before = Draw([] { DrawArrowHead(true); });
  DeleteSymbolLists();
  const QImage after = Draw([] { DrawArrowHead(true); });
  EXPECT_GT(Lit(after), 0);
  EXPECT_EQ(before, after);
  // Tip at the origin, body toward -x, +y: the upper left quadrant.
  EXPECT_GT(qRed(after.pixel(27, 27)), 127);
  // The lower right quadrant stays dark, which rules out a mirrored arrow.
  EXPECT_EQ(qRed(after.pixel(40, 40)), 0);
}

TEST_F(GLSymbols, RoundedRectReachesJustBeyondItsEdges) {
  const QImage image = Draw([] {
    // Half scale makes 8 pixels a unit, so edges at -2 and 2 fall on pixels 16 and 48, and the
    // points 18 and 46 tested below lie just inside.
    glScaled(0.5, 0.5, 1);  // keep the whole shape inside [-2, 2]
    DrawRoundedRect(-2.0, 2.0, 2.0, -2.0);
  });
  // Centre filled, the corners of the framebuffer left dark.
  EXPECT_GT(qRed(image.pixel(32, 32)), 127);
  EXPECT_GT(qRed(image.pixel(18, 32)), 127);
  EXPECT_GT(qRed(image.pixel(32, 46)), 127);
  EXPECT_EQ(qRed(image.pixel(0, 0)), 0);
}

TEST(ColourShades, LightenAndDarken) {
  CdnColourBytes colour{{255, 128, 1}}, result;
  // Each channel is halved and rounded down: 255 gives 127, 128 gives 64 and 1 gives 0.
  EXPECT_EQ(DarkenColour(result, colour), (CdnColourBytes{{127, 64, 0}}));
  colour = CdnColourBytes{{0, 128, 255}};
  // Each channel moves halfway to 255, rounded down: 0 gives 127, 128 gives 191 and 255 stays.
  EXPECT_EQ(LightenColour(result, colour), (CdnColourBytes{{127, 191, 255}}));
  // Source and result may be the same object, so no channel may be overwritten before it has been
  // read.
  EXPECT_EQ(LightenColour(colour, colour), (CdnColourBytes{{127, 191, 255}})) << "in place";
}
}  // namespace
