// Integer and floating rectangles (left, top, right, bottom).
#pragma once

#include "geometry/RectBase.h"

#include <cstdint>

namespace zp {
inline namespace geometry {

class CdnRect : public RectBase {
public:
  CdnRect() = default;
  CdnRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) { Set(l, t, r, b); }
  virtual ~CdnRect() = default;
  void Set(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
  std::int32_t Width() const { return right - left; }
  std::int32_t Height() const { return bottom - top; }
  // Swaps reversed edges.
  void Normalize();
  // Both extents zero.
  bool IsEmpty() const { return right == left && bottom == top; }
  // Edges included.
  bool Contains(std::int32_t x, std::int32_t y) const { return left <= x && x <= right && top <= y && y <= bottom; }
};

class CdnRectD {
public:
  double left = 0, top = 0, right = 0, bottom = 0;
  CdnRectD() = default;
  CdnRectD(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
  virtual ~CdnRectD() = default;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
  // Grows this rectangle to contain the other.
  void Union(const CdnRectD& other);
};

}  // namespace geometry
}  // namespace zp
