// CfcThumbnailTool: the override tool of the thumbnail strip at the bottom of
// the active 3D view. The tool controller asks it on every pointer event
// whether the pointer is over one of the strip's pick names and then hands
// it the event, so gestures over the strip never reach the selected tool.
// It keeps the interaction state (area under the pointer, shot selection,
// drag) and decides what each gesture does: scrolling the photo row and the
// key-frame row (auto-repeat while an arrow is held), resizing and
// collapsing the strip, shot selection (single, Ctrl toggle, Shift range;
// calibrated and uncalibrated photos never together), entering a photo or
// its manual stitch, the key-frame controls and the hover messages. GUI
// thread only.
#pragma once

#include "framework/CdnTimersOwner.h"
#include "tools/CfcTool.h"

#include <cstdint>
#include <functional>
#include <vector>

class QDialog;

namespace zp {
inline namespace editor {
class CfcThumbnailsView;
}  // namespace editor
inline namespace tools {

class CfcThumbnailTool : public CfcTool, public CdnTimersOwner {
public:
  // Auto-repeat timers: photo row left and right arrows (20 ms), key-frame
  // row left and right arrows (40 ms).
  static constexpr std::int32_t kRowLeftTimer = 153;
  static constexpr std::int32_t kRowRightTimer = 154;
  static constexpr std::int32_t kKeyLeftTimer = 155;
  static constexpr std::int32_t kKeyRightTimer = 156;

  CfcThumbnailTool();
  ~CfcThumbnailTool() override;

  // Over the strip; or, with the animation path tool selected, a key of the
  // key-frame shortcuts (72 to 75), "Camera Path" (27) or "Quick Zoom" (70).
  bool AcceptsEvent(CdnToolEvent& event) override;
  // 33 over the bar of an expanded strip; while dragging, 10 over a photo
  // of an overflowing row or the key-frame row; else -1.
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonDown(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnButtonDblClk(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnWheel(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  void OnTimer(std::int32_t id) override;

  // Picks the strip of the active 3D view at (x, y) (view pixels) into the
  // area; the area keeps its value without an active 3D view.
  void HitTest(int x, int y);
  // The hit test of every pointer event; on leaving the strip the hovered
  // photo is forgotten, the view's timer stopped, the scene's message hidden
  // and the view repainted. True when over the strip.
  bool UpdateHover(CdnToolEvent& event);
  bool IsOverStrip() const { return m_area != 0; }
  // False over the key-frame band's controls, images and duration boxes.
  bool IsOutsideAnimationBar() const;
  // Empties the selection (also in the strip), clears the stitch hint and
  // the anchor.
  void ClearShotSelection();
  // The pick state with no photo: the selection emptied (also in the
  // strip), no anchor and no calibrated selection.
  void ResetPick();
  int GetArea() const { return m_area; }
  bool IsDragging() const { return m_dragging; }
  // Clears the strip's hover name (the pointer is not over the strip).
  void ClearStripHover();

  const std::vector<int>& GetSelectedShots() const { return m_selectedShots; }
  int GetAnchorShot() const { return m_anchorShot; }
  bool IsSelectionCalibrated() const { return m_selectionCalibrated; }

  // Called with the duration dialog just before it runs modally (tests
  // answer it); none by default.
  using DialogHook = std::function<void(QDialog* dialog)>;
  static void SetDurationDialogHook(DialogHook hook);

private:
  // The hover message of the area under the pointer (photos: their file's
  // base name and what a double click does).
  void ShowHoverMessage(CfcThumbnailsView& strip);
  // A release without drag over the area.
  void Click(CdnToolEvent& event, CfcThumbnailsView& strip);
  void SelectShot(CdnToolEvent& event, CfcThumbnailsView& strip);
  void AskKeyframeDuration(CfcThumbnailsView& strip);
  bool IsKeyframeRowArea(const CfcThumbnailsView& strip) const;

  int m_area = 0;
  int m_lastArea = 0;
  int m_anchorShot = 0;
  std::vector<int> m_selectedShots;
  bool m_selectionCalibrated = false;
  bool m_dragging = false;
  int m_pressHeight = 0;
  int m_pressOffset = 0;
};

}  // namespace tools
}  // namespace zp
