/*
 * Checks how contours are filled into images and how point queries, copies, iterators and frame
 * masks behave. Many of the tests build a polygon from corner points, fill a small image and
 * compare the set of nonzero pixels with an expected block. Point queries are expected to follow
 * the filled mask, not exact geometry, so a change to the fill rule can show in both. Tests share
 * only the constant corner list.
 */
#include "database/contours/CdnContour.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>

using namespace zp;

namespace {

CdnPolygon2D MakePolygon(std::initializer_list<std::pair<double, double>> points) {
  CdnPolygon2D p;
  for (auto [x, y] : points)
    p.AddNode({x, y});
  return p;
}

// Needs pixels with a value member, as the grey images have. The pairs are column then row, and a
// fill with 0 would go unseen.
template <class Image> std::set<std::pair<int, int>> SetPixels(const Image& image) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < image.GetHeight(); ++y)
    for (int x = 0; x < image.GetWidth(); ++x)
      if (image.At(x, y).value) out.insert({x, y});
  return out;
}

// Both ends are included, so Block(10, 19, 10, 19) has 100 pixels.
std::set<std::pair<int, int>> Block(int x0, int x1, int y0, int y1) {
  std::set<std::pair<int, int>> out;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      out.insert({x, y});
  return out;
}

const auto kSquare = {std::pair{10.0, 10.0}, {20.0, 10.0}, {20.0, 20.0}, {10.0, 20.0}};

TEST(Contour, SquareFillsRowsAndColumnsTenToNineteen) {
  CdnPolygon2D square = MakePolygon(kSquare);
  CdnImageGray8 image(30, 30, 1);
  // No fill value is set, so the check relies on the default being nonzero. The edges at 10 are
  // filled and those at 20 are not.
  square.Fill(&image, 0);
  EXPECT_EQ(SetPixels(image), Block(10, 19, 10, 19));
}

TEST(Contour, WrapContinuesColumnsAtTheOtherBorder) {
  CdnPolygon2D strip = MakePolygon({{-5, 2}, {5, 2}, {5, 4}, {-5, 4}});
  CdnImageGray8 wrapped(100, 6, 1), plain(100, 6, 1);
  // The last argument turns wrapping on: columns -5 to -1 land at 95 to 99 of an image 100 wide,
  // while the plain fill drops them.
  strip.Fill(&wrapped, 1);
  strip.Fill(&plain, 0);
  std::set<std::pair<int, int>> expected = Block(95, 99, 2, 3);
  expected.merge(Block(0, 4, 2, 3));
  EXPECT_EQ(SetPixels(wrapped), expected);
  EXPECT_EQ(SetPixels(plain), Block(0, 4, 2, 3));
}

TEST(Contour, FillWritesTheValueInThePixelTypeAndOnlyIntoGreyImages) {
  CdnPolygon2D square = MakePolygon(kSquare);
  // An 8-bit image keeps only the low byte, so 0x1234 arrives there as 0x34.
  square.SetFillValue(0x1234);
  CdnImageGray16 deep(30, 30, 1);
  square.Fill(&deep, 0);
  EXPECT_EQ(deep.At(15, 15).value, 0x1234);
  CdnImageGray8 grey(30, 30, 1);
  square.Fill(&grey, 0);
  EXPECT_EQ(grey.At(15, 15).value, 0x34);
  CdnImageColor colour(30, 30, 1);
  square.Fill(&colour, 0);
  EXPECT_EQ(colour.At(15, 15).red + colour.At(15, 15).green + colour.At(15, 15).blue, 0);
}

