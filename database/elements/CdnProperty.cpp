#include "database/elements/CdnProperty.h"

namespace zp {
inline namespace database {

CdnProperty::~CdnProperty() = default;

}  // namespace database
}  // namespace zp
