/*
 * Holds the one set of installed ports and gives checked access to two of them.
 * InstallProcessingPorts replaces the whole set, and the getters and the seam tests read it afresh
 * at each call, so they follow the latest installation.
 */
#include "processing/CkvProcessingPorts.h"

#include "framework/CdnMissingHook.h"

namespace zp {
inline namespace processing {

namespace {
CkvProcessingPorts& ProcessingPortsSlot() {
  // Built on first use, so it is ready even for code that runs during static initialisation.
  static CkvProcessingPorts ports;
  return ports;
}
constexpr const char* kProcessingInstaller = "installed by the program's main through InstallProcessingPorts";
}  // namespace

void InstallProcessingPorts(CkvProcessingPorts ports) { ProcessingPortsSlot() = std::move(ports); }

const CkvProcessingPorts& GetProcessingPorts() { return ProcessingPortsSlot(); }

// Each seam's test only asks whether its function is set and never calls it, so a start-up check
// has no side effects. It has to run after InstallProcessingPorts.
const CdnSeam kProcessingBridgeSeam = {kProcessingBridgeHook, kProcessingInstaller,
                                       [] { return static_cast<bool>(GetProcessingPorts().bridge); }};
const CdnSeam kProcessingDatabaseSeam = {kProcessingDatabaseHook, kProcessingInstaller,
                                         [] { return static_cast<bool>(GetProcessingPorts().database); }};
const CdnSeam kProcessingSaveSeam = {kProcessingSaveHook, kProcessingInstaller,
                                     [] { return static_cast<bool>(GetProcessingPorts().saveProject); }};
const CdnSeam kProcessingDocumentSeam = {kProcessingDocumentHook, kProcessingInstaller,
                                         [] { return static_cast<bool>(GetProcessingPorts().documentName); }};
const CdnSeam kProcessingUploadSaveSeam = {kProcessingUploadSaveHook, kProcessingInstaller,
                                           [] { return static_cast<bool>(GetProcessingPorts().saveProjectForUpload); }};
const CdnSeam kProcessingLocatorSeam = {kProcessingLocatorHook, kProcessingInstaller,
                                        [] { return static_cast<bool>(GetProcessingPorts().isManualLocator); }};

jsinterop* GetProcessingBridge() {
  const auto& ports = GetProcessingPorts();
  jsinterop* bridge = ports.bridge ? ports.bridge() : nullptr;
  // Reached both when no function is installed and when the installed one returns null.
  if (!bridge) CdnReportMissingHook(kProcessingBridgeHook, kProcessingInstaller);
  return bridge;
}

CdnDatabase* GetProcessingDatabase() {
  const auto& ports = GetProcessingPorts();
  if (!ports.database) {
    CdnReportMissingHook(kProcessingDatabaseHook, kProcessingInstaller);
    return nullptr;
  }
  // Unlike the bridge, a null from an installed function is not reported: it means that no project
  // is open.
  return ports.database();
}

}  // namespace processing
}  // namespace zp
