// CfcSelectTool: selects scene elements in the 3D view (points, cameras,
// lines, rulers and the computed mesh's faces) by a click or a rubber-band
// rectangle; Shift adds, Ctrl removes. Moving the pointer highlights the
// point or line under it. CfcToolRectTracker: the rectangle zoom navigation
// tool (Alt + Shift drag). Selection changes go through the scene-graph
// kernel's undoable operations. GUI thread only.
#pragma once

#include "kernel/tracker/CdnToolRectTracker.h"
#include "tools/CfcTool.h"

#include <vector>

namespace zp {
inline namespace database {
class CdnEntity;
}  // namespace database
inline namespace editor {
class Cfc3DView;
}  // namespace editor
inline namespace scenegraph {
class CsgTransformed;
}  // namespace scenegraph
inline namespace tools {

// How an entity list changes the selection; used by the select and stroke
// tools. The two tools weigh Shift and Ctrl in opposite orders.
enum class CfcSelectionPrecedence { CtrlFirst, ShiftFirst };
// In one undo group: removes the list (Ctrl), adds it (Shift) or replaces
// the selection by it, with `precedence` deciding when both are held.
void CfcApplyEntitySelection(const CfcEditorContext& editor, const std::vector<CdnEntity*>& entities, bool shift,
                             bool ctrl, CfcSelectionPrecedence precedence);

class CfcSelectTool : public IdnToolRectTracker, public CfcTool {
public:
  CfcSelectTool();
  ~CfcSelectTool() override;

  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override { return CfcTool::GetCursorId(event); }
  void OnButtonDown(CdnToolEvent& event) override;
  void OnMouseDrag(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  // Escape returns to the select tool from now on.
  void Activate() override;
  void Deactivate() override;
  void Draw(CdnView* view) override;
  bool GetSnappedPoint(Vec& out) override;
  bool GetSelectionAnchor(Vec& out) override;

  CsgTransformed* GetHighlighted() const { return m_highlighted; }
  bool IsMoved() const { return m_moved; }

private:
  void SelectInRectangle(Cfc3DView* view, CdnToolEvent& event);
  void SelectAtPoint(Cfc3DView* view, CdnToolEvent& event);
  // Clears the computed mesh's face selection.
  void ClearMeshFaceSelection();

  CsgTransformed* m_highlighted = nullptr;
  int m_pressX = 0, m_pressY = 0;
  bool m_moved = false;
};

class CfcToolRectTracker : public CdnToolRectTracker {
public:
  // Zooms the view to the rectangle (a photo view: the photo's window).
  void OnButtonUp(CdnToolEvent& event) override;
};

}  // namespace tools
}  // namespace zp
