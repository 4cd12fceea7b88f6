// CdnShotMask (element kind 10): a shot mask as an element of its own. The
// database keeps a map of them so that the kind numbering stays complete;
// nothing in the client creates one.
#pragma once

#include "database/elements/CdnElement.h"

namespace zp {
inline namespace database {

class CdnShotMask : public CdnElementNamed {
public:
  ~CdnShotMask() override;
};

}  // namespace database
}  // namespace zp
