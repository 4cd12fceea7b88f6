#include "database/elements/CdnStrelmoRenderParams.h"

#include <array>

namespace zp {
inline namespace database {

CdnStrelmoRenderParams::~CdnStrelmoRenderParams() = default;

void CdnStrelmoRenderParams::ResetRenderParams() {
  CstRenderingData::Reset();
  panoramaFormat = 0;
  imageFormat = 0;
  cameraFlag = false;
  outputFolder.Empty();
  outputName.Empty();
  nameMode = 0;
  fxFlag = true;
  secondFlag = false;
  brFlag = false;
  userDefinedViewport = false;
  quality = 1;
}

namespace {

template <std::size_t N>
std::int32_t FromTable(const std::array<std::int32_t, N>& table, std::int32_t code, std::int32_t other) {
  return code >= 1 && code <= static_cast<std::int32_t>(N) ? table[code - 1] : other;
}

}  // namespace

// "qt4" "qt5" "ve3v" "vrml" "cube" "cyl" "ccyl" "sph" "pln" "ivpsph" "ivpcyl" "ivpcube"
std::int32_t PanoramaFormatFromCode(std::int32_t code) {
  static constexpr std::array<std::int32_t, 12> table{1, 2, 10, 11, 7, 6, 13, 8, 9, 5, 3, 4};
  return FromTable(table, code, 9);
}

// "jpg" "psd" "iff" "pic" "png" "ppm" "sgi" "tga" "tif" "ivp" "spiv" "exr" "hdr"
std::int32_t ImageFormatFromCode(std::int32_t code) {
  static constexpr std::array<std::int32_t, 13> table{1, 3, 6, 7, 8, 9, 10, 11, 2, 4, 5, 12, 13};
  return FromTable(table, code, 1);
}

// "nearest" "bilinear" "bicubic" "mitchell" "lanczos3" "lanczos4" "lanczos5"
std::int32_t InterpolationFromCode(std::int32_t code) {
  static constexpr std::array<std::int32_t, 7> table{1, 2, 3, 4, 7, 8, 9};
  return FromTable(table, code, 2);
}

// "http" "mail" "ftp" "other"
std::int32_t HotSpotLinkFromCode(std::int32_t code) {
  static constexpr std::array<std::int32_t, 4> table{2, 4, 3, 1};
  return FromTable(table, code, 0);
}

// "same" "new" "name" "plug" "play"
std::int32_t HotSpotTargetFromCode(std::int32_t code) {
  static constexpr std::array<std::int32_t, 5> table{1, 2, 3, 4, 5};
  return FromTable(table, code, 0);
}

}  // namespace database
}  // namespace zp
