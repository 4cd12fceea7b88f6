// What the 3D view's overlays ask of the tool controller.
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

bool CfcToolController::SelectedToolUsesGuides() {
  CdnTool* tool = GetSelectedTool();
  return dynamic_cast<CfcMarkerTool*>(tool) || dynamic_cast<CfcCreatePolylineTool*>(tool);
}

bool CfcToolController::CurrentToolOrbits() {
  CdnTool* tool = GetActiveTool();
  return dynamic_cast<CfcOrbitTool*>(tool) || dynamic_cast<CfcFreeOrbitTool*>(tool);
}
