/*
 * Shows an enlarged square of a photo in a round window and keeps it in step with pointer, wheel
 * and keys. In grab mode the centre and zoom select the photo pixels that Grab copies into
 * viewImage, and paintEvent stretches them over the window. In direct mode MoveAlong turns a place
 * on a guide line into a point in space, and FollowTarget has the owner render the image and
 * guides for it. Snapping and painting share m_polylines, which hold photo pixels in grab mode and
 * window pixels in direct mode. A changed centre needs a Grab, a changed zoom needs ApplyZoom.
 */
#include "editor/CfcMagnifier.h"

#include "database/elements/CdnShot.h"
#include "editor/Cfc3DView.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "editor/CfcScene.h"
#include "editor/CfcViewSplitter.h"
#include "imaging/model/CdnImageT.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgCamera.h"
#include "scenegraph/drawing/CsgDrawContext.h"

#include <QtGui/QCursor>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtGui/QRegion>
#include <QtGui/QScreen>
#include <QtGui/QWheelEvent>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace editor {

namespace {

// keyPressEvent also tests the literals 1 and 20, so a change of these limits has to be made there
// too.
constexpr double kMinMagnifierZoom = 1.0;
constexpr double kMaxMagnifierZoom = 20.0;

// Fills the image from a source with pixel type P. With another pixel type it returns false and
// leaves the image untouched, so the caller can try the next type.
template <class P> bool GrabFrom(const CdnImage* source, QImage& image, double x0, double y0, int photoWidth,
                                 int photoHeight, double scaleX, double scaleY, double factor, QRgb outside) {
  const auto* typed = dynamic_cast<const CdnImageT<P>*>(source);
  if (!typed) return false;
  const int n = image.width();
  for (int j = 0; j < image.height(); ++j)
    for (int i = 0; i < n; ++i) {
      const int sx = static_cast<int>(i + x0), sy = static_cast<int>(j + y0);
      // Tested in photo pixels, before scaling, so the sampler gets no position outside the photo.
      if (sx < 0 || sx >= photoWidth || sy < 0 || sy >= photoHeight) {
        image.setPixel(i, j, outside);
        continue;
      }
      P p;
      // Photo coordinates become source coordinates here: for a source 2000 wide and a photo 4000
      // wide the scale is 0.5, and photo column 1000 is read at 500.
      typed->SampleBilinear(&p, sx * scaleX, sy * scaleY);
      // Float levels are scaled to 0..255 and clamped at both ends: 0.25 at factor 2 gives 127.
      // Byte levels only need the upper limit: 200 at factor 2 gives 400, stored as 255.
      if constexpr (std::is_same_v<P, CdnRGBA32>) {
        const auto level = [factor](float v) { return std::clamp(static_cast<int>(v * factor * 255.0), 0, 255); };
        image.setPixel(i, j, qRgb(level(p.red), level(p.green), level(p.blue)));
      } else {
        const auto level = [factor](std::uint8_t v) { return std::min(static_cast<int>(v * factor), 255); };
        image.setPixel(i, j, qRgb(level(p.red), level(p.green), level(p.blue)));
      }
    }
  return true;
}

// A help text over a white box of alpha 150, centred horizontally.
void DrawMagnifierLabel(QPainter& painter, const QString& text, int width, int baseline, int boxTop) {
  const QFontMetrics metrics = painter.fontMetrics();
  QRect box = metrics.boundingRect(QRect(0, 0, width, metrics.height()), Qt::AlignCenter, text);
  box.moveTop(boxTop);
  box.setHeight(metrics.height() - 4);
  painter.fillRect(box, QColor(255, 255, 255, 150));
  painter.setPen(Qt::black);
  painter.drawText((width - metrics.horizontalAdvance(text)) / 2, baseline, text);
}

}  // namespace

