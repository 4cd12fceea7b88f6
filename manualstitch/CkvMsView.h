// CkvMsView: one image pane of the manual stitch window. The left pane (the
// reference pane) shows the photo being placed, the two right panes placed
// photos. A pane draws its shot fitted into the frame with every hand-marked
// point that has a marker in it, the suggested positions and the flagged
// observations, tracks the point under the mouse, and turns a press, drag
// and release of the left button into an image position with the help of
// its magnifier; the window's PlacePoint takes it from there.
//
// Coordinates: shot pixels (markers), loaded-image pixels (shot pixels x
// ratio) and pane pixels.
#pragma once

#include "editor/CfcEditorContext.h"
#include "geometry/CdnVect.h"

#include <QtCore/QPoint>
#include <QtGui/QColor>
#include <QtGui/QPixmap>
#include <QtWidgets/QFrame>

class QPainter;

namespace zp {
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace manualstitch {

class CkvMsMagnifier;
class CkvMsWindow;

class CkvMsView : public QFrame {
public:
  // editor: the editor window the manual stitch window works for.
  explicit CkvMsView(QWidget* parent = nullptr, const CfcEditorContext& editor = CfcEditorContext());
  ~CkvMsView() override;

  // The preferences of the pane's context, null without any.
  CdnPreferences* EditorPreferences() const { return m_editor.HasPreferences() ? m_editor.Preferences() : nullptr; }

  void SetShot(int shotId);
  int GetShot() const { return m_shot; }
  void SetReference(bool reference) { m_isReference = reference; }
  bool IsReference() const { return m_isReference; }
  void SetWindow(CkvMsWindow* window) { m_window = window; }
  CkvMsMagnifier* GetMagnifier() const { return m_magnifier; }
  const QPixmap& GetPixmap() const { return m_pixmap; }
  int GetImageWidth() const { return m_imageWidth; }
  int GetImageHeight() const { return m_imageHeight; }
  double GetDownScale() const { return m_downScale; }
  bool HasMouse() const { return m_mouseInside; }
  bool IsDragging() const { return m_dragging; }
  bool IsNearPoint() const { return m_nearPoint; }
  bool IsCurrentHere() const { return m_currentHere; }
  QPoint GetLastPoint() const { return m_lastPoint; }
  // The placed position in shot pixels.
  CdnVect2<double> PlacedShotPoint() const;
  // Conversions (see the top of the file).
  QPoint LoadedToPane(double x, double y) const;
  QPoint ShotToPane(double x, double y) const;
  QPoint PaneToLoadedClamped(const QPoint& p) const;
  bool IsInsideImage(const QPoint& loaded) const;
  // The colour point i is drawn with in this pane (matched green, pending
  // yellow, weak geometry yellow).
  QColor PointColour(int index) const;

  // Magnifiers of the three panes.
  void ShowOtherMagnifiers();
  void HideMagnifiers();
  void SetOtherMagnifiersZoom(int zoom);
  void ShowMagnifierAtCurrentPoint();
  void RecomputeHover();
  void HandleWheel(QWheelEvent* event);
  void HandleKey(QKeyEvent* event);

  static int GetRememberedMagnifierSize() { return s_magnifierSize; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

private:
  void StartMagnifier(const QPoint& pos, const QPointF& globalPos);
  void SetZoomEverywhere(int zoom);
  bool CurrentHasMarkerHere() const;
  bool PlacementPossibleHere() const;
  void DrawRoundMark(QPainter& painter, const QPoint& at, const QColor& colour);
  void DrawSquareMark(QPainter& painter, const QPoint& at, const QColor& colour, int index, bool current, bool hovered);

  CfcEditorContext m_editor;
  CdnImage* m_image = nullptr;
  QPixmap m_pixmap;
  CkvMsMagnifier* m_magnifier = nullptr;
  bool m_dragging = false;
  bool m_isReference = false;
  int m_shot = -1;
  CkvMsWindow* m_window = nullptr;
  double m_scaleX = 1.0, m_scaleY = 1.0;
  QPoint m_pressPos;
  int m_offsetX = 0, m_offsetY = 0;
  double m_ratioX = 1.0, m_ratioY = 1.0;
  int m_imageWidth = 0, m_imageHeight = 0;
  bool m_pressed = false;
  bool m_moved = false;
  double m_downScale = 1.0;
  QPoint m_lastPoint;
  bool m_nearPoint = false;
  bool m_currentHere = false;
  bool m_mouseInside = false;

  static int s_magnifierSize;
};

}  // namespace manualstitch
}  // namespace zp