TEST(Contour, FlatTriangleAndEmptyPolygonFillNothing) {
  CdnImageGray8 image(30, 30, 1);
  // The y values 5.2, 5.9 and 5.0 all truncate to 5, so the triangle spans no row although its
  // area is not zero.
  CdnPolygon2D flat = MakePolygon({{1, 5.2}, {20, 5.9}, {9, 5.0}});
  flat.Fill(&image, 0);
  CdnPolygon2D empty;
  empty.Fill(&image, 1);
  EXPECT_TRUE(SetPixels(image).empty());
  // Without nodes there is no rectangle, so callers have to expect null.
  EXPECT_EQ(empty.GetBoundingRect(), nullptr);
  EXPECT_FALSE(empty.Contains(0, 0));
  EXPECT_FALSE(empty.ContainsCached(0, 0));
}

struct ContainsCase {
  const char* name;
  double x, y;
  bool inside;
};

TEST(Contour, SquareContainsTable) {
  // Points on the far edge count as inside although Fill stops at pixel 19. An x of 9.5 truncates
  // to 9, which is left of the rectangle's 10.
  const ContainsCase cases[] = {
      {"centre", 15, 15, true},
      {"corner reads mask pixel (0, 0)", 10, 10, true},
      {"far corner is clamped into the mask", 20, 20, true},
      {"outside the rectangle", 25, 15, false},
      {"left of the rectangle after truncation", 9.5, 15, false},
      {"above the rectangle", 15, 9, false},
  };
  CdnPolygon2D square = MakePolygon(kSquare);
  for (const ContainsCase& c : cases) {
    EXPECT_EQ(square.Contains(c.x, c.y), c.inside) << c.name;
    EXPECT_EQ(square.ContainsCached(c.x, c.y), c.inside) << c.name;
  }
}

TEST(Contour, ContainsFollowsTheFilledMaskOfAConcaveShape) {
  // An L: the notch at the upper right is outside.
  CdnPolygon2D l = MakePolygon({{0, 0}, {10, 0}, {10, 4}, {4, 4}, {4, 10}, {0, 10}});
  CdnImageGray8 mask(10, 10, 1);
  l.Fill(&mask, 0);
  for (int y = 0; y <= 10; ++y)
    for (int x = 0; x <= 10; ++x) {
      // A point reads the mask pixel one to the left and one up, kept within 0 to 9: x = 0 and x =
      // 1 both read column 0, and x = 10 reads column 9.
      const int mx = std::clamp(x - 1, 0, 9), my = std::clamp(y - 1, 0, 9);
      EXPECT_EQ(l.Contains(x, y), mask.At(mx, my).value != 0) << x << "," << y;
    }
  EXPECT_FALSE(l.Contains(8, 8));
  EXPECT_TRUE(l.Contains(2, 8));
}

TEST(Contour, BoundingRectTruncatesTowardZero) {
  CdnPolygon2D p = MakePolygon({{-3.7, -1.2}, {4.9, 2.5}, {0.5, 7.99}});
  // The rectangle is allocated for the caller, who has to free it.
  std::unique_ptr<CdnRect> r(p.GetBoundingRect());
  ASSERT_NE(r, nullptr);
  // Truncation is not rounding down: -3.7 gives -3, not -4, so corners can lie slightly outside
  // the rectangle.
  EXPECT_EQ(r->left, -3);
  EXPECT_EQ(r->top, -1);
  EXPECT_EQ(r->right, 4);
  EXPECT_EQ(r->bottom, 7);
}

TEST(Contour, HugeAndBrokenCoordinatesStayCheap) {
  // Without the row skipping and column limits these would loop for billions
  // of rows or overflow the integer conversions.
  CdnPolygon2D huge = MakePolygon({{-1e12, -1e12}, {1e12, -1e12}, {1e12, 1e12}, {-1e12, 1e12}});
  CdnImageGray8 image(8, 8, 1);
  huge.Fill(&image, 1);
  EXPECT_EQ(SetPixels(image).size(), 64u);
  EXPECT_TRUE(huge.Contains(3, 3));
  EXPECT_TRUE(huge.ContainsCached(3, 3));
  // With NaN and infinite corners the fill only has to return; its pixels are not checked.
  CdnPolygon2D broken = MakePolygon({{NAN, 1}, {5, INFINITY}, {3, 3}});
  broken.Fill(&image, 0);
  EXPECT_FALSE(broken.Contains(100, 100));
}

