/*
 * Runs the corner refinement on synthetic photos whose true corner is known, and on windows where
 * no corner can be fixed. Each test sets an algorithm from 0 to 2, then calls Refine with a rough
 * point, and reads the output point only after Refine answered true. The smoothing step is also
 * checked on its own.
 */
#include "imaging/model/CdnForstnerCorner.h"

#include <gtest/gtest.h>

using namespace zp;

namespace {

CdnImageColor WhiteWithBlackSquare() {
  CdnImageColor photo(100, 100, 1);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) {
      // Black covers pixels 0 to 49 both ways, so the one corner inside the photo is close to (50,
      // 50).
      const std::uint8_t v = x < 50 && y < 50 ? 0 : 255;
      photo.At(x, y) = {v, v, v};
    }
  return photo;
}

TEST(ForstnerCorner, FindsTheCornerOfABlackSquare) {
  const CdnImageColor photo = WhiteWithBlackSquare();
  const struct {
    int algo;
    double x, y;
  } cases[] = {{0, 49.966, 49.971}, {1, 49.961, 49.967}};
  for (const auto& c : cases) {
    CdnForstnerCorner corner;
    corner.SetAlgorithm(c.algo);
    // The start is two pixels off in x and three in y, so returning it unchanged would fail.
    const double point[2] = {52, 53};
    double out[2] = {0, 0};
    ASSERT_TRUE(corner.Refine(photo, point, out)) << c.algo;
    EXPECT_NEAR(out[0], c.x, 0.0015) << c.algo;
    EXPECT_NEAR(out[1], c.y, 0.0015) << c.algo;
  }
  CdnForstnerCorner smoothed;
  smoothed.SetAlgorithm(2);
  const double point[2] = {52, 53};
  double out[2];
  ASSERT_TRUE(smoothed.Refine(photo, point, out));
  // Algorithm 2 gets a far wider tolerance than the 0.0015 above.
  EXPECT_NEAR(out[0], 50, 0.6);
  EXPECT_NEAR(out[1], 50, 0.6);
}

TEST(ForstnerCorner, UntrustedWindowsAnswerFalse) {
  CdnImageColor flat(60, 60, 1);
  CdnImageColor edge(60, 60, 1);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      edge.At(x, y) = x < 30 ? CdnColor{0, 0, 0} : CdnColor{255, 255, 255};
  const double point[2] = {30, 30};
  double out[2];
  for (int algo = 0; algo < 3; ++algo) {
    CdnForstnerCorner corner;
    corner.SetAlgorithm(algo);
    EXPECT_FALSE(corner.Refine(flat, point, out)) << algo;
    // A straight vertical edge has gradients in x only, so nothing fixes the position along y.
    EXPECT_FALSE(corner.Refine(edge, point, out)) << algo;  // singular
    corner.SetWindowSize(0);
    EXPECT_FALSE(corner.Refine(edge, point, out)) << algo;
  }
  CdnForstnerCorner unknown;
  unknown.SetAlgorithm(3);
  EXPECT_FALSE(unknown.Refine(WhiteWithBlackSquare(), point, out));
}

// Windows cut by the photo's border (and points off the photo) read only
// pixels of the photo; the sanitized build checks the reads.
TEST(ForstnerCorner, BorderWindowsStayInside) {
  const CdnImageColor photo = WhiteWithBlackSquare();
  const double points[][2] = {{2, 50}, {98, 3}, {99.9, 99.9}, {-40, 10}, {500, 500}, {0, 0}};
  for (int algo = 0; algo < 3; ++algo)
    for (const auto& p : points) {
      CdnForstnerCorner corner;
      corner.SetAlgorithm(algo);
      corner.SetWindowSize(25);
      double out[2];
      // The answer is deliberately ignored; only the pixel reads matter here.
      corner.Refine(photo, p, out);
    }
  CdnImageFloat window(7, 4, 1);
  // A single spike, which the in-place smoothing must lower.
  window.At(3, 2).value = 100;
  CdnForstnerCorner::SmoothBilateral(window, 1.0f, 20.0f);
  EXPECT_LT(window.At(3, 2).value, 100);
}

}  // namespace
