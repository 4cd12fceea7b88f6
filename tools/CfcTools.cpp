#include "tools/CfcTools.h"

#include "tools/CfcToolController.h"

void CfcSelectTool::Activate() {
  CfcTool::Activate();
  if (CfcToolController* controller = GetController()) controller->m_escapeSelectsSelectTool = true;
}

void CfcStrokeTool::Activate() {
  CfcCreatePolylineTool::Activate();
  if (CfcToolController* controller = GetController()) controller->m_escapeSelectsSelectTool = false;
}

bool CfcThumbnailTool::UpdateHover(CdnToolEvent&) { return false; }