CfcMagnifier::CfcMagnifier(QWidget* parent, IfcMagnifierOwner* owner, const CdnImage* source, CdnShot* shot,
                           double centreX, double centreY, int zoom_, int size, bool direct,
                           const CfcEditorContext& editor)
    : QDialog(parent, Qt::CustomizeWindowHint),
      CfcMagnifierImage({centreX, centreY}, static_cast<double>(zoom_), size),
      m_source(source),
      m_direct(direct),
      m_owner(owner),
      m_editor(editor) {
  if (source) {
    m_photoWidth = source->GetWidth();
    m_photoHeight = source->GetHeight();
  }
  // The shot's size replaces the source's, so centre and guide lines count in full-resolution
  // pixels even when the source is a reduced image; the scales lead back to the source.
  if (shot) {
    m_photoWidth = shot->GetWidth();
    m_photoHeight = shot->GetHeight();
    if (source && m_photoWidth > 0 && m_photoHeight > 0) {
      m_scaleX = static_cast<double>(source->GetWidth()) / m_photoWidth;
      m_scaleY = static_cast<double>(source->GetHeight()) / m_photoHeight;
    }
  }
  // Needs the photo size set above, and must come before Grab, which reads the centre.
  ClampCentre();
  if (!m_direct) {
    // One pixel more than fits, so that paintEvent can shift the image by the centre's fraction
    // without baring an edge: size 256 at zoom 4 gives 65 pixels, which cover 260.
    const int n = static_cast<int>(size / zoom + 1);
    viewImage = std::make_unique<QImage>(n, n, QImage::Format_RGB888);
    Grab();
  }
  setFocusPolicy(Qt::NoFocus);
  resize(size, size);
  SetRoundMask(true);
}

CfcMagnifier::~CfcMagnifier() = default;

int CfcMagnifier::GetMagnifierSize() const {
  CdnPreferences* preferences = EditorPreferences();
  return preferences ? preferences->GetMagnifierSize() : 256;
}

void CfcMagnifier::SetRoundMask(bool on) {
  if (on)
    setMask(QRegion(0, 0, windowSide, windowSide, QRegion::Ellipse));
  else
    clearMask();
}

void CfcMagnifier::SetLineStyle(Qt::PenStyle style) {
  if (style == m_lineStyle) return;
  m_lineStyle = style;
  update();
}

// The other window is not owned, yet PlaceNear and the key handlers use it, so the link must be
// reset before that window goes. Of two windows linked to each other one must be primary, or they
// would hand key events back and forth without end.
void CfcMagnifier::SetLinked(bool primary, CfcMagnifier* other) {
  m_primary = primary;
  m_linked = other;
}

void CfcMagnifier::ClampCentre() {
  center.x = std::max(center.x, 0.0);
  center.y = std::max(center.y, 0.0);
  // With neither source nor shot the photo size is 0, and the upper limits would pin the centre to
  // the corner.
  if (!m_source) return;
  center.x = std::min(center.x, static_cast<double>(m_photoWidth));
  center.y = std::min(center.y, static_cast<double>(m_photoHeight));
}

void CfcMagnifier::Grab() {
  if (!viewImage || !m_source) return;
  const int n = viewImage->width();
  // The centre's whole pixel lands in the middle: with 65 pixels and centre 100.7 the first column
  // is 68 and column 32 shows pixel 100. The fraction 0.7 is left to paintEvent.
  const double x0 = static_cast<int>(center.x) - (n - 1) * 0.5;
  const double y0 = static_cast<int>(center.y) - (n - 1) * 0.5;
  // The photo as the active view shows it, at the view's exposure level.
  CfcViewSplitter* splitter = m_editor.HasWindow() ? m_editor.Splitter() : nullptr;
  Cfc3DView* view = splitter ? splitter->GetActive3DView() : GetActive3DView();
  const CsgDrawContext* ctx = view ? view->GetDrawContext() : nullptr;
  const double factor = ctx ? ctx->GetExpoLevel() : 1.0;
  const QRgb green = qRgb(0, 255, 0);
  // The chain stops at the first pixel type that matches the source. If none does, the image keeps
  // its former content. Places outside the photo turn black for CdnColor and green for the other
  // two types.
  GrabFrom<CdnColor>(m_source, *viewImage, x0, y0, m_photoWidth, m_photoHeight, m_scaleX, m_scaleY, factor,
                     qRgb(0, 0, 0)) ||
      GrabFrom<CdnRGBA>(m_source, *viewImage, x0, y0, m_photoWidth, m_photoHeight, m_scaleX, m_scaleY, factor, green) ||
      GrabFrom<CdnRGBA32>(m_source, *viewImage, x0, y0, m_photoWidth, m_photoHeight, m_scaleX, m_scaleY, factor, green);
}

