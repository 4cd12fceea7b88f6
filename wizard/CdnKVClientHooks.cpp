#include "wizard/CdnKVClientHooks.h"

#include "catalog/DefaultMessages.h"
#include "cloud/processing/CkvProcessingPorts.h"
#include "cloud/storage/CkvWizardProgress.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnImageServices.h"
#include "imaging/view/CdnImagingServices.h"
#include "kernel/base/CdnPreferencesKernelPort.h"
#include "wizard/CdnKVWizard.h"

#include <memory>

void InstallClientHooks() {
  static const CdnImagingServices imagingServices;
  static bool installed = false;
  if (installed) return;
  installed = true;
  LoadDefaultMessages();
  CdnImageServices::Install(&imagingServices);
  CdnPreferencesPort::SetFactory([] { return std::make_unique<CdnPreferencesKernelPort>(); });
  cloud::CkvProcessingPorts ports;
  ports.bridge = [] { return GetMainWindow() ? GetMainWindow()->GetJsInterop() : nullptr; };
  ports.database = []() -> CdnDatabase* {
    CfcApp* window = GetMainWindow();
    return window && window->GetKernel() ? window->GetKernel()->Database() : nullptr;
  };
  ports.documentName = [] {
    CfcApp* window = GetMainWindow();
    return window && window->GetKernel() ? window->GetKernel()->GetDocumentName().ToQString() : QString();
  };
  ports.preferences = []() -> const CdnPreferences* { return CdnApplication::GetPreferences(); };
  cloud::InstallProcessingPorts(std::move(ports));
  cloud::SetDownloadProgressReceiver(
      [](std::int64_t written, std::uint32_t total) { WizardDownloadProgress(written, total); });
}
