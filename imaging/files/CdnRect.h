// CdnRect: the least of the geometry library's rectangle that the image
// writers need (stand-in until the geometry folder provides it): four signed
// 32-bit edges; right and bottom are exclusive where writers use it.
#pragma once

#include <cstdint>

class CdnRect {
public:
  CdnRect() = default;
  CdnRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b)
      : left(l), top(t), right(r), bottom(b) {}

  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};
