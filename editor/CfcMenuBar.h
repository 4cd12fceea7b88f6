// CfcMenuBar: the editor's floating tool bar: a frameless, rounded strip of
// large icon buttons over the 3D view that the mouse drags around but never
// out of the active 3D view. Its buttons switch the selection and navigation
// tools, lock the view to the photo, generate a mesh, export videos, open
// the creation-tools menu (the view menu's mode 5) and the display options.
// Owned by the main window through Qt parentage. GUI thread only.
#pragma once

#include <QtCore/QPoint>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>

class CdnQToolButton;
class CkvSubWidget;
class QWidget;

namespace zp {
inline namespace editor {

class CfcApp;

class CfcMenuBar : public QFrame {
  Q_OBJECT

public:
  // A strip of the window, its buttons targeting the window's commands.
  explicit CfcMenuBar(CfcApp* window);
  ~CfcMenuBar() override;

  // The form's buttons by object name (the style sheet refers to them).
  CdnQToolButton* GetSelectButton() const { return m_pTBSelect; }
  CdnQToolButton* GetLassoButton() const { return m_pTBLassoSelect; }
  CdnQToolButton* GetPanButton() const { return m_pTBPan; }
  CdnQToolButton* GetDollyButton() const { return m_pTBDolly; }
  CdnQToolButton* GetOrbitButton() const { return m_pTBOrbit; }
  CdnQToolButton* GetLockButton() const { return m_pTBLock; }
  CdnQToolButton* GetVideoButton() const { return m_pTbVideo; }
  CdnQToolButton* GetYoutubeButton() const { return m_pTbFacebook; }
  CdnQToolButton* GetToolsButton() const { return m_pTbTools; }
  CdnQToolButton* GetGenerateButton() const { return m_pPkGenerate; }
  CdnQToolButton* GetDisplayButton() const { return m_pDisplay; }
  CkvSubWidget* GetDisplayPanel() const { return m_displayPanel; }
  const QPixmap& GetShape() const { return m_shape; }
  bool IsShaped() const { return m_shaped; }
  bool IsDragging() const { return m_dragging; }
  // Shows only the strip's first width pixels (a view narrower than the
  // strip); a width as large as the strip's, or negative, shows it whole.
  void ClipToWidth(int width);

public slots:
  void on_m_pTbTools_clicked();

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

private:
  CfcApp* m_window = nullptr;
  void SetupForm();
  // The strip moved with the pointer at a global place, inside the 3D view.
  void DragTo(const QPoint& pointer);

  QPoint m_pressGlobal;
  QPoint m_pressPos;
  QPixmap m_shape;
  bool m_dragging = false;
  bool m_shaped = false;
  int m_clipWidth = -1;
  void ApplyMask();

  CdnQToolButton* m_pTBSelect = nullptr;
  CdnQToolButton* m_pTBLassoSelect = nullptr;
  CdnQToolButton* m_pTBPan = nullptr;
  CdnQToolButton* m_pTBDolly = nullptr;
  CdnQToolButton* m_pTBOrbit = nullptr;
  CdnQToolButton* m_pTBLock = nullptr;
  CdnQToolButton* m_pTbVideo = nullptr;
  CdnQToolButton* m_pTbFacebook = nullptr;
  CdnQToolButton* m_pTbTools = nullptr;
  CdnQToolButton* m_pPkGenerate = nullptr;
  CdnQToolButton* m_pDisplay = nullptr;
  CkvSubWidget* m_displayPanel = nullptr;
};

}  // namespace editor
}  // namespace zp
