// CkvMsMagnifier: the loupe of a manual stitch image pane: a frameless box
// that shows the pane's photo at full resolution, enlarged by an integer
// zoom, around one image point. While a point is dragged it follows the
// mouse at 1/zoom speed, which places points finer than the pane's reduced
// display allows.
#pragma once

#include <QtCore/QPointF>
#include <QtWidgets/QDialog>

class QImage;

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace imaging {
class CdnImage;
}  // namespace imaging
inline namespace manualstitch {

class CkvMsView;

class CkvMsMagnifier : public QDialog {
public:
  // Zoom and size from the preferences (MagnifierZoom, MagnifierSize).
  explicit CkvMsMagnifier(QWidget* parent, CkvMsView* pane = nullptr);
  ~CkvMsMagnifier() override;

  // Null does nothing; otherwise the image is converted to a new QImage.
  void SetImage(CdnImage* image);
  // The photo of the document's shot (nothing without either).
  void LoadShotImage(CdnDatabase* db, int shotId);
  void SetZoom(int zoom);
  int GetZoom() const { return m_zoom; }
  void SetImagePoint(double x, double y);
  QPointF GetImagePoint() const { return {m_imageX, m_imageY}; }
  QPointF GetAnchorPoint() const { return m_anchorPoint; }
  void SetLastMousePos(const QPointF& global) { m_lastMousePos = global; }
  // Keeps the centre where it is.
  void SetSize(int size);
  int GetSize() const { return m_size; }
  void SetRound(bool round);
  bool IsRound() const { return m_round; }
  void SetShowHelp(bool show) { m_showHelp = show; }
  void SetSuggestionMark(bool on) { m_suggestionMark = on; }
  const QImage* GetImage() const { return m_image; }
  // Fine positioning: the image point moves by the global motion / zoom,
  // clamped to [0, width] x [0, height].
  void MoveBy(const QPointF& globalPos);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

private:
  QPointF m_anchorPoint;
  QPointF m_lastMousePos;
  QImage* m_image = nullptr;
  double m_imageX = 0.0, m_imageY = 0.0;
  int m_zoom = 2;
  int m_size = 0;
  bool m_showHelp = true;
  bool m_round = true;
  bool m_suggestionMark = false;
  CkvMsView* m_pane;
};

}  // namespace manualstitch
}  // namespace zp
