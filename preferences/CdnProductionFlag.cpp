#include "preferences/CdnProductionFlag.h"

#include <atomic>

namespace zp {
inline namespace preferences {

namespace {
std::atomic<bool> g_productionVersion{true};
}  // namespace

bool IsProductionVersion() { return g_productionVersion.load(); }
void SetProductionVersion(bool production) { g_productionVersion.store(production); }

}  // namespace preferences
}  // namespace zp
