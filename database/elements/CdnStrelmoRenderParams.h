// CdnStrelmoRenderParams: the panorama render parameters of the document (one
// instance in the database), and the tables that turn the document's codes
// back into stored values.
#pragma once

#include "imaging/model/CdnRenderData.h"
#include "framework/CdnString.h"

#include <cstdint>

namespace zp {
inline namespace database {

class CdnStrelmoRenderParams : public CstRenderingData {
public:
  CdnStrelmoRenderParams() { ResetRenderParams(); }
  ~CdnStrelmoRenderParams() override;

  // The base's reset, then the fields below, and quality 1.
  void ResetRenderParams();

  std::int32_t panoramaFormat = 0;  // "pf"
  std::int32_t imageFormat = 0;     // "if"
  bool cameraFlag = false;          // "cam"
  CdnString outputFolder;           // with outputName: "path"
  CdnString outputName;
  std::int32_t nameMode = 0;         // "cx"
  bool fxFlag = true;                // "fx"
  bool secondFlag = false;           // "ac"
  bool brFlag = false;               // "br"
  bool userDefinedViewport = false;  // "usedefinedviewport"
};

// Document code (from 1) to stored value; unknown codes give the fallback
// of each table (9, 1, 2, 0 and 0).
std::int32_t PanoramaFormatFromCode(std::int32_t code);
std::int32_t ImageFormatFromCode(std::int32_t code);
std::int32_t InterpolationFromCode(std::int32_t code);
std::int32_t HotSpotLinkFromCode(std::int32_t code);
std::int32_t HotSpotTargetFromCode(std::int32_t code);

}  // namespace database
}  // namespace zp
