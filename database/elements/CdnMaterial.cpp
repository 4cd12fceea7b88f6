#include "database/elements/CdnMaterial.h"

CdnMaterial::~CdnMaterial() = default;
CdnMappingGroup::~CdnMappingGroup() = default;
