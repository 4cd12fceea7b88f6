// Materials: the GL state under which scene nodes are drawn. The scene calls
// Begin when a material becomes current, Apply before each element drawn
// with it and End when it leaves it. CsgMaterial remembers the shade model,
// blending, line width, point size and depth test it last applied; its
// Update operations re-apply only what the draw context changed since.
//
// Fixed materials: default, locator, camera, face normals, manipulator,
// tool, guiding lines, wireframe, selection. CsgTexturableColorMaterial is
// the material of the user's meshes: a colour, optionally a file texture,
// a transparency and an exposure. All are database materials (kind 13),
// owned by the database. GUI thread, view context current.
#pragma once

#include "database/elements/CdnCollection.h"
#include "database/elements/CdnMaterial.h"
#include "database/elements/CdnProperty.h"
#include "imaging/model/CdnPixel.h"

#include <cstdint>
#include <memory>

namespace zp {
inline namespace database {
class CdnEntity;
}  // namespace database
inline namespace scenegraph {

class CglSmoothDrawer;
class CsgDrawContext;
class CsgTexture;

// A colour packed in an int: low byte blue, then green, then red.
CdnColor CsgUnpackColor(std::int32_t packed);

class CsgMaterial : public CdnMaterial {
public:
  CsgMaterial();
  ~CsgMaterial() override;

  virtual void Begin(CsgDrawContext* ctx) = 0;
  virtual void End(CsgDrawContext* ctx) = 0;
  virtual void Apply(CsgDrawContext* ctx) = 0;
  virtual void ApplyShadeModel(CsgDrawContext* ctx);
  virtual void ApplyBlending(CsgDrawContext* ctx);
  virtual void ApplyPointSize(CsgDrawContext* ctx, float size);
  virtual void ApplyLineWidth(CsgDrawContext* ctx, float width);
  virtual void ApplyDepthTest(CsgDrawContext* ctx);
  // True exactly when the state was (re)applied since the previous Update.
  virtual bool UpdateShadeModel(CsgDrawContext* ctx);
  virtual bool UpdateBlending(CsgDrawContext* ctx);
  virtual bool UpdatePointSize(CsgDrawContext* ctx, float size);
  virtual bool UpdateLineWidth(CsgDrawContext* ctx, float width);
  virtual bool UpdateDepthTest(CsgDrawContext* ctx);

  void ClearEntities();
  void AddEntity(CdnEntity* entity);
  const CdnCollection<CdnEntity*>& GetEntities() const { return entities; }
  CglSmoothDrawer& GetFaceDrawer() { return *faceDrawer; }
  bool IsFacesChanged() const { return facesChanged; }
  void SetFacesChanged(bool v) { facesChanged = v; }
  bool IsEntitiesChanged() const { return entitiesChanged; }
  void SetEntitiesChanged(bool v) { entitiesChanged = v; }
  bool GetDrawsEntities() const { return drawsEntities; }

protected:
  std::unique_ptr<CglSmoothDrawer> faceDrawer;
  bool blendingApplied = false, shadeModelApplied = false, lineWidthApplied = false, pointSizeApplied = false,
       depthTestApplied = false;
  bool blendingState = false;
  int shadeModelMode = 0;
  float appliedLineWidth = -1.0f;
  float appliedPointSize = -1.0f;
  int depthTestMode = 0;
  bool facesChanged = false;
  bool entitiesChanged = false;
  bool entitiesChangedOnClear = false;
  bool drawsEntities = true;
  CdnCollection<CdnEntity*> entities;
};

class CsgDefaultMaterial : public CsgMaterial {
public:
  CsgDefaultMaterial();
  void Begin(CsgDrawContext* ctx) override;
  void End(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;
};

// A material of one colour with the shared Begin/End of the locator,
// camera, tool and guiding-lines materials.
class CsgColorMaterialBase : public CsgMaterial {
public:
  CdnColor GetColor() const { return color; }
  void SetColor(std::int32_t packed) { color = CsgUnpackColor(packed); }
  void Begin(CsgDrawContext* ctx) override;
  void End(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;

protected:
  CdnColor color{};
};

class CsgLocatorMaterial : public CsgColorMaterialBase {
public:
  CsgLocatorMaterial();
  CdnColor GetMarkerColor() const { return markerColor; }
  void SetMarkerColor(std::int32_t packed) { markerColor = CsgUnpackColor(packed); }
  float GetPointSize() const { return pointSize; }
  void Apply(CsgDrawContext* ctx) override;

private:
  CdnColor markerColor{128, 0, 0};
  float pointSize = 3.0f;
};

class CsgCameraMaterial : public CsgColorMaterialBase {
public:
  CsgCameraMaterial();
  float GetLineWidth() const { return lineWidth; }
  void Apply(CsgDrawContext* ctx) override;

private:
  float lineWidth = 2.0f;
};

class CsgToolMaterial : public CsgColorMaterialBase {
public:
  CsgToolMaterial();
};

class CsgGuidingLinesMaterial : public CsgColorMaterialBase {
public:
  CsgGuidingLinesMaterial();
};

class CsgFaceNormalsMaterial : public CsgColorMaterialBase {
public:
  CsgFaceNormalsMaterial();
  void Begin(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;
};

class CsgManipulatorMaterial : public CsgMaterial {
public:
  CsgManipulatorMaterial();
  void Begin(CsgDrawContext* ctx) override;
  void End(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;
#define CSG_MANIP_COLOR(Name)                     \
  CdnColor Get##Name() const { return m_##Name; } \
  void Set##Name(std::int32_t packed) { m_##Name = CsgUnpackColor(packed); }
  CSG_MANIP_COLOR(XAxisColor)
  CSG_MANIP_COLOR(YAxisColor)
  CSG_MANIP_COLOR(ZAxisColor)
  CSG_MANIP_COLOR(MultiAxisColor)
  CSG_MANIP_COLOR(ActiveHandleColor)
#undef CSG_MANIP_COLOR
  float GetLineWidth() const { return lineWidth; }
  float GetHiddenLineWidth() const { return hiddenLineWidth; }
  // true: 1.7, false: 3.4.
  void SetThinLines(bool thin) { lineWidth = thin ? 1.7f : 3.4f; }
  const std::uint8_t* GetPolygonStipple() const { return polygonStipple; }

private:
  CdnColor m_XAxisColor{0, 0, 255}, m_YAxisColor{0, 255, 0}, m_ZAxisColor{255, 0, 0}, m_MultiAxisColor{255, 255, 0},
      m_ActiveHandleColor{0, 255, 255};
  float lineWidth = 1.7f;
  float hiddenLineWidth = 1.0f;
  float pointSize = 2.0f;
  bool savedBackFaceCulling = false;
  std::uint8_t polygonStipple[128];
  std::uint16_t lineStipplePattern = 0x0F0F;
  int lineStippleFactor = 1;
};

class CsgWireframeMaterial : public CsgMaterial {
public:
  CsgWireframeMaterial();
  void Begin(CsgDrawContext* ctx) override;
  void End(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;
};

class CsgSelectionMaterial : public CsgMaterial {
public:
  CsgSelectionMaterial();
  void Begin(CsgDrawContext* ctx) override;
  void End(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;
};

class CdnTexturableProperty {
public:
  virtual ~CdnTexturableProperty() = default;
  bool HasTexture() const { return hasTexture; }
  void SetHasTexture(bool v) { hasTexture = v; }
  CsgTexture* GetTexture() const { return texture; }
  // Also turns the texture on.
  void SetTexture(CsgTexture* t) {
    hasTexture = true;
    texture = t;
  }

private:
  bool hasTexture = false;
  CsgTexture* texture = nullptr;
};

class CdnTexturableColor : public CdnTexturableProperty {
public:
  explicit CdnTexturableColor(std::int32_t packed) : color(CsgUnpackColor(packed)) {}
  CdnColor GetColor() const { return color; }
  // Turns the texture off; the pointer stays.
  void SetColor(std::int32_t packed) {
    color = CsgUnpackColor(packed);
    SetHasTexture(false);
  }

private:
  CdnColor color;
};

class CsgTexturableColorMaterial : public CsgMaterial {
public:
  // Item id of the transparency property.
  static constexpr std::int32_t kTransparencyItem = 16000000;

  CsgTexturableColorMaterial();
  // A file texture with an image releases its GL texture and image and
  // forgets this owner.
  ~CsgTexturableColorMaterial() override;
  void Begin(CsgDrawContext* ctx) override;
  void End(CsgDrawContext* ctx) override;
  void Apply(CsgDrawContext* ctx) override;

  CdnTexturableColor& GetTexturableColor() { return texturableColor; }
  const CdnTexturableColor& GetTexturableColor() const { return texturableColor; }
  void SetColor(std::int32_t packed) { texturableColor.SetColor(packed); }
  void SetTexture(CsgTexture* texture);
  double GetTransparency() const { return transparency.GetValue(); }
  void SetTransparency(double value) { transparency.SetValue(value); }
  double GetExposure() const { return exposure; }
  void SetExposure(double value);

private:
  double exposure = 0.0;
  CdnTexturableColor texturableColor{0xFFFFFF};
  CdnDoubleProperty transparency{"Transparency"};
};

}  // namespace scenegraph
}  // namespace zp
