/*
 * Defines the destructors of two abstract classes out of line, defaulted, in one place.
 */
#include "database/elements/CdnMask.h"
#include "database/elements/CdnProgressMonitor.h"

namespace zp {
inline namespace database {

CdnMask::~CdnMask() = default;
CdnProgressMonitor::~CdnProgressMonitor() = default;

}  // namespace database
}  // namespace zp
