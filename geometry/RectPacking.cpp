/*
 * Packs rectangles greedily, one at a time, into a strip sized from their total area. For each
 * rectangle, the strip sides and the rectangles already placed become regions forbidden to its
 * corner. The corners and edge crossings of those regions are the candidate positions; the
 * candidates that fit the strip and lie inside no region compete, and the smallest x, then y,
 * wins. Placed rectangles are rewritten through the caller's pointers, so later steps see them as
 * obstacles.
 */
#include "geometry/RectPacking.h"

#include "geometry/GeometryUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zp {
inline namespace geometry {

namespace {
// An inverted range counts as empty, so extents are never negative.
std::int32_t Width(const std::int32_t* r) { return std::max(r[1] - r[0], 0); }
std::int32_t Height(const std::int32_t* r) { return std::max(r[3] - r[2], 0); }

// 1 when a < b, 2 when equal, 0 when greater.
int Less(std::int32_t a, std::int32_t b) { return a < b ? 1 : (a == b ? 2 : 0); }
}  // namespace

CdnPackRect NoFitRegion(const std::int32_t* obstacle, const std::int32_t* rect) {
  // A 4 x 3 rectangle against the obstacle (0, 10, 0, 5) gives (-4, 10, -3, 5). Corner x = 10 is
  // on the border and therefore allowed: the two merely touch.
  return {obstacle[0] - Width(rect), obstacle[1], obstacle[2] - Height(rect), obstacle[3]};
}

bool RectsTouch(const std::int32_t* a, const std::int32_t* b) {
  return a[0] <= b[1] && b[0] <= a[1] && a[2] <= b[3] && b[2] <= a[3];
}

bool PointInsideRect(std::int32_t x, std::int32_t y, const std::int32_t* rect) {
  return rect[0] < x && x < std::max(rect[0], rect[1]) && rect[2] < y && y < std::max(rect[2], rect[3]);
}

int EdgeCrossing(std::int32_t vx, std::int32_t vy0, std::int32_t vy1, std::int32_t hx0, std::int32_t hx1,
                 std::int32_t hy) {
  // The order of the tests matters, since the first one that is not a strict "less" decides the
  // result, even if a later one would fail outright.
  const int tests[4] = {Less(hx0, vx), Less(vx, hx1), Less(vy0, hy), Less(hy, vy1)};
  for (int t : tests)
    if (t != 1) return t;
  return 1;
}

double PackRectangles(std::vector<std::int32_t*>& rects, int* outWidth, int* outHeight, double factor, bool sort) {
  // Reorders the caller's pointers; the stable sort keeps equal areas in their given order.
  if (sort) std::stable_sort(rects.begin(), rects.end(), RectAreaGreater);
  // The areas are summed in 64 bits: a few charts of some 20000 pixels a side
  // already exceed the 32-bit range.
  std::int64_t total = 0;
  for (const std::int32_t* r : rects)
    total += std::int64_t{Width(r)} * Height(r);
  const double strip = std::sqrt(static_cast<double>(total) * factor * 0.5);
  // A strip whose width 2 H has no 32-bit coordinates holds no position.
  if (!(strip < 1073741824.0)) return -1.0;
  const auto height = static_cast<std::int32_t>(strip);
  const std::int32_t width = 2 * height;
  *outHeight = height;
  *outWidth = width;
  if (rects.empty()) return -1.0;
  // Top, bottom and left sides as rectangles without thickness. Their regions put the lines y =
  // height - h, y = 0 and x = 0 among the candidates; the right side is handled by the range test
  // below.
  const CdnPackRect sides[3] = {{0, width, height, height}, {0, width, 0, 0}, {0, 0, 0, height}};
  {
    // The first rectangle goes to the origin without a search and is the first obstacle for the
    // others.
    std::int32_t* first = rects[0];
    const std::int32_t w = Width(first), h = Height(first);
    first[0] = 0;
    first[1] = w;
    first[2] = 0;
    first[3] = h;
  }
  std::int32_t right = Width(rects[0]);
  for (std::size_t i = 1; i < rects.size(); ++i) {
    std::int32_t* rect = rects[i];
    const std::int32_t w = Width(rect), h = Height(rect);
    std::vector<CdnPackRect> regions;
    for (const CdnPackRect& side : sides)
      regions.push_back(NoFitRegion(side.data(), rect));
    for (std::size_t j = 0; j < i; ++j)
      regions.push_back(NoFitRegion(rects[j], rect));
    std::vector<std::int32_t> xs, ys;
    auto offer = [&](std::int32_t x, std::int32_t y) {
      xs.push_back(x);
      ys.push_back(y);
    };
    for (std::size_t a = 0; a < regions.size(); ++a) {
      const CdnPackRect& q = regions[a];
      offer(q[0], q[2]);
      offer(q[0], q[3]);
      offer(q[1], q[3]);
      offer(q[1], q[2]);
      for (std::size_t b = a + 1; b < regions.size(); ++b) {
        const CdnPackRect& p = regions[b];
        // Regions that do not even touch have no edge crossings, so the eight tests are skipped.
        if (!RectsTouch(q.data(), p.data())) continue;
        struct Test {
          std::int32_t vx, vy0, vy1, hx0, hx1, hy;
        };
        const Test tests[8] = {{q[0], q[2], q[3], p[0], p[1], p[2]}, {q[1], q[2], q[3], p[0], p[1], p[2]},
                               {q[0], q[2], q[3], p[0], p[1], p[3]}, {q[1], q[2], q[3], p[0], p[1], p[3]},
                               {p[0], p[2], p[3], q[0], q[1], q[2]}, {p[0], p[2], p[3], q[0], q[1], q[3]},
                               {p[1], p[2], p[3], q[0], q[1], q[2]}, {p[1], p[2], p[3], q[0], q[1], q[3]}};
        for (const Test& t : tests)
          if (EdgeCrossing(t.vx, t.vy0, t.vy1, t.hx0, t.hx1, t.hy) != 0) offer(t.vx, t.hy);
      }
    }
    std::vector<std::int32_t> keptX, keptY;
    for (std::size_t c = 0; c < xs.size(); ++c) {
      const std::int32_t x = xs[c], y = ys[c];
      // The right edge must stay strictly below width, while the top may reach height exactly.
      if (!(x >= 0 && x < width - w && y >= 0 && y <= height - h)) continue;
      bool inside = false;
      for (const CdnPackRect& r : regions)
        if (PointInsideRect(x, y, r.data())) {
          inside = true;
          break;
        }
      if (!inside) {
        keptX.push_back(x);
        keptY.push_back(y);
      }
    }
    // On this exit outWidth still holds the strip width 2H, not the width used.
    if (keptX.empty()) return -1.0;
    const int best = ArgMinLexicographic(keptX, keptY);
    rect[0] = keptX[best];
    rect[1] = keptX[best] + w;
    rect[2] = keptY[best];
    rect[3] = keptY[best] + h;
    right = std::max(right, rect[1]);
  }
  *outWidth = right;
  // Two 10 x 10 squares with factor 2 give total 200, height 14 and width 28. The second square
  // lands at (10, 0), so right = 20 and the result is 20 * 14 / 200 = 1.4.
  return static_cast<double>(right) * height / total;
}

}  // namespace geometry
}  // namespace zp
