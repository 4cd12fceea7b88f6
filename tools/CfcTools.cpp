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

bool CfcAnimationPathTool::StopPlayback() {
  const bool was = m_playing;
  m_playing = false;
  return was;
}

bool CfcThumbnailTool::UpdateHover(CdnToolEvent&) { return false; }