void CfcMagnifier::MoveBy(double dx, double dy) {
  // The deltas are not used in direct mode, where distances are measured from the middle of the
  // window; a move matters only while Shift holds the window to a line.
  if (m_direct) {
    if (m_shiftHeld) ReSnap();
    return;
  }
  if (dx == 0 && dy == 0) return;
  // Window pixels become photo pixels: a move of 8 at zoom 4 shifts the centre by 2.
  center.x += dx / zoom;
  center.y += dy / zoom;
  ClampCentre();
  if (m_shiftHeld && !m_polylines.empty()) {
    ReSnap();
    update();
  } else {
    Grab();
    update();
  }
}

void CfcMagnifier::PlaceNear(const QPoint& p) {
  QWidget* holder = parentWidget() ? parentWidget() : this;
  QScreen* screen = holder->screen();
  if (!screen) return;
  const QRect area = screen->geometry();
  const int side = windowSide;
  const int right = area.x() + area.width(), bottom = area.y() + area.height();
  int x = p.x(), y = p.y();
  // Kept on the screen with a margin of 10 at the right and bottom: on a screen from 0 to 1920 a
  // window of 256 asked for at x 1800 goes to 1654.
  if (m_primary || !m_linked) {
    x = std::max(p.x(), area.x());
    y = std::max(p.y(), area.y());
    if (p.x() > right - side - 10) x = right - side - 10;
    if (p.y() > bottom - side - 10) y = bottom - side - 10;
  } else {
    // Reads the linked window's present position, so that window has to be placed first. The
    // companion changes to its other side: with a linked window at x 1400, a companion of 128
    // asked for at 1800 on a 1920 screen exceeds 1782 and goes to 1262.
    const QPoint l = m_linked->pos();
    const int ls = m_linked->GetSize();
    if (p.x() < area.x()) x = l.x() + ls + 10;
    if (p.y() < area.y()) y = l.y() + ls + 10;
    if (p.x() > right - side - 10) x = l.x() - side - 10;
    if (p.y() > bottom - side - 10) y = l.y() - side - 10;
  }
  move(x, y);
}

void CfcMagnifier::SetGuideSegments(const std::vector<CfcGuideSegment2D>& segments, CsgDrawContext* ctx) {
  m_segments.clear();
  CfcEditorKernel* kernel = m_editor.HasWindow() ? m_editor.Kernel() : nullptr;
  const bool stitchMode = kernel && kernel->Scene().IsStitchDisplayMode();
  if (segments.empty()) {
    m_guidesShown = false;
    return;
  }
  if (stitchMode) return;
  m_guidesShown = true;
  m_segments = segments;
  // Kept without ownership and read again at each paint, so the context must outlive the guides
  // shown or be replaced by a later call.
  m_context = ctx;
  m_polylines.clear();
  CsgCamera* camera = ctx ? ctx->GetCamera() : nullptr;
  // Each segment yields one polyline, even an empty one, so an index names the same guide in
  // m_polylines and in the caller's list.
  for (const CfcGuideSegment2D& s : segments) {
    if (m_direct || !camera) {
      m_polylines.push_back({{s.x1, s.y1}, {s.x2, s.y2}});
      continue;
    }
    // The straight line in space follows the lens distortion in the photo.
    const Vec a = camera->ImagePointToWorld({s.x1, s.y1});
    const Vec b = camera->ImagePointToWorld({s.x2, s.y2});
    const double length = (b - a).Length();
    Polyline line;
    // Ends that coincide give no direction, and the division would be by zero.
    if (length > 0) {
      // Samples 999 points at equal steps in space, without the two ends; k = 500 is the midpoint.
      // Projecting each one separately is what bends the line.
      const Vec u = (b - a) * (1.0 / length);
      for (int k = 1; k < 1000; ++k)
        line.push_back(camera->WorldToExtendedImagePoint(a + u * (length * k / 1000.0)));
    }
    m_polylines.push_back(std::move(line));
  }
}

