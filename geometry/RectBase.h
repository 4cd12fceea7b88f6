// Stand-in for the platform's integer rectangle structure (left, top, right,
// bottom as signed 32-bit), the base of CdnRect.
#pragma once

#include <cstdint>

namespace zp {
inline namespace geometry {

struct RectBase {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace geometry
}  // namespace zp
