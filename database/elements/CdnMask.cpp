#include "database/elements/CdnMask.h"
#include "database/elements/CdnProgressMonitor.h"

CdnMask::~CdnMask() = default;
CdnProgressMonitor::~CdnProgressMonitor() = default;
