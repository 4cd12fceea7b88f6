#include "preferences/CdnProductionFlag.h"

#include <atomic>

namespace {
std::atomic<bool> g_productionVersion{true};
}  // namespace

bool IsProductionVersion() { return g_productionVersion.load(); }
void SetProductionVersion(bool production) { g_productionVersion.store(production); }