// lines[k] and segments[k] must describe the same guide, because MoveAlong carries a position on
// the one over to the other by index.
void CfcMagnifier::SetGuideLines(const std::vector<CfcGuideLine3D>& lines,
                                 const std::vector<CfcGuideSegment2D>& segments, CsgDrawContext* ctx) {
  m_lines3D = lines;
  if (lines.empty()) {
    m_guidesShown = false;
    return;
  }
  m_guidesShown = true;
  SetGuideSegments(segments, ctx);
}

double CfcMagnifier::DistanceToLine(CdnVect2<double>& foot, int index) const {
  if (index < 0 || index >= static_cast<int>(m_polylines.size())) return -1;
  const Polyline& line = m_polylines[index];
  if (line.size() < 2) return -1;
  // The reference point must be in the polylines' own coordinates: the window's middle in direct
  // mode, the photo centre in grab mode.
  const CdnVect2<double> r =
      m_direct ? CdnVect2<double>(windowSide / 2.0, windowSide / 2.0) : CdnVect2<double>(center.x, center.y);
  double best = -1;
  CdnVect2<double> a = line[0];
  for (std::size_t k = 1; k < line.size(); ++k) {
    const CdnVect2<double> b = line[k];
    const double ab2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    if (ab2 > 0) {
      const double t = ((r.x - a.x) * (b.x - a.x) + (r.y - a.y) * (b.y - a.y)) / ab2;
      // The foot must lie between a and b. For a (0,0), b (10,0) and r (4,3), t is 0.4 and the
      // second product 60, so the foot is (4,0) at distance 3. For r (12,3) the product is -20 and
      // the segment is passed over. foot is written only on a hit.
      if (t >= 0 && (a.x - b.x) * (r.x - b.x) + (a.y - b.y) * (r.y - b.y) >= 0) {
        const CdnVect2<double> f(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
        const double d = std::hypot(r.x - f.x, r.y - f.y);
        if (best < 0 || d < best) {
          best = d;
          foot = f;
        }
      }
    }
    a = b;
  }
  return best;
}

void CfcMagnifier::SnapToNearestLine() {
  double best = -1;
  CdnVect2<double> bestFoot;
  for (int k = 0; k < static_cast<int>(m_polylines.size()); ++k) {
    CdnVect2<double> foot;
    const double d = DistanceToLine(foot, k);
    // Lines without a foot (-1) are skipped, and on equal distances the earlier line stays.
    if (d >= 0 && (best < 0 || d < best)) {
      best = d;
      bestFoot = foot;
      m_currentLine = k;
    }
  }
  if (best >= 0) MoveAlong(bestFoot.x, bestFoot.y, m_currentLine);
}

// Stays on the line chosen by SnapToNearestLine, even if another is nearer by now. An index left
// over from a longer list of guides gives -1 and moves nothing.
void CfcMagnifier::ReSnap() {
  if (m_polylines.empty()) return;
  CdnVect2<double> foot;
  if (DistanceToLine(foot, m_currentLine) >= 0) MoveAlong(foot.x, foot.y, m_currentLine);
}

void CfcMagnifier::MoveAlong(double x, double y, int index) {
  if (!m_direct) {
    center = {x, y};
    Grab();
    update();
    return;
  }
  if (index < 0 || index >= static_cast<int>(m_polylines.size()) || m_polylines[index].size() < 2) return;
  const CdnVect2<double> a = m_polylines[index][0], b = m_polylines[index][1];
  const double ab = std::hypot(b.x - a.x, b.y - a.y);
  // The fraction along the window segment is applied to the line in space: with a (0,0), b (200,0)
  // and foot (50,0), u is 0.25 and the target lies a quarter of the way from p to q.
  const double u = ab > 0 ? std::hypot(x - a.x, y - a.y) / ab : 0.0;
  if (index < static_cast<int>(m_lines3D.size()))
    m_targetPoint = m_lines3D[index].p + (m_lines3D[index].q - m_lines3D[index].p) * u;
  FollowTarget();
}

void CfcMagnifier::FollowTarget() {
  Cfc3DView* view = GetActive3DView();
  if (!view || !m_owner || !m_owner->SuppliesMagnifiedImages()) return;
  CsgDrawContext* ctx = view->GetDrawContext();
  const CdnImage* image = m_owner->RenderMagnified(ctx, zoom, m_targetPoint);
  std::vector<CfcGuideSegment2D> segments;
  std::vector<CfcGuideLine3D> lines;
  m_owner->ComputeGuides(segments, lines);
  SetGuideLines(lines, segments, ctx);
  const double h[4] = {m_targetPoint.x, m_targetPoint.y, m_targetPoint.z, 1.0};
  const CdnVect2<double> pixel = ctx->WorldToViewport(h);
  // Viewport y runs upwards and widget y downwards: in a view 600 high, pixel y 150 becomes 450.
  // The owner gets the pixel unflipped.
  QCursor::setPos(view->mapToGlobal(QPoint(static_cast<int>(pixel.x), view->height() - static_cast<int>(pixel.y))));
  m_owner->SetCursorPixel(pixel);
  SetImage(image);
}

void CfcMagnifier::ApplyZoom() {
  if (CdnPreferences* preferences = EditorPreferences()) preferences->SetMagnifierZoom(static_cast<std::int32_t>(zoom));
  if (m_direct) {
    FollowTarget();
  } else {
    // The pixel count depends on the zoom, so the image is made anew before Grab: for size 256,
    // zoom 4 needs 65 pixels and zoom 5 needs 52.
    const int n = static_cast<int>(windowSide / zoom + 1);
    viewImage = std::make_unique<QImage>(n, n, QImage::Format_RGB888);
    Grab();
  }
  update();
}

void CfcMagnifier::wheelEvent(QWheelEvent* event) {
  int v = static_cast<int>(-event->angleDelta().y());
  CdnPreferences* preferences = EditorPreferences();
  // Without preferences the wheel acts as with the inverted setting: a delta of 120 ends as v =
  // 120 and zooms in. Only the sign counts, so each event is one step.
  if (!preferences || preferences->GetInvertZoomWheel()) v = -v;
  zoom = v > 0 ? std::min(zoom + 1, kMaxMagnifierZoom) : std::max(zoom - 1, kMinMagnifierZoom);
  ApplyZoom();
}

void CfcMagnifier::keyPressEvent(QKeyEvent* event) {
  // The primary window holds the zoom and Shift state for the pair.
  if (!m_primary && m_linked) {
    m_linked->keyPressEvent(event);
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) {
    m_shiftHeld = true;
    SnapToNearestLine();
  }
  // Not passed on to QDialog, which would close the window on Escape; the owner decides.
  if (event->key() == Qt::Key_Escape) {
    if (m_owner) m_owner->OnMagnifierEscape();
    return;
  }
  // At a limit nothing happens, which spares a new image and a preference write.
  if (event->key() == Qt::Key_BracketLeft && static_cast<int>(zoom) > 1) {
    zoom = std::max(zoom - 1, kMinMagnifierZoom);
    ApplyZoom();
  } else if (event->key() == Qt::Key_BracketRight && static_cast<int>(zoom) < 20) {
    zoom = std::min(zoom + 1, kMaxMagnifierZoom);
    ApplyZoom();
  }
}

void CfcMagnifier::keyReleaseEvent(QKeyEvent* event) {
  if (!m_primary && m_linked) {
    m_linked->keyReleaseEvent(event);
    return;
  }
  // The centre stays where the snap left it; later moves are free again.
  if (m_shiftHeld) {
    m_shiftHeld = false;
    update();
  }
}

CdnVect2<double> CfcMagnifier::ToWidget(double px, double py) const {
  const CdnPoint2 p = ImageToWidget(px, py);
  return {p.x, p.y};
}

void CfcMagnifier::paintEvent(QPaintEvent*) {
  // In direct mode there is no image until the owner has supplied one.
  if (!viewImage || viewImage->isNull()) return;
  QPainter painter(this);
  const int w = viewImage->width(), h = viewImage->height();
  if (m_direct) {
    painter.drawImage(QRectF(0, 0, width(), height()), *viewImage, QRectF(-0.5, -0.5, w, h));
  } else {
    // Shifts by the centre's fraction for smooth movement between whole pixels: at centre 100.25
    // and zoom 4 a window 256 wide is painted from -1 to 259, so both edges stay covered.
    const double fx = center.x - std::floor(center.x), fy = center.y - std::floor(center.y);
    painter.drawImage(QRectF(-zoom * fx, -zoom * fy, width() + zoom, height() + zoom), *viewImage, QRectF(0, 0, w, h));
  }
  CsgCamera* camera = m_context ? m_context->GetCamera() : nullptr;
  if (camera && camera->IsCalibrated() && m_guidesShown) {
    CdnPreferences* preferences = EditorPreferences();
    const CdnColour c = preferences ? preferences->GetGuidingLinesColor() : CdnPreferences::Rgb(255, 128, 0);
    painter.setPen(QPen(QColor(c.red, c.green, c.blue), m_direct ? 2 : 1, m_lineStyle));
    // One path per polyline, so that a dash pattern runs on across its points.
    for (const Polyline& line : m_polylines) {
      QPolygonF points;
      for (const CdnVect2<double>& p : line) {
        // Grab mode's points are mapped at each paint, so moving or zooming needs no new
        // polylines.
        const CdnVect2<double> w = m_direct ? p : ToWidget(p.x, p.y);
        points << QPointF(w.x, w.y);
      }
      if (points.size() >= 2) painter.drawPolyline(points);
    }
  }
  // Crosshair.
  const int hw = width() / 2;
  // Black arms start 4 pixels from the centre and light grey pieces fill 2 to 4, so the cross
  // shows on bright and dark photos while the pixels next to the centre dot stay visible.
  const QPoint c(width() / 2, height() / 2);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawPoint(c);
  painter.drawLine(c + QPoint(4, 0), c + QPoint(hw, 0));
  painter.drawLine(c - QPoint(4, 0), c - QPoint(hw, 0));
  painter.drawLine(c + QPoint(0, 4), c + QPoint(0, hw));
  painter.drawLine(c - QPoint(0, 4), c - QPoint(0, hw));
  painter.setPen(QPen(QColor(200, 200, 200), 1));
  painter.drawLine(c + QPoint(2, 0), c + QPoint(4, 0));
  painter.drawLine(c - QPoint(2, 0), c - QPoint(4, 0));
  painter.drawLine(c + QPoint(0, 2), c + QPoint(0, 4));
  painter.drawLine(c - QPoint(0, 2), c - QPoint(0, 4));
  // Help texts.
  const int textHeight = painter.fontMetrics().height();
  // The baseline lies 2 pixels above the box's lower edge: at height 256 and text height 16 the
  // box runs from 222 to 234 and the baseline is 232.
  DrawMagnifierLabel(painter, QStringLiteral("[,] or wheel to zoom"), width(), height() - 24,
                     height() - 18 - textHeight);
  // Switched on only after the crosshair, whose one-pixel lines stay sharp, and before the border,
  // which needs it.
  painter.setRenderHint(QPainter::Antialiasing, true);
  DrawMagnifierLabel(painter, QStringLiteral("%1X").arg(zoom), width(), textHeight + 7, textHeight - 4);
  // Border.
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::NoBrush);
  // Inset by 1 so that the 2-pixel pen stays inside the round mask.
  painter.drawEllipse(QRect(1, 1, width() - 2, height() - 2));
}

}  // namespace editor
}  // namespace zp
