// Checks made before a settings file of the user is written through the
// settings library, which follows a link to the file it names and writes a
// file it could not parse again without what it skipped. They live with the
// one way the client opens its settings files (framework/CdnSettingsFile.h).
#pragma once

#include "framework/CdnSettingsFile.h"

namespace zp {
inline namespace preferences {

using ::IsSettingsFileDamaged;
using ::IsSettingsFileOthers;
using ::IsSettingsLinkOthersCouldPlace;

}  // namespace preferences
}  // namespace zp
