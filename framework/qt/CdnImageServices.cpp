/*
 * Keeps the one process-wide pointer through which the interactive layer reaches the image
 * services.
 */
#include "framework/qt/CdnImageServices.h"

#include "framework/CdnMissingHook.h"

namespace {
const CdnImageServices* g_services = nullptr;
}

// Clears the pointer only if it is this object's, so destroying a replaced service leaves its
// successor installed.
CdnImageServices::~CdnImageServices() {
  if (g_services == this) g_services = nullptr;
}

void CdnImageServices::Install(const CdnImageServices* services) { g_services = services; }
const CdnImageServices* CdnImageServices::Get() {
  if (!g_services) CdnReportMissingHook(kHook, kInstaller);
  return g_services;
}

bool CdnImageServices::IsInstalled() { return g_services != nullptr; }

const CdnSeam CdnImageServices::kSeam = {kHook, kInstaller, &CdnImageServices::IsInstalled};
