// CfcMagnifier: the circular floating window that shows part of a photo
// enlarged around the point being placed. In grab mode (the polyline tool)
// it samples the photo's own pixels around its centre; in direct mode (the
// marker tool, a main window and a smaller companion) the owning tool
// supplies the image and the window slides along the epipolar guide lines.
// It draws the image, the guide lines, a crosshair, two help texts and a
// circular border; [ and ] and the wheel zoom between 1 and 20, and the zoom
// is written back to the MagnifierZoom preference. GUI thread only.
#pragma once

#include "editor/CfcEditorContext.h"
#include "editor/IfcMagnifierOwner.h"
#include "imaging/view/CfcMagnifierImage.h"

#include <QtWidgets/QDialog>

#include <vector>

namespace zp {
inline namespace database {
class CdnShot;
}  // namespace database
inline namespace scenegraph {
class CsgDrawContext;
}  // namespace scenegraph
inline namespace editor {

class CfcMagnifier : public QDialog, public CfcMagnifierImage {
public:
  using Vec = CdnVect3<double>;
  using Polyline = std::vector<CdnVect2<double>>;

  // source: the photo's image (not owned; null: nothing to grab); shot:
  // its shot for the full-resolution size (null: the source's size);
  // editor: the editor window the magnifier works for.
  CfcMagnifier(QWidget* parent, IfcMagnifierOwner* owner, const CdnImage* source, CdnShot* shot, double centreX,
               double centreY, int zoom, int size, bool direct, const CfcEditorContext& editor = CfcEditorContext());
  ~CfcMagnifier() override;

  // The pointer moved by (dx, dy) window pixels.
  void MoveBy(double dx, double dy);
  // Moves the window next to a screen point (a companion: beside the
  // window it is linked to when it would leave the screen).
  void PlaceNear(const QPoint& global);
  void SetLinked(bool primary, CfcMagnifier* other);
  void SetGuideSegments(const std::vector<CfcGuideSegment2D>& segments, CsgDrawContext* ctx);
  void SetGuideLines(const std::vector<CfcGuideLine3D>& lines, const std::vector<CfcGuideSegment2D>& segments,
                     CsgDrawContext* ctx);
  // Direct mode's image from the tool.
  void SetImage(const CdnImage* image) { ShowRaster(image); }
  void SetRoundMask(bool on);
  // Pen style of the guide lines (solid by default); the polyline tool
  // dashes them while a dragged vertex agrees with its other photos.
  void SetLineStyle(Qt::PenStyle style);
  Qt::PenStyle GetLineStyle() const { return m_lineStyle; }

  int GetSize() const { return windowSide; }
  bool IsDirect() const { return m_direct; }
  bool IsPrimary() const { return m_primary; }
  CfcMagnifier* GetLinked() const { return m_linked; }
  Vec GetTargetPoint() const { return m_targetPoint; }
  void SetTargetPoint(const Vec& v) { m_targetPoint = v; }
  Vec GetTargetDirection() const { return m_targetDirection; }
  void SetTargetDirection(const Vec& v) { m_targetDirection = v; }
  bool HasGuides() const { return m_guidesShown; }
  const std::vector<Polyline>& GetGuidePolylines() const { return m_polylines; }
  int GetCurrentLine() const { return m_currentLine; }
  // Window position of a photo pixel (grab mode).
  CdnVect2<double> ToWidget(double px, double py) const;
  // Distance of the reference point from polyline `index` with its foot;
  // -1 when no segment has its foot inside.
  double DistanceToLine(CdnVect2<double>& foot, int index) const;
  // Grab mode: refills the image around the centre.
  void Grab();

protected:
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

  int GetMagnifierSize() const override;
  void RequestRepaint() override { update(); }

private:
  // The preferences of the magnifier's context, null without any.
  CdnPreferences* EditorPreferences() const { return m_editor.HasPreferences() ? m_editor.Preferences() : nullptr; }
  void ClampCentre();
  void ApplyZoom();
  void SnapToNearestLine();
  void ReSnap();
  void MoveAlong(double x, double y, int index);
  // Direct mode at the current target point: image, guides and pointer
  // from the owning tool.
  void FollowTarget();

  const CdnImage* m_source = nullptr;
  double m_scaleX = 1.0, m_scaleY = 1.0;
  int m_photoWidth = 0, m_photoHeight = 0;
  bool m_direct = false;
  Vec m_targetPoint{0, 0, 0};
  Vec m_targetDirection{0, 0, 0};
  std::vector<CfcGuideSegment2D> m_segments;
  std::vector<Polyline> m_polylines;
  std::vector<CfcGuideLine3D> m_lines3D;
  int m_currentLine = 0;
  CsgDrawContext* m_context = nullptr;
  bool m_guidesShown = false;
  Qt::PenStyle m_lineStyle = Qt::SolidLine;
  bool m_shiftHeld = false;
  bool m_primary = true;
  CfcMagnifier* m_linked = nullptr;
  IfcMagnifierOwner* m_owner = nullptr;
  CfcEditorContext m_editor;
};

}  // namespace editor
}  // namespace zp
