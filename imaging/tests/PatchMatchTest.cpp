/*
 * Checks patch matching on small rasters whose best match or score is known beforehand. Noise
 * supplies repeatable textures, from which the tests derive shifted, negated, flat or mixed
 * copies. MatchPatch and MatchPatchDescending add their matches to a result list that the caller
 * owns, and the tests then look at its size, order and scores. A score of 0 is a perfect match,
 * 0.5 no correlation and 1 an exact negative.
 */
#include "imaging/model/CdnPatchMatch.h"
#include "imaging/model/CdnPatchNormalize.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace zp;

namespace {

using Gray8 = CdnImageGray8;

// The generator's sequence is fixed by the C++ standard, so a seed gives the same raster on every
// platform. range must lie between 1 and 256 for the values to be non-zero in spread and fit a
// byte.
std::unique_ptr<Gray8> Noise(int w, int h, unsigned seed, int range) {
  auto im = std::make_unique<Gray8>(w, h, 1);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      im->At(x, y).value = static_cast<std::uint8_t>(rng() % range);
  return im;
}

// A square of (2 * radius + 1) squared positions, row by row; radius 10 gives 441.
CdnPatchCandidates Around(int cx, int cy, int radius) {
  CdnPatchCandidates c;
  for (int y = cy - radius; y <= cy + radius; ++y)
    for (int x = cx - radius; x <= cx + radius; ++x)
      c.push_back({x, y});
  return c;
}

// The score the matcher defines, computed here from the normalised windows.
double ExpectedScore(const Gray8& a, int ax, int ay, const Gray8& b, int bx, int by, int w, int h) {
  std::vector<double> p, q;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      p.push_back(a.At(ax + x, ay + y).value);
      q.push_back(b.At(bx + x, by + y).value);
    }
  std::vector<double> np(p.size()), nq(q.size());
  NormalizePatch(p.data(), p.size(), np.data());
  NormalizePatch(q.data(), q.size(), nq.data());
  double r = 0;
  for (std::size_t i = 0; i < np.size(); ++i)
    r += np[i] * nq[i];
  // Maps the correlation r from 1..-1 to 0..1, so that lower is better. An empty window leaves r
  // at 0 and scores 0.5.
  return (1 - r) / 2;
}

TEST(PatchMatch, FindsShiftedGainChangedCopy) {
  // Values stay below 100 so that the gain cannot overflow a byte: 1.5 x 99 + 20 = 168.5.
  auto ref = Noise(100, 80, 1, 100);
  // searched(x, y) = 1.5 ref(x - 7, y + 4) + 20
  auto searched = std::make_unique<Gray8>(100, 80, 1);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 100; ++x) {
      const int sx = std::clamp(x - 7, 0, 99), sy = std::clamp(y + 4, 0, 79);
      searched->At(x, y).value = static_cast<std::uint8_t>(1.5 * ref->At(sx, sy).value + 20);
    }
  for (int w : {9, 17, 33}) {
    CdnPatchResults results;
    const int rx = 30, ry = 30;
    MatchPatch(Around(rx, ry, 10), ref.get(), rx, ry, searched.get(), w, w, results, 10);
    ASSERT_FALSE(results.empty());
    const PatchMatch best = results.front();
    // Inverts the shift above: searched(37, 26) is taken from ref(30, 30).
    EXPECT_EQ(best.x, rx + 7) << w;
    EXPECT_EQ(best.y, ry - 4) << w;
    // Cutting 1.5 v + 20 to whole numbers keeps the score slightly off 0. The check against
    // ExpectedScore can be far tighter, because both sides work on the same bytes.
    EXPECT_NEAR(best.score, 0.0, 1e-3) << w;
    EXPECT_NEAR(best.score, ExpectedScore(*ref, rx, ry, *searched, best.x, best.y, w, w), 1e-12);
    // The leading ten are in ascending order.
    double last = -1;
    int k = 0;
    for (auto it = results.begin(); k < 10; ++it, ++k) {
      EXPECT_GE(it->score, last);
      last = it->score;
    }
  }
}

