// CfcPhotoNavMaterial: the material the photo navigator gadget is drawn
// with: lit by its own light 1, no depth test, back faces culled, in the
// colour (228, 200, 200). Made and owned by the application scene. GUI
// thread, view context current.
#pragma once

#include "scenegraph/drawing/CsgMaterial.h"

namespace zp {
inline namespace editor {

class CfcPhotoNavMaterial : public CsgMaterial {
public:
  CfcPhotoNavMaterial();
  // Pushes the GL state it changes and switches the context's back-face
  // culling on; End restores both.
  void Begin(CsgDrawContext* ctx) override;
  void End(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;

  // Red, green, blue.
  static constexpr std::uint8_t kColour[3] = {228, 200, 200};

private:
  // The context's culling setting between Begin and End (one for the
  // process, as only one gadget is drawn at a time).
  static bool s_savedBackFaceCulling;
};

}  // namespace editor
}  // namespace zp