TEST(Contour, CopiesShareNoCachesAndStartUnnamed) {
  auto square = std::make_unique<CdnPolygon2D>(MakePolygon(kSquare));
  square->SetName("Zone");
  square->SetId(0x07000003);
  square->SetMaskMode(2);
  // This fills the original's cache before the copy is made. The original is then freed before the
  // copy is queried, so a shared cache would be used after its release.
  EXPECT_TRUE(square->ContainsCached(15, 15));
  CdnPolygon2D copy(*square);
  square.reset();
  EXPECT_TRUE(copy.GetName().IsEmpty());
  EXPECT_EQ(copy.GetId(), kUnsetElementId);
  EXPECT_EQ(copy.GetMaskMode(), 2);
  EXPECT_TRUE(copy.ContainsCached(15, 15));
  EXPECT_EQ(copy.GetNode(4), nullptr);
  EXPECT_EQ(copy.GetNode(-1), nullptr);
  ASSERT_NE(copy.GetNode(3), nullptr);
  EXPECT_EQ(copy.GetNode(3)->position.x, 10);
}

TEST(Contour, NodeIteratorInsertsBeforeItsNode) {
  CdnPolygon2D p = MakePolygon({{0, 0}, {2, 0}});
  auto it = p.GetNodesIterator();
  it.Next();
  // The iterator stands on the node at x = 2. The new node goes in before it and the iterator then
  // stands on the new one, which is why mark 3 ends up at index 1.
  p.InsertNode(it, {1, 0});
  it.GetMark() = 3;
  std::vector<double> xs;
  for (it.Rewind(); !it.IsDone(); it.Next())
    xs.push_back(it.GetPosition().x);
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(p.GetNode(1)->mark, 3);
}

TEST(Contour, Polygon3DFillsThroughTheCameraOnly) {
  CdnPolygon3D p;
  for (auto [x, y] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {1.0, 1.0}, {-1.0, 1.0}})
    p.AddNode({x, y, 10.0});
  CdnImageGray8 image(40, 40, 1);
  p.Fill(&image, 0, nullptr);
  EXPECT_TRUE(SetPixels(image).empty());
  EXPECT_FALSE(p.Contains(0, 0));
  EXPECT_EQ(p.GetType(), CdnContour::Polygon3D);

  CdnCamParam camera;
  camera.Init(0x31, 40, 40);
  camera.focal = 50;
  camera.principalX = 20;
  camera.principalY = 20;
  // At depth 10 with a focal length of 50, one unit is 5 pixels, so corners at -1 and 1 land at 15
  // and 25 around the centre 20. The far edge is left out, as in 2D.
  p.Fill(&image, 0, &camera);
  EXPECT_EQ(SetPixels(image), Block(15, 24, 15, 24));

  CdnHotSpot spot;
  EXPECT_EQ(spot.GetId(), -1);
  EXPECT_EQ(spot.last, -99999);
}

TEST(Contour, MaskContourTable) {
  CdnMaskContour mask;
  EXPECT_TRUE(mask.IsEmpty());
  CdnPolygon2D p;
  // The polygon lives on the stack, so the mask must not free it, on removal either.
  mask.SetContour(0, 0x07000001, &p);
  EXPECT_FALSE(mask.IsEmpty());
  EXPECT_FALSE(mask.IsFrameEmpty(0));
  EXPECT_TRUE(mask.IsFrameEmpty(3));
  // A frame that was given no contour has no map, so callers have to check for null.
  EXPECT_EQ(mask.ExistingFrameMap(3), nullptr);
  mask.RemoveContour(0, 0x07000001);
  EXPECT_TRUE(mask.IsEmpty());
}

}  // namespace
