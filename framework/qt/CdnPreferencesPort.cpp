#include "framework/qt/CdnPreferencesPort.h"

#include "framework/CdnMissingHook.h"
#include "framework/qt/CdnImageServices.h"

namespace {
CdnPreferencesPort::Factory& FactorySlot() {
  static CdnPreferencesPort::Factory factory;
  return factory;
}
}  // namespace

CdnPreferencesPort::~CdnPreferencesPort() = default;

void CdnPreferencesPort::SetFactory(Factory factory) { FactorySlot() = std::move(factory); }

std::unique_ptr<CdnPreferencesPort> CdnPreferencesPort::Create() {
  if (!FactorySlot()) {
    CdnReportMissingHook(kHook, kInstaller);
    return nullptr;
  }
  return FactorySlot()();
}

bool CdnPreferencesPort::HasFactory() { return static_cast<bool>(FactorySlot()); }

bool CdnCheckFrameworkQtHooks(CdnMissingHooks& missing) {
  const std::size_t before = missing.size();
  if (!CdnImageServices::IsInstalled())
    missing.push_back(CdnMissingHookText(CdnImageServices::kHook, CdnImageServices::kInstaller));
  if (!CdnPreferencesPort::HasFactory())
    missing.push_back(CdnMissingHookText(CdnPreferencesPort::kHook, CdnPreferencesPort::kInstaller));
  return missing.size() == before;
}
