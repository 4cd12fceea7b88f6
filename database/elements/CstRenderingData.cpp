/*
 * Resets render settings by assigning a fresh object, so the header's initialisers supply the
 * defaults.
 */
#include "database/elements/CstRenderingData.h"

CstRenderingData::~CstRenderingData() = default;

void CstRenderingData::Reset() { *this = CstRenderingData(); }
