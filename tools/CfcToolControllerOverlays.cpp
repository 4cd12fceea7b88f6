// What the 3D view's overlays ask of the tool controller.
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

namespace zp {
inline namespace tools {

bool CfcToolController::SelectedToolUsesGuides() {
  CdnTool* tool = GetSelectedTool();
  return dynamic_cast<CfcMarkerTool*>(tool) || dynamic_cast<CfcCreatePolylineTool*>(tool);
}

bool CfcToolController::CurrentToolOrbits() {
  CdnTool* tool = GetActiveTool();
  return dynamic_cast<CfcOrbitTool*>(tool) || dynamic_cast<CfcFreeOrbitTool*>(tool);
}

bool CfcToolController::CurrentToolNavigates() {
  CdnTool* tool = GetActiveTool();
  return dynamic_cast<CfcOrbitTool*>(tool) || dynamic_cast<CfcFreeOrbitTool*>(tool) ||
         dynamic_cast<CfcPanTool*>(tool) || dynamic_cast<CfcDollyTool*>(tool) || dynamic_cast<CfcZoomTool*>(tool);
}

// Every editing tool shows its snap status; the navigation tools have none.
QString CfcToolController::GetToolStatusText() {
  auto* tool = dynamic_cast<CfcTool*>(GetActiveTool());
  return tool ? tool->GetStatusText().ToQString() : QString();
}

bool CfcToolController::ActiveToolDefinesWorldSpace() {
  CdnTool* tool = GetActiveTool();
  return dynamic_cast<CfcSnapWSTool*>(tool) || dynamic_cast<CfcReferenceDistanceTool*>(tool);
}

// The tool's deactivation entry: it lets go of the world space it edited.
void CfcToolController::FinishWorldSpaceTool() {
  if (ActiveToolDefinesWorldSpace()) GetActiveTool()->ResetTool();
}

void CfcToolController::DrawThumbnailBadges(double x, double y, double width, double height, double scaleX,
                                            double scaleY, CdnShot* shot) {
  if (auto* marker = dynamic_cast<CfcMarkerTool*>(GetSelectedTool()))
    marker->DrawThumbnailBadge(x, y, width, height, scaleX, scaleY, shot);
}

}  // namespace tools
}  // namespace zp
