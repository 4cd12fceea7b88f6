// CdnWinRect: a rectangle as left, top, right, bottom edges in pixels, the
// layout of the platform rectangle record that the geometry layer's CdnRect
// builds on. The views answer their rectangle in it.
#pragma once

#include <cstdint>

struct CdnWinRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
  bool operator==(const CdnWinRect&) const = default;
};
