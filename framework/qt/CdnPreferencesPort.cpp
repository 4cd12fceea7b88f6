/*
 * Holds the process-wide factory for preferences ports and offers the start-up check of this
 * layer's hooks.
 */
#include "framework/qt/CdnPreferencesPort.h"

#include "framework/CdnMissingHook.h"
#include "framework/qt/CdnImageServices.h"

namespace {
// A function-local static is built on first use, so a factory can be set even during static
// initialisation elsewhere.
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

const CdnSeam CdnPreferencesPort::kSeam = {kHook, kInstaller, &CdnPreferencesPort::HasFactory};

bool CdnCheckFrameworkQtHooks(CdnMissingHooks& missing) {
  // A new hook of this layer is checked only if its seam is added here.
  return CdnCheckSeams({&CdnImageServices::kSeam, &CdnPreferencesPort::kSeam}, missing);
}
