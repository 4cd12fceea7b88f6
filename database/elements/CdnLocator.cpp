/*
 * Shifts locator types by one to form document codes; code 1 returns to type 0 through the
 * fallback for other codes.
 */
#include "database/elements/CdnLocator.h"

namespace zp {
inline namespace database {

CdnLocator::~CdnLocator() = default;

std::int32_t LocatorTypeToCode(std::int32_t type) { return type >= 0 && type <= 3 ? type + 1 : 0; }

std::int32_t LocatorTypeFromCode(std::int32_t code) { return code >= 2 && code <= 4 ? code - 1 : 0; }

}  // namespace database
}  // namespace zp
