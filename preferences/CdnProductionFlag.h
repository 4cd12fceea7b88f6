// The process-wide production flag: true unless the ADT_PREF setting
// "ProdVersion" was false when the editor window read its settings. The
// capture wizard reads it; the editor window clears it.
#pragma once

namespace zp {
inline namespace preferences {

bool IsProductionVersion();
void SetProductionVersion(bool production);

}  // namespace preferences
}  // namespace zp
