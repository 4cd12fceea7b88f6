#include "database/elements/CdnKeyFrame.h"

namespace zp {
inline namespace database {

CdnKeyFrame::~CdnKeyFrame() = default;

}  // namespace database
}  // namespace zp
