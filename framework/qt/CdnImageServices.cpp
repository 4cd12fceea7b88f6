#include "framework/qt/CdnImageServices.h"

namespace {
const CdnImageServices* g_services = nullptr;
}

CdnImageServices::~CdnImageServices() {
  if (g_services == this) g_services = nullptr;
}

void CdnImageServices::Install(const CdnImageServices* services) { g_services = services; }
const CdnImageServices* CdnImageServices::Get() { return g_services; }
