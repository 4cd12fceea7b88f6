/*
 * Checks that Deinterlace keeps the even or odd rows and rebuilds the others in place from their
 * neighbours. Column reads back the first pixel of each row for comparison with the table. Further
 * pixel types then cover truncation, 16-bit range and pictures that stay unchanged.
 */
#include "imaging/model/CdnDeinterlace.h"
#include "imaging/model/CdnImageTile.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zp;

namespace {

std::vector<int> Column(const CdnImageGray8& im) {
  std::vector<int> v;
  for (int y = 0; y < im.GetHeight(); ++y)
    v.push_back(im.At(0, y).value);
  return v;
}

TEST(Deinterlace, RebuildsTheOtherField) {
  // A rebuilt row is the truncated mean of its neighbours, so 1 and 2 give 1. At an edge the
  // single neighbour is copied: row 5 becomes 40.
  const struct {
    std::vector<int> rows;
    bool keepEven;
    std::vector<int> expected;
  } cases[] = {
      {{0, 10, 20, 30, 40, 50}, true, {0, 10, 20, 30, 40, 40}},
      {{0, 10, 20, 30, 40, 50}, false, {10, 10, 20, 30, 40, 50}},
      {{1, 9, 2, 9, 1, 9}, true, {1, 1, 2, 1, 1, 1}},
      {{0, 1, 2, 3, 4, 5, 6}, false, {1, 1, 2, 3, 4, 5, 5}},
      {{0, 1, 2, 3, 4}, true, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    CdnImageGray8 im(2, static_cast<int>(c.rows.size()), 1);
    for (int y = 0; y < im.GetHeight(); ++y)
      im.At(0, y).value = im.At(1, y).value = static_cast<std::uint8_t>(c.rows[y]);
    Deinterlace(&im, c.keepEven);
    EXPECT_EQ(Column(im), c.expected);
  }
}

TEST(Deinterlace, FloatsAreCutAndRGBAFloatAndTilesStay) {
  CdnImageFloat f(1, 6, 1);
  f.At(0, 0).value = 1.7f;
  f.At(0, 2).value = 2.9f;
  // The samples are cut before averaging: 1.7 and 2.9 become 1 and 2, whose integer mean is 1.
  Deinterlace(&f, true);
  EXPECT_EQ(f.At(0, 1).value, 1.0f);

  CdnImageRGBA32 r(1, 6, 1);
  r.At(0, 0) = {4, 4, 4, 4};
  Deinterlace(&r, false);
  EXPECT_EQ(r.At(0, 0).red, 4.0f);

  CdnImageRGBA16 r16(1, 6, 1);
  r16.At(0, 0) = {65535, 65535, 65535, 65535};
  r16.At(0, 2) = {65535, 65535, 65535, 65535};
  Deinterlace(&r16, true);
  EXPECT_EQ(r16.At(0, 1).alpha, 65535);

  CdnImageColor base(4, 8, 1);
  base.At(0, 0) = {9, 9, 9};
  CdnImageTile<CdnColor> tile(base, 0, 0, 4, 8, 4, 8, 1, 1, true);
  Deinterlace(&tile, false);
  EXPECT_EQ(tile.At(0, 0).red, 9);
}

}  // namespace
