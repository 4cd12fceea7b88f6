#include "database/elements/CdnMaterial.h"

namespace zp {
inline namespace database {

CdnMaterial::~CdnMaterial() = default;
CdnMappingGroup::~CdnMappingGroup() = default;

}  // namespace database
}  // namespace zp
