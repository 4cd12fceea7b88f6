// CfcThumbnailTool: the override tool of the thumbnail strip at the bottom of
// the active 3D view. The tool controller asks it on every pointer event
// whether the pointer is over one of the strip's pick names and then hands
// it the event, so gestures over the strip never reach the selected tool.
// This part holds the hit test, the hover (hovered and highlighted photo,
// hover name) and the double click: a calibrated photo puts the view on its
// viewpoint, an unstitched one opens manual stitching through the strip's
// photo command ("Manually Stitch Photo") on the main window's command
// target. GUI thread only.
#pragma once

#include "tools/CfcTool.h"

class CfcThumbnailsView;

class CfcThumbnailTool : public CfcTool {
public:
  // True while the pointer was over the strip at the last hit test.
  bool AcceptsEvent(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnButtonDblClk(CdnToolEvent& event) override;

  // Picks the strip of the active 3D view at (x, y) (view pixels) into the
  // area; the area keeps its value without an active 3D view.
  void HitTest(int x, int y);
  // The hit test of every pointer event; on leaving the strip the hovered
  // photo is forgotten and the view repainted. True when over the strip.
  bool UpdateHover(CdnToolEvent& event);
  bool IsOverStrip() const { return m_area != 0; }
  int GetArea() const { return m_area; }
  bool IsDragging() const { return m_dragging; }
  // Clears the strip's hover name (the pointer is not over the strip).
  void ClearStripHover();

private:
  // The hover message of the area under the pointer (photos: their file's
  // base name and what a double click does).
  void ShowHoverMessage(CfcThumbnailsView& strip);

  int m_area = 0;
  int m_lastArea = 0;
  bool m_dragging = false;
};
