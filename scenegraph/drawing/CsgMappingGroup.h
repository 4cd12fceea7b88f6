// CsgMappingGroup: the scene graph's form of the database's mapping group
// (kind 14): ties faces of one mesh (their owner id) to one material.
#pragma once

#include "database/elements/CdnMaterial.h"

namespace zp {
inline namespace scenegraph {

class CsgMappingGroup : public CdnMappingGroup {
public:
  CsgMappingGroup() = default;
  // Name, id and mapping data.
  CsgMappingGroup(const CsgMappingGroup& other) = default;
  // The defaults with the material and mesh ids set; the third argument is
  // accepted and ignored.
  CsgMappingGroup(std::int32_t materialId, std::int32_t meshId, std::int32_t ignored = 0);
  ~CsgMappingGroup() override;
};

}  // namespace scenegraph
}  // namespace zp