TEST(PatchMatch, NegativeFlatAndMixedKinds) {
  auto ref = Noise(40, 40, 2, 256);
  Gray8 negative(40, 40, 1), flat(40, 40, 1);
  CdnImageColor colour(40, 40, 1);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      const std::uint8_t v = ref->At(x, y).value;
      negative.At(x, y).value = static_cast<std::uint8_t>(255 - v);
      flat.At(x, y).value = 77;
      colour.At(x, y) = {v, v, v};
    }
  const struct {
    const CdnImage* searched;
    double score;
  } cases[] = {{&negative, 1.0}, {&flat, 0.5}, {&colour, 0.0}};
  for (const auto& c : cases) {
    CdnPatchResults results;
    MatchPatch({{5, 5}}, ref.get(), 5, 5, c.searched, 9, 9, results, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NEAR(results.front().score, c.score, 1e-4);
  }
  // Colour source against a grey raster, and a zero-size window.
  CdnPatchResults results;
  MatchPatch({{5, 5}}, &colour, 5, 5, ref.get(), 9, 9, results, 1);
  // Adds to the list of the call before it, hence two results. With no pixels to compare, this one
  // scores 0.5 and is sorted behind the 0.
  MatchPatch({{5, 5}}, &colour, 5, 5, ref.get(), 0, 9, results, 1);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_NEAR(results.front().score, 0.0, 1e-4);
  EXPECT_NEAR(results.back().score, 0.5, 1e-9);
  // Unhandled kinds do nothing.
  CdnImageRGBA rgba(40, 40, 1);
  MatchPatch({{5, 5}}, &rgba, 5, 5, ref.get(), 9, 9, results, 1);
  MatchPatch({{5, 5}}, ref.get(), 5, 5, nullptr, 9, 9, results, 1);
  // Still the two from above: neither an RGBA source nor a null searched raster adds or removes
  // anything.
  EXPECT_EQ(results.size(), 2u);
}

TEST(PatchMatch, UsableCandidatesAndReferenceWindow) {
  auto ref = Noise(100, 60, 3, 256);
  CdnPatchResults results;
  // The two usable ones are (82, 10) and (10, 42). 83 + 17 = 100 and 43 + 17 = 60 reach the
  // raster's size, which already counts as outside.
  MatchPatch({{83, 10}, {82, 10}, {-1, 10}, {10, 43}, {10, 42}}, ref.get(), 0, 0, ref.get(), 17, 17, results, 10);
  ASSERT_EQ(results.size(), 2u);
  // A reference window outside the source is refused, not read.
  CdnPatchResults none;
  // 90 + 17 passes the width of 100, -3 lies left of the raster, and 50 + 17 passes the height of
  // 60.
  for (const CdnPatchPosition ref0 : {CdnPatchPosition{90, 0}, {-3, 0}, {0, 50}})
    MatchPatch({{10, 10}}, ref.get(), ref0.x, ref0.y, ref.get(), 17, 17, none, 10);
  EXPECT_TRUE(none.empty());
}

// Tiles whose grid maps beyond their pixels: reads are clamped to the pixels.
TEST(PatchMatch, TilesReadOnlyTheirPixels) {
  auto grey = Noise(20, 20, 4, 256);
  CdnImageColor colour(20, 20, 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const std::uint8_t v = grey->At(x, y).value;
      colour.At(x, y) = {v, v, v};
    }
  CdnImageTile<CdnColor> colourTile(colour, -5, -5, 20, 20, 200, 200, 2.0, 2.0, false);
  CdnImageTile<CdnGrayT<std::uint8_t>> greyTile(*grey, 3, 3, 20, 20, 200, 200, 1.5, 1.5, true);
  std::unique_ptr<CdnImage> clone(colourTile.Clone());
  const CdnImage* sides[] = {&colourTile, &greyTile, clone.get(), grey.get(), &colour};
  // Runs both matchers over all 25 pairs of source and searched raster. No score is compared here;
  // the calls are made for the reads they cause.
  for (const CdnImage* a : sides)
    for (const CdnImage* b : sides) {
      CdnPatchResults results;
      MatchPatch({{0, 0}, {100, 100}, {160, 160}, {2, 2}}, a, 0, 0, b, 17, 17, results, 10);
      MatchPatchDescending({{150, 2}, {2, 150}}, a, 2, 2, b, 17, 17, results, 10);
    }
  // Identity tile equals its raster.
  CdnImageTile<CdnColor> same(colour, 0, 0, 20, 20, 20, 20, 1.0, 1.0, false);
  CdnPatchResults results;
  MatchPatch({{1, 1}}, grey.get(), 1, 1, &same, 9, 9, results, 1);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_NEAR(results.front().score, 0.0, 1e-4);
}

