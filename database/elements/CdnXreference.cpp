/*
 * Defines the destructors of references and load notifiers, and converts document kind codes to
 * stored kinds.
 */
#include "database/elements/CdnXreference.h"

namespace zp {
inline namespace database {

CdnXreference::~CdnXreference() = default;
CdnLoadingXrefNotifier::~CdnLoadingXrefNotifier() = default;

std::int32_t XreferenceKindFromCode(std::int32_t code) {
  switch (code) {
    case 1:
    case 2:
    case 3: return code;
    // Codes 4 and 5 trade places, so converting a result again would undo the swap.
    case 4: return 5;
    case 5: return 4;
    default: return 0;
  }
}

}  // namespace database
}  // namespace zp
