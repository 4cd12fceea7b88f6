// CstRenderingData: the generic part of panorama render settings (viewport,
// output size, quality, mode, interpolation). Stands in for the framework's
// rendering-data class until it provides one.
#pragma once

#include <cstdint>

class CstRenderingData {
public:
  CstRenderingData() = default;
  virtual ~CstRenderingData();
  // Every field back to its default.
  virtual void Reset();

  std::int32_t viewportWidth = 0, viewportHeight = 0;
  std::int32_t outputWidth = 0, outputHeight = 0;
  std::int32_t quality = 0;        // 0 none, 1 normal, 2 more, 3 most
  std::int32_t renderingMode = 1;  // 0 smart, 1 warp, 2 blend, 3 ext
  std::int32_t interpolation = 2;  // interpolation code (2 bilinear)
  bool renderOrder = false;
};
