// CfcTool: the base of the editor's editing tools (selection, markers,
// lines, points, polylines, strokes, rulers, reference distance, placement,
// animation path, world coordinate system, thumbnail strip, photo
// navigator). It adds to the framework's tool what they all share: the
// snapping state fed from the pointer, the keys of the snap locks (Tab,
// Ctrl+Tab, Shift, Escape), the axis and plane gizmo, centring the views on
// a point (c), quick zoom, the snap's status text and the snap feedback in
// 3D views. The controller gives each tool the editor's context
// (SetEditor); the tools reach the kernel, the document and the window's
// shortcut table through it. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "framework/CdnString.h"
#include "framework/CdnTool.h"
#include "tools/CfcSnappingMenu.h"
#include "toolcore/CfcSnapEvent.h"

class QWidget;

namespace zp {
inline namespace scenegraph {
class CsgDrawContext;
}  // namespace scenegraph
inline namespace tools {

class CfcToolController;

class CfcTool : public CdnTool {
public:
  using Vec = CdnVect3<double>;

  CfcTool();
  ~CfcTool() override;

  // False with Alt, and for Escape while the snap holds no lock.
  bool AcceptsEvent(CdnToolEvent& event) override;
  int GetCursorId(CdnToolEvent& event) override;
  void OnButtonUp(CdnToolEvent& event) override;
  void OnMouseMove(CdnToolEvent& event) override;
  void OnKeyDown(CdnToolEvent& event) override;
  // Activation resets the tool; deactivation resets the snap (its locks
  // stay) and closes the gizmo.
  void Activate() override;
  void Deactivate() override;
  // In a 3D view, the snap feedback.
  void Draw(CdnView* view) override;

  virtual void ResetAndRefresh();
  virtual bool Restart();
  // Return key.
  virtual void OnValidate();
  // The snapped position; true when the snap has a lock or a target.
  virtual bool GetSnappedPoint(Vec& out);
  bool GetSnappedPointForwarder(Vec& out) { return GetSnappedPoint(out); }
  // The first selected entity's point (locator, ruler or line anchor).
  virtual bool GetSelectionAnchor(Vec& out);
  // The first anchor point of the snap, else the reference snap's position.
  virtual Vec GetReferencePoint();
  // The model changed under the tool (CfckUpdateToolNotifier).
  virtual void OnUpdateTool();
  virtual void OnUpdateToolValue(int value);
  // Ctrl held: every snap kind and the distance snapping off; else the
  // tool's snap settings again.
  virtual void OnShiftKey(CdnToolEvent& event);
  // Forgets the interaction's transient state (called before every press,
  // release and key of the tool).
  virtual void Reset();
  virtual void SetSnapRange(int x, int y);
  // Key c: aims the active view (a second press within 500 ms: the other
  // views) at the snapped point.
  virtual void CenterOnPoint(CdnToolEvent& event);
  virtual void ClearSnapMenu();
  // The "Reset" command: drops the operation in progress; the base
  // deactivates the tool. Answers -1.
  virtual int CancelOperation();

  // Applies a pending gizmo choice and draws the snap feedback.
  void DrawSnapping(CsgDrawContext* ctx);
  // Shortcut 70: zooms the view in about the snapped point, or back out.
  void QuickZoom(CdnToolEvent& event);
  CdnString GetStatusText() const;

  CfcToolController* GetController() const;
  // What the editor window gives the tool (set by the controller that owns
  // it, or by whoever builds a tool alone).
  void SetEditor(const CfcEditorContext& editor) { m_editor = editor; }
  const CfcEditorContext& Editor() const { return m_editor; }
  CfcSnapEvent& GetSnap() { return m_snap; }
  CfcSnapEvent& GetReferenceSnap() { return m_referenceSnap; }
  CfcSnappingMenu& GetSnappingMenu() { return m_snappingMenu; }
  std::int32_t GetToolTypeId() const { return m_toolTypeId; }

  // The event matches the shortcut of that id in the editor's table.
  bool MatchesShortcut(CdnToolEvent& event, std::int32_t id) const;
  // Whether quick zoom left the view zoomed in (views without an entry:
  // not zoomed).
  static bool IsQuickZoomed(const QWidget* view);
  // Forgets that quick zoom left the view zoomed in.
  static void ResetQuickZoom(const QWidget* view);

  // In a photo whose camera is not solved, only tools without this flag
  // (the marker tool) receive events.
  bool m_needsCalibratedView = true;

protected:
  // The preferences and the view splitter of the tool's context, null
  // without them (a tool built alone).
  CdnPreferences* EditorPreferences() const { return m_editor.HasPreferences() ? m_editor.Preferences() : nullptr; }
  CfcViewSplitter* EditorSplitter() const { return m_editor.HasWindow() ? m_editor.Splitter() : nullptr; }
  // RefreshViews of the context's splitter, when there is one.
  void RefreshEditorViews() const;

  CfcEditorContext m_editor;
  std::int32_t m_toolTypeId = -1;
  CfcSnapEvent m_snap;
  CfcSnapEvent m_referenceSnap;
  CfcSnappingMenu m_snappingMenu;
  int m_pendingSnapX = 0, m_pendingSnapY = 0;
  Vec m_point1{0, 0, 0};
  Vec m_point2{0, 0, 0};
};

}  // namespace tools
}  // namespace zp
