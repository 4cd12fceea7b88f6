#include "tools/CfcTools.h"

#include "tools/CfcToolController.h"

bool CfcThumbnailTool::UpdateHover(CdnToolEvent&) { return false; }
