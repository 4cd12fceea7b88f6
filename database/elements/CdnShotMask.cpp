#include "database/elements/CdnShotMask.h"

CdnShotMask::~CdnShotMask() = default;
