#include "database/elements/CdnElement.h"

namespace zp {
inline namespace database {

CdnElement::~CdnElement() = default;
CdnElementNamed::~CdnElementNamed() = default;

}  // namespace database
}  // namespace zp
