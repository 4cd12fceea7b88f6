// Materials (element kind 13) and UV mapping groups (kind 14): the database
// parts of the scene graph's materials and mapping groups.
#pragma once

#include "database/elements/CdnElement.h"
#include "database/elements/CdnElementFlags.h"
#include "database/elements/CdnProperty.h"

#include <cstdint>
#include <vector>

namespace zp {
inline namespace database {

class CdnMaterial : public CdnElementNamed {
public:
  ~CdnMaterial() override;

  bool IsSelected() const { return selected; }
  void SetSelected(bool value) { selected = value; }
  // Not owned.
  void AddProperty(CdnProperty* property) { properties.push_back(property); }
  const std::vector<CdnProperty*>& GetProperties() const { return properties; }
  // Bits 0 (deleted by emptying the database), 1 (saved), 2; others throw
  // std::out_of_range.
  bool TestFlag(int bit) const { return flags.Test(bit); }
  void SetFlag(int bit, bool value) { flags.Set(bit, value); }

private:
  bool selected = false;
  std::vector<CdnProperty*> properties;
  CdnElementFlags flags;
};

class CdnMappingGroup : public CdnElementNamed {
public:
  ~CdnMappingGroup() override;

  bool IsSelected() const { return selected; }
  void SetSelected(bool value) { selected = value; }
  std::int32_t GetMode() const { return mode; }
  void SetMode(std::int32_t value) { mode = value; }
  std::int32_t GetMeshId() const { return meshId; }
  void SetMeshId(std::int32_t value) { meshId = value; }
  std::int32_t GetMaterialId() const { return materialId; }
  void SetMaterialId(std::int32_t value) { materialId = value; }
  float GetVScale() const { return vScale; }
  void SetVScale(float value) { vScale = value; }
  // u scale / v scale.
  float GetUVRatio() const { return uvRatio; }
  void SetUVRatio(float value) { uvRatio = value; }
  // Texels per square unit of the scene over the group's faces; negative
  // until measured.
  float GetTextureResolution() const { return textureResolution; }
  void SetTextureResolution(float value) { textureResolution = value; }

private:
  bool selected = false;
  std::int32_t mode = 0;
  std::int32_t meshId = -1;
  std::int32_t materialId = -1;
  float vScale = 1.0f;
  float uvRatio = 1.0f;
  float textureResolution = -1.0f;
};

}  // namespace database
}  // namespace zp
