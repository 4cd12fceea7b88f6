#include "database/elements/CdnShotMask.h"

namespace zp {
inline namespace database {

CdnShotMask::~CdnShotMask() = default;

}  // namespace database
}  // namespace zp
