// What the views' context menus read of the tool controller: the selected
// tool's kind, the modal state and the thumbnail tool.
#include "editor/CfcViewMenu.h"
#include "tools/CfcToolController.h"
#include "tools/CfcTools.h"

namespace zp {
inline namespace tools {

// Two different tools are read: the active one for the magnifier and the selected one for the
// kind. With a camera tool active over a selected marker tool, markerWindowOpen is false while
// selected is still kMarkerTool.
void CfcToolController::DescribeForViewMenu(CfcViewMenuToolState& state) {
  using T = CfcViewMenuToolState;
  auto* marker = dynamic_cast<CfcMarkerTool*>(GetActiveTool());
  state.markerWindowOpen = marker && marker->IsMagnifierOpen();
  state.modal = GetState() == kExclusive;
  state.hasThumbnailTool = m_thumbnailTool != nullptr;
  // Without a thumbnail tool there is no bar to be inside of, hence true.
  state.outsideAnimationBar = !m_thumbnailTool || m_thumbnailTool->IsOutsideAnimationBar();
  CdnTool* tool = GetSelectedTool();
  // The first matching cast wins, so a tool class derived from another one listed here must be
  // tested before its base. No selected tool gives kOtherTool.
  if (dynamic_cast<CfcMarkerTool*>(tool))
    state.selected = T::kMarkerTool;
  else if (dynamic_cast<CfcStrokeTool*>(tool))
    state.selected = T::kStrokeTool;
  else if (dynamic_cast<CfcCreatePolylineTool*>(tool))
    state.selected = T::kPolylineTool;
  else if (dynamic_cast<CfcSnapWSTool*>(tool))
    state.selected = T::kSnapWSTool;
  else if (dynamic_cast<CfcReferenceDistanceTool*>(tool))
    state.selected = T::kReferenceDistanceTool;
  else if (dynamic_cast<CfcRulerTool*>(tool))
    state.selected = T::kRulerTool;
  else if (dynamic_cast<CfcSelectTool*>(tool))
    state.selected = T::kSelectTool;
  else if (dynamic_cast<CfcAnimationPathTool*>(tool))
    state.selected = T::kAnimationPathTool;
  else
    state.selected = T::kOtherTool;
}

}  // namespace tools
}  // namespace zp