// maxCount limits the sorted front part, not the length of the list. A score that does not make it
// into that part is put right behind it: with maxCount 1, 0.3 lands after 0.1 but before the older
// 0.2. With 0 nothing is sorted and each new score goes to the front.
TEST(PatchMatch, InsertBestMatchOrder) {
  const struct {
    std::vector<double> scores;
    int maxCount;
    std::vector<double> expected;
  } cases[] = {
      {{0.1, 0.2, 0.3}, 1, {0.1, 0.3, 0.2}},  {{0.3, 0.1, 0.2}, 1, {0.1, 0.2, 0.3}},
      {{0.1, 0.2, 0.3}, 10, {0.1, 0.2, 0.3}}, {{0.3, 0.1, 0.2}, 10, {0.1, 0.2, 0.3}},
      {{0.1, 0.2, 0.3}, 0, {0.3, 0.2, 0.1}},
  };
  for (const auto& c : cases) {
    CdnPatchResults results;
    for (double s : c.scores)
      InsertBestMatch(results, {s, 0, 0}, c.maxCount);
    std::vector<double> got;
    for (const auto& r : results)
      got.push_back(r.score);
    EXPECT_EQ(got, c.expected);
  }
  CdnPatchResults ties;
  InsertBestMatch(ties, {0.1, 1, 0}, 1);
  InsertBestMatch(ties, {0.2, 2, 0}, 1);
  InsertBestMatch(ties, {0.2, 3, 0}, 1);
  auto it = ties.begin();
  // The later of two equal scores stands before the earlier one.
  EXPECT_EQ((++it)->x, 3);
}

// Scores 0.4, 0.3, 0.35 along the list: near the border the rise drops the
// third; elsewhere all are kept. Built from windows of known correlation.
TEST(PatchMatch, DescendingRecordsWhileScoresFall) {
  auto ref = Noise(60, 60, 5, 256);
  auto noise = Noise(60, 60, 6, 256);
  auto searched = std::make_unique<Gray8>(60, 60, 1);
  // Each candidate window mixes the reference and noise in its own ratio.
  auto fill = [&](int cx, int cy, double mix) {
    // A larger mix means more of the reference and so a lower score. The windows start 11 rows
    // apart and are 9 high, and the two columns of windows do not touch either, so no fill
    // overwrites another.
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 9; ++x)
        searched->At(cx + x, cy + y).value =
            static_cast<std::uint8_t>(mix * ref->At(20 + x, 20 + y).value + (1 - mix) * noise->At(x, y).value);
  };
  const CdnPatchPosition nearBorder[] = {{1, 5}, {1, 16}, {1, 27}};
  const CdnPatchPosition inside[] = {{12, 5}, {23, 16}, {34, 27}};
  const double mixes[] = {0.3, 0.5, 0.4};
  for (int k = 0; k < 3; ++k) {
    fill(nearBorder[k].x, nearBorder[k].y, mixes[k]);
    fill(inside[k].x, inside[k].y, mixes[k]);
  }
  CdnPatchResults all;
  // A control run: all three border candidates are usable, so a shorter list below can only come
  // from the descending rule.
  MatchPatch({nearBorder[0], nearBorder[1], nearBorder[2]}, ref.get(), 20, 20, searched.get(), 9, 9, all, 10);
  ASSERT_EQ(all.size(), 3u);
  CdnPatchResults border, middle;
  MatchPatchDescending({nearBorder[0], nearBorder[1], nearBorder[2]}, ref.get(), 20, 20, searched.get(), 9, 9, border,
                       10);
  MatchPatchDescending({inside[0], inside[1], inside[2]}, ref.get(), 20, 20, searched.get(), 9, 9, middle, 10);
  // The second score falls below the first and is kept; the third rises again and is dropped. The
  // inner windows hold the same pixels, yet keep all three.
  EXPECT_EQ(border.size(), 2u);
  EXPECT_EQ(middle.size(), 3u);
}

}  // namespace
