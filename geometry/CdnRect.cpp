#include "geometry/CdnRect.h"

#include <algorithm>
#include <utility>

namespace zp {
inline namespace geometry {

void CdnRect::Set(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  left = l;
  top = t;
  right = r;
  bottom = b;
}

void CdnRect::Normalize() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}

void CdnRectD::Union(const CdnRectD& other) {
  left = std::min(left, other.left);
  top = std::min(top, other.top);
  right = std::max(right, other.right);
  bottom = std::max(bottom, other.bottom);
}

}  // namespace geometry
}  // namespace zp
