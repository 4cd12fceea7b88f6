#include "framework/qt/CdnPreferencesPort.h"

namespace {
CdnPreferencesPort::Factory& FactorySlot() {
  static CdnPreferencesPort::Factory factory;
  return factory;
}
}  // namespace

CdnPreferencesPort::~CdnPreferencesPort() = default;

void CdnPreferencesPort::SetFactory(Factory factory) { FactorySlot() = std::move(factory); }

std::unique_ptr<CdnPreferencesPort> CdnPreferencesPort::Create() {
  return FactorySlot() ? FactorySlot()() : nullptr;
}
