// CdnPreferencesPort over the preferences layer's kernel: the adapter that
// the program installs as the application's preferences factory (kept with
// these tests until the preferences layer carries it).
#pragma once

#include "framework/qt/CdnPreferencesPort.h"
#include "kernel/base/CdnPreferencesKernel.h"
#include "preferences/CdnPreferencesNotifiers.h"

#include <memory>

namespace zp {
inline namespace kernel_base {

class CdnPreferencesKernelPort : public CdnPreferencesPort {
public:
  CdnPreferencesKernelPort() : m_kernel(std::make_unique<CdnPreferencesKernel>()) {}

  CdnPreferencesKernel* GetKernel() override { return m_kernel.get(); }
  CdnPreferences* GetPreferences() override { return &m_kernel->GetPreferences(); }
  void SetOrganization(const QString& organization) override {
    m_kernel->GetPreferences().SetOrganization(organization);
    m_kernel->GetEditedPreferences().SetOrganization(organization);
  }
  CdnString GetPreferencesName() const override { return m_kernel->GetPreferencesFileName(); }
  // The kernel writes its document to a new name at once: an empty or
  // unchanged name is not handed over.
  void SetPreferencesName(const CdnString& name) override {
    if (name.IsEmpty() || name == m_kernel->GetPreferencesFileName()) return;
    m_kernel->SetPreferencesFileName(name);
  }
  void LoadPreferences(const CdnString& first, const CdnString& productName) override {
    m_kernel->LoadPreferences(first.ToQString(), productName.ToQString());
  }
  CdnString SavePreferences(const CdnString& first, const CdnString& productName) override {
    const CdnSettingsStatus status = m_kernel->SavePreferences(first.ToQString(), productName.ToQString());
    return status.saved ? CdnString() : status.message;
  }
  bool GetSaveImpossiblePath(CdnNotifier* notifier, CdnString& path) const override {
    const auto* failure = dynamic_cast<CdnPreferencesSaveImpossibleNotifier*>(notifier);
    if (!failure) return false;
    path = failure->GetPath();
    return true;
  }
  void SetSaveImpossiblePath(CdnNotifier* notifier, const CdnString& path) override {
    if (auto* failure = dynamic_cast<CdnPreferencesSaveImpossibleNotifier*>(notifier)) failure->SetPath(path);
  }

private:
  std::unique_ptr<CdnPreferencesKernel> m_kernel;
};

}  // namespace kernel_base
}  // namespace zp
