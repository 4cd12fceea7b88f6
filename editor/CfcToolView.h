// CfcToolView: the base of the editor's OpenGL views. It does not interpret
// the mouse and the keyboard: every mouse, wheel and key event goes to the
// editor window's routing (CfcApp::OnView...), which hands it to the tool
// controller. It keeps the hover flag, the painted flag the view splitter
// reads before a deferred repaint and the reason of the last focus loss,
// draws the overlays of the current tools, and draws text for the tools
// and drawers (QPainter over the GL frame, points projected with GLU). The
// editor window gives its views its context (CfcEditorContext); a view
// without one routes nothing and draws no tool. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "framework/CdnNotifier.h"
#include "framework/qt/CdnQglPort.h"
#include "framework/qt/CdnView.h"

#include <QtGui/QColor>
#include <QtGui/QFont>

namespace zp {
inline namespace editor {

class CfcApp;
class CfcViewSplitter;

class CfcToolView : public CdnView, public CdnQglPort, public CdnSubscriber {
  Q_OBJECT

public:
  explicit CfcToolView(QWidget* parent = nullptr, QWidget* shareWidget = nullptr,
                       const CfcEditorContext& editor = CfcEditorContext());
  ~CfcToolView() override;

  // The editor window's context the view works in.
  const CfcEditorContext& GetEditorContext() const { return m_editor; }

  // CdnView.
  int Query(int first, int second, int third) override;
  void SetCursorId(int cursorId) override;
  // Both refresh requests run the editor window's view splitter's
  // RefreshViews.
  virtual void RefreshAll();
  virtual void RefreshAllNow();
  virtual bool IsOnShot() const { return false; }

  // CoglPort: context and text.
  void MakeCurrent() override;
  QOpenGLContext* GetGLContext() override;
  void DrawTextAt(int x, int y, const CdnString& text) override;
  void DrawTextAt3D(double x, double y, double z, const CdnString& text, int first, int second) override;
  void SetDrawColour(const double* rgb) override;
  void SetDrawColourBytes(const std::uint8_t* bgr) override;
  // While set, the port draws no text.
  void SetTextOff(bool off) { m_textOff = off; }
  // Text at a window point (x right, y up from the bottom, as GL's window
  // coordinates), its baseline there; in the view's font unless one is given.
  void DrawWindowText(double x, double y, const QString& text, const QFont* font = nullptr);

  bool IsHovered() const { return m_hover; }
  // False while the view paints (read before a deferred repaint).
  bool IsPainted() const { return m_painted; }
  void SetPainted(bool painted) { m_painted = painted; }
  Qt::FocusReason GetFocusOutReason() const { return m_focusOutReason; }

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // Tab belongs to the tools (snap locks), not to focus traversal.
  bool focusNextPrevChild(bool) override { return false; }
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  // The overlays of the current tools and the active-view frame.
  void paintGL() override;
  // The editor window, null for a view made without one.
  CfcApp* EditorWindow() const { return m_editor.HasWindow() ? m_editor.Window() : nullptr; }
  // The editor window's view splitter, null for a view made without one.
  CfcViewSplitter* EditorSplitter() const { return m_editor.HasWindow() ? m_editor.Splitter() : nullptr; }
  // The preferences of the view's context, null without any.
  CdnPreferences* EditorPreferences() const { return m_editor.HasPreferences() ? m_editor.Preferences() : nullptr; }

  CfcEditorContext m_editor;

  bool m_hover = false;
  bool m_painted = false;
  bool m_textOff = false;
  Qt::FocusReason m_focusOutReason = Qt::OtherFocusReason;
  QColor m_textColour = Qt::white;
};

}  // namespace editor
}  // namespace zp
