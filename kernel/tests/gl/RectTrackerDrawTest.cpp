// The tracker's XOR drawing in a real GL context: the rubber band appears,
// an unchanged redraw erases and redraws it, reversed corners draw the same
// frame, and after a reset only the origin may be touched.
#include "QtTestSupport.h"

#include "kernel/tracker/CdnToolRectTracker.h"

#include <QtGui/QImage>
#include <QtGui/qopengl.h>

#include <gtest/gtest.h>

using namespace zp;

namespace {
constexpr int kTrackerSize = 64;
}  // namespace

class RectTrackerDraw : public ::testing::Test {
protected:
  void SetUp() override {
    TestApp();
    gl = std::make_unique<GLTestContext>(kTrackerSize);
    if (!gl->Valid()) GTEST_SKIP() << "no X display for an OpenGL context";
    gl->Begin();
    tracker.viewport.Set(0, 0, kTrackerSize, kTrackerSize);
  }
  QImage Frame() {
    glFinish();
    return gl->Grab();
  }
  // Lit pixels and their bounding box (left, top, right, bottom).
  static std::pair<int, std::array<int, 4>> Lit(const QImage& image) {
    int count = 0;
    std::array<int, 4> box{kTrackerSize, kTrackerSize, -1, -1};
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (qRed(image.pixel(x, y)) > 127) {
          ++count;
          box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return {count, box};
  }
  std::unique_ptr<GLTestContext> gl;
  IdnToolRectTracker tracker;
};

TEST_F(RectTrackerDraw, NothingBeforeTheFirstDrag) {
  tracker.viewport.Set(0, 0, 0, 0);
  tracker.current.Set(5, 5, 30, 30);
  tracker.Draw(nullptr);
  EXPECT_EQ(Lit(Frame()).first, 0);
}

TEST_F(RectTrackerDraw, XorRedrawOfAnUnchangedRectangleKeepsOneVisible) {
  tracker.current.Set(10, 12, 40, 30);
  tracker.Draw(nullptr);
  const QImage first = Frame();
  const auto lit = Lit(first);
  EXPECT_GT(lit.first, 20);
  EXPECT_EQ(lit.second, (std::array<int, 4>{10, 12, 40, 30}));
  tracker.Draw(nullptr);
  EXPECT_EQ(Frame(), first);
  // Moving on erases the old band.
  tracker.current.Set(10, 12, 20, 20);
  tracker.Draw(nullptr);
  EXPECT_EQ(Lit(Frame()).second, (std::array<int, 4>{10, 12, 20, 20}));
}

TEST_F(RectTrackerDraw, ReversedCornersDrawTheSameFrame) {
  tracker.current.Set(40, 30, 10, 12);
  tracker.Draw(nullptr);
  const auto lit = Lit(Frame());
  EXPECT_GT(lit.first, 20);
  EXPECT_EQ(lit.second, (std::array<int, 4>{10, 12, 40, 30}));
}

TEST_F(RectTrackerDraw, AfterResetOnlyTheOriginMayBeTouched) {
  tracker.current.Set(10, 12, 40, 30);
  tracker.Draw(nullptr);
  CdnToolEvent event(nullptr, 0, 0, 0);
  tracker.Reset(event);
  gl->Begin();  // the repaint that follows the release starts from a clear view
  tracker.Draw(nullptr);
  const auto lit = Lit(Frame());
  EXPECT_LE(lit.first, 1);
  if (lit.first == 1) {
    EXPECT_EQ(lit.second, (std::array<int, 4>{0, 0, 0, 0}));
  }
}
