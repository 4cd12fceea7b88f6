// Packing of integer rectangles (x0, x1, y0, y1) into a strip of height H =
// trunc(sqrt(total area x factor / 2)) and width 2 H: each rectangle goes to
// the leftmost, then lowest, position where it overlaps nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zp {
inline namespace geometry {

using CdnPackRect = std::array<std::int32_t, 4>;

// Rewrites the rectangles in place (sorted by decreasing area first when
// `sort` is set). Returns final width x H / total area, or -1 when a
// rectangle finds no position (those placed keep their new coordinates).
double PackRectangles(std::vector<std::int32_t*>& rects, int* outWidth, int* outHeight, double factor, bool sort);
// Positions of the bottom-left corner of a w x h rectangle that would overlap
// the obstacle lie strictly inside (O.x0 - w, O.x1, O.y0 - h, O.y1).
CdnPackRect NoFitRegion(const std::int32_t* obstacle, const std::int32_t* rect);
// Closed ranges overlap on both axes.
bool RectsTouch(const std::int32_t* a, const std::int32_t* b);
// Strictly inside.
bool PointInsideRect(std::int32_t x, std::int32_t y, const std::int32_t* rect);
// Vertical edge x = vx over [vy0, vy1] against horizontal edge y = hy over
// [hx0, hx1]: 1 when they cross, 2 when the first failing comparison fails by
// equality, 0 otherwise.
int EdgeCrossing(std::int32_t vx, std::int32_t vy0, std::int32_t vy1, std::int32_t hx0, std::int32_t hx1,
                 std::int32_t hy);

}  // namespace geometry
}  // namespace zp
