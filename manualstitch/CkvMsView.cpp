/*
 * Shows one photo of the stitch window with its point marks and turns mouse actions into point
 * placement. SetShot builds a reduced pixmap for the pane and gives the loupe the full image.
 * paintEvent fits the pixmap into the widget and stores the offsets and scales that the coordinate
 * conversions and mouse handlers then use. Moving the mouse finds the point under it, pressing or
 * dragging opens the loupe, and releasing stores the final position and calls the window's
 * PlacePoint. Three spaces are in play: shot pixels for markers, loaded-image pixels for
 * m_lastPoint and the loupe, and pane pixels for drawing.
 */
#include "manualstitch/CkvMsView.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnMarker.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "framework/CdnCacheManager.h"
#include "framework/qt/CdnFileUtilities.h"
#include "imaging/model/CdnImage.h"
#include "manualstitch/CkvMsMagnifier.h"
#include "manualstitch/CkvMsWindow.h"
#include "preferences/CdnPreferences.h"
#include "scenegraph/cameras/CsgLocator.h"

#include <QtCore/QFileInfo>
#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zp {
inline namespace manualstitch {

// The full loupe size is kept apart from the loupes because ShowMagnifierAtCurrentPoint shrinks
// them. It is shared by the panes, and each constructor overwrites it.
int CkvMsView::s_magnifierSize = 256;

namespace {

const QColor kMsMatchedGreen(0, 255, 0, 160);
const QColor kMsPendingYellow(255, 255, 0, 160);
const QColor kMsFlaggedRed(255, 0, 0, 160);
const QColor kMsOutlineWhite(255, 255, 255, 200);
const QColor kMsLabelBackground(0, 0, 0, 30);
const QColor kMsNameTabBackground(0, 0, 0, 80);
constexpr double kMsWeakAngleDegrees = 3.0;
constexpr int kMsPaneLongSide = 800;

QPen MsDashedPen(const QColor& colour, int width) {
  QPen pen(colour, width);
  // Qt counts dash lengths in pen widths, so a pen of width 2 draws 4 pixels and skips 6.
  pen.setDashPattern({2, 3});
  return pen;
}

}  // namespace

CkvMsView::CkvMsView(QWidget* parent, const CfcEditorContext& editor) : QFrame(parent), m_editor(editor) {
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  // The loupe's Qt parent is the pane's parent, yet the pane owns it and deletes it in its
  // destructor.
  m_magnifier = new CkvMsMagnifier(parent, this);
  s_magnifierSize = m_magnifier->GetSize();
  // Without tracking, Qt sends move events only while a button is held, and hovering would not be
  // noticed.
  setMouseTracking(true);
}

CkvMsView::~CkvMsView() {
  // Override cursors are stacked for the whole application, so a pane destroyed during a drag must
  // take its blank cursor off again.
  if (m_dragging) QGuiApplication::restoreOverrideCursor();
  delete m_image;
  delete m_magnifier;
}

void CkvMsView::SetShot(int shotId) {
  delete m_image;
  m_image = nullptr;
  m_shot = shotId;
  CdnDatabase* db = m_window ? m_window->GetDatabase() : nullptr;
  CdnShot* shot = db ? db->GetShot(shotId) : nullptr;
  CdnImage* image = shot ? shot->GetImage(-1) : nullptr;
  if (!image) return;
  m_imageWidth = image->GetWidth();
  m_imageHeight = image->GetHeight();
  const int shotWidth = shot->GetWidth(), shotHeight = shot->GetHeight();
  // The ratios lead from shot pixels to loaded-image pixels: a shot 6000 wide with a loaded image
  // 3000 wide gives 0.5. An unknown shot size falls back to 1.
  m_ratioX = shotWidth > 0 ? static_cast<double>(m_imageWidth) / shotWidth : 1.0;
  m_ratioY = shotHeight > 0 ? static_cast<double>(m_imageHeight) / shotHeight : 1.0;
  // This equals 800 x 800 x 16, the loupe's factor per pixel applied to the largest image the pane
  // keeps.
  GetCacheManager().MakeRoom(10240000.0);
  if (m_imageWidth > kMsPaneLongSide || m_imageHeight > kMsPaneLongSide) {
    // The longer side becomes 800 and the other follows the aspect: 6000 x 4000 turns into 800 x
    // 533 with a down scale of about 0.133. Smaller images are cloned at their own size.
    const double aspect = static_cast<double>(m_imageWidth) / m_imageHeight;
    int w = kMsPaneLongSide, h = kMsPaneLongSide;
    if (m_imageWidth >= m_imageHeight)
      h = static_cast<int>(std::lround(kMsPaneLongSide / aspect));
    else
      w = static_cast<int>(std::lround(kMsPaneLongSide * aspect));
    m_image = image->Resample(0, 0, m_imageWidth, m_imageHeight, w, h, 2, nullptr);
    m_downScale = static_cast<double>(w) / m_imageWidth;
  } else {
    m_image = image->Clone();
    m_downScale = 1.0;
  }
  m_pixmap = m_image ? QPixmap::fromImage(ImageToQImage(m_image)) : QPixmap();
  m_magnifier->LoadShotImage(m_window ? m_window->GetDatabase() : nullptr, shotId);
}

// Converts the last mouse or loupe position back to the shot pixels that markers use; with a ratio
// of 0.5, x 1500 becomes 3000.
CdnVect2<double> CkvMsView::PlacedShotPoint() const { return {m_lastPoint.x() / m_ratioX, m_lastPoint.y() / m_ratioY}; }

// Loaded pixels are first reduced to the pixmap, then fitted to the widget. With a down scale of
// 0.2, a scale of 0.5 and an offset of 10, x 3000 becomes 600, 300 and finally 310. Scales and
// offsets date from the last paintEvent.
QPoint CkvMsView::LoadedToPane(double x, double y) const {
  return QPoint(static_cast<int>(x * m_downScale * m_scaleX + m_offsetX),
                static_cast<int>(y * m_downScale * m_scaleY + m_offsetY));
}

QPoint CkvMsView::ShotToPane(double x, double y) const { return LoadedToPane(x * m_ratioX, y * m_ratioY); }

QPoint CkvMsView::PaneToLoadedClamped(const QPoint& p) const {
  // Without an image the upper clamp bound would be -1, below the lower one, which std::clamp does
  // not permit.
  if (m_imageWidth <= 0 || m_imageHeight <= 0) return {0, 0};
  int x = static_cast<int>((p.x() - m_offsetX) / (m_scaleX * m_downScale));
  int y = static_cast<int>((p.y() - m_offsetY) / (m_scaleY * m_downScale));
  // Positions in the margins land on the nearest image edge. Callers that must reject the margins
  // compute the point unclamped and ask IsInsideImage.
  x = std::clamp(x, 0, m_imageWidth - 1);
  y = std::clamp(y, 0, m_imageHeight - 1);
  return {x, y};
}

bool CkvMsView::IsInsideImage(const QPoint& loaded) const {
  return loaded.x() >= 0 && loaded.x() < m_imageWidth && loaded.y() >= 0 && loaded.y() < m_imageHeight;
}

bool CkvMsView::CurrentHasMarkerHere() const {
  if (!m_window) return false;
  const int current = m_window->GetCurrentPoint();
  const auto& points = m_window->GetPoints();
  // A marker of any kind counts here, while drawing and hovering also check for the hand-set
  // kinds.
  return current >= 0 && current < static_cast<int>(points.size()) && points[current]->GetMarker(m_shot);
}

bool CkvMsView::PlacementPossibleHere() const {
  // The reference pane accepts a placement at any time. Other panes need a current point that has
  // no marker in their shot yet.
  return m_isReference || (m_window && m_window->GetCurrentPoint() != -1 && !CurrentHasMarkerHere());
}

// Rates how well a point is fixed. It is yellow with fewer than two markers in the right shots,
// and turns green once two viewing rays from usable cameras differ by at least 3 degrees.
QColor CkvMsView::PointColour(int index) const {
  if (!m_window) return kMsPendingYellow;
  const auto& points = m_window->GetPoints();
  if (index < 0 || index >= static_cast<int>(points.size())) return kMsPendingYellow;
  CsgLocator* node = points[index];
  int t = 0;
  for (int s : m_window->GetRightShots())
    if (node->GetMarker(s)) ++t;
  if (t <= 1) return kMsPendingYellow;
  CdnDatabase* db = m_window->GetDatabase();
  std::vector<CdnVect3<double>> rays;
  for (auto it = db->GetShotIterator(); !it.IsDone(); it.Next()) {
    const int s = it.CurrentId();
    CdnMarker* marker = node->GetMarker(s);
    // Shots that are not placed, or whose observation is marked wrong, give no ray, so a point
    // with enough markers can still stay yellow.
    if (!marker || !m_window->IsPlaced(s) || m_window->IsWrong(node->GetLocatorId(), s)) continue;
    CdnCamParam record;
    if (!it.Current()->GetCamera().GetCamParam(record, kFirstElementId)) continue;
    const double pixel[2] = {marker->x, marker->y};
    CdnVect3<double> ray;
    record.GetPixelRay(&ray.x, pixel);
    const double length = ray.Length();
    // Unit length makes the dot product below the cosine of the angle; a zero ray is dropped
    // because it cannot be normalised.
    if (length > 0) rays.push_back(ray / length);
  }
  double largest = 0.0;
  for (std::size_t a = 0; a < rays.size(); ++a)
    for (std::size_t b = a + 1; b < rays.size(); ++b)
      largest = std::max(largest, std::acos(std::clamp(rays[a].Dot(rays[b]), -1.0, 1.0)) * 180.0 / std::numbers::pi);
  return largest < kMsWeakAngleDegrees ? kMsPendingYellow : kMsMatchedGreen;
}

// ---------------------------------------------------------------------------
// Painting.

void CkvMsView::DrawRoundMark(QPainter& painter, const QPoint& at, const QColor& colour) {
  painter.save();
  painter.translate(at);
  painter.setBrush(Qt::NoBrush);
  // A pen of width 5 on radius 10 gives a ring from 7.5 to 12.5 pixels.
  painter.setPen(QPen(colour, 5));
  painter.drawEllipse(QPoint(0, 0), 10, 10);
  painter.setPen(QPen(colour, 2));
  painter.drawLine(-3, 0, 3, 0);
  painter.drawLine(0, -3, 0, 3);
  painter.restore();
}

void CkvMsView::DrawSquareMark(QPainter& painter, const QPoint& at, const QColor& colour, int index, bool current,
                               bool hovered) {
  painter.save();
  painter.translate(at);
  QPainterPath square;
  square.addRect(-15, -15, 30, 30);
  QPainterPath inner;
  inner.addRect(-8, -8, 16, 16);
  // Subtracting the inner square leaves a band 7 pixels wide and keeps the photo visible around
  // the small cross.
  painter.fillPath(square.subtracted(inner), colour);
  painter.setPen(QPen(colour, 2));
  painter.drawLine(-3, 0, 3, 0);
  painter.drawLine(0, -3, 0, 3);
  if (current || hovered) {
    // The outline runs down the left side, dips in a half ellipse around the number under the
    // square, and goes back up on the right.
    const int e = current ? 18 : 17;
    QPainterPath outline;
    outline.moveTo(-e, -e);
    outline.lineTo(-e, e);
    outline.lineTo(-6, e);
    if (current)
      outline.arcTo(QRectF(-6, 15, 12, 14), 180, 180);
    else
      outline.arcTo(QRectF(-7, 14, 13, 14), 180, 180);
    outline.lineTo(e, e);
    outline.lineTo(e, -e);
    outline.closeSubpath();
    painter.setBrush(Qt::NoBrush);
    // Line style tells the states apart: solid for the current point, dashed at the same width
    // when it is also hovered, and thin dashed for a point that is just hovered.
    if (current)
      painter.setPen(hovered ? MsDashedPen(kMsOutlineWhite, 2) : QPen(kMsOutlineWhite, 2));
    else
      painter.setPen(MsDashedPen(kMsOutlineWhite, 1));
    painter.drawPath(outline);
  }
  painter.fillRect(QRect(-15, 16, 30, 12), kMsLabelBackground);
  painter.setPen(Qt::white);
  painter.drawText(QRect(-15, 16, 30, 12), Qt::AlignCenter, QString::number(index + 1));
  painter.restore();
}

void CkvMsView::paintEvent(QPaintEvent* event) {
  if (!m_window) return;
  m_window->CountPanePaint();
  QFrame::paintEvent(event);
  QPainter painter(this);
  if (!m_pixmap.isNull()) {
    // Example: an 800 x 533 pixmap in a 500 x 400 pane fits as 500 x 333, so the offsets are 0 and
    // 33 and the scales 0.625 and about 0.627. The vertical scale uses the 334 rows actually
    // drawn, as the halved margin is rounded down.
    const QSize fitted = m_pixmap.size().scaled(size(), Qt::KeepAspectRatio);
    m_offsetX = (width() - fitted.width()) / 2;
    m_offsetY = (height() - fitted.height()) / 2;
    m_scaleX = static_cast<double>(width() - 2 * m_offsetX) / m_pixmap.width();
    m_scaleY = static_cast<double>(height() - 2 * m_offsetY) / m_pixmap.height();
  }
  painter.setFont(QFont(QStringLiteral("Times"), 8, QFont::Bold));
  painter.setRenderHint(QPainter::Antialiasing);
  if (!m_pixmap.isNull())
    painter.drawPixmap(QRect(m_offsetX, m_offsetY, width() - 2 * m_offsetX, height() - 2 * m_offsetY), m_pixmap);
  CdnDatabase* db = m_window->GetDatabase();
  CdnShot* shot = db ? db->GetShot(m_shot) : nullptr;
  // Without a shot the pixmap is still drawn, but no marks and no name.
  if (!shot) return;
  const bool loupe = m_magnifier->isVisible();
  // All three conditions must hold, since loupes also open in panes where nothing is being
  // dragged.
  const bool draggingHere = m_mouseInside && m_dragging && loupe;
  const auto& points = m_window->GetPoints();
  const int current = m_window->GetCurrentPoint(), hovered = m_window->GetHoveredPoint();
  bool currentDrawn = false;
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    CsgLocator* node = points[i];
    const int locatorId = node->GetLocatorId();
    CdnMarker* marker = node->GetMarker(m_shot);
    // A round mark needs a hand-set marker whose observation counts; other points go on to the
    // square marks below.
    const bool shown = marker && MsIsHandMarkerKind(marker->kind) && m_window->ObservationCounts(locatorId, m_shot);
    if (shown) {
      QPoint at = ShotToPane(marker->x, marker->y);
      if (i == current) {
        m_currentHere = true;
        currentDrawn = true;
        // A drag changes the loupe's point and not the stored marker, so the mark follows the
        // loupe until release.
        if (draggingHere) {
          const QPointF p = m_magnifier->GetImagePoint();
          at = LoadedToPane(p.x(), p.y());
        }
      }
      if (!m_dragging && (i == hovered || i == current)) {
        QPen pen(kMsOutlineWhite, 2);
        if (i != current) pen = MsDashedPen(kMsOutlineWhite, current != -1 ? 1 : 2);
        QPainterPath pin;
        // The path starts on a circle of radius 17 at -65 degrees, where 17 cos 65 is 7.1845 and
        // 17 sin 65 is 15.4072. The arc of 310 degrees leaves a gap at the bottom, which the half
        // ellipse closes around the number.
        pin.moveTo(at + QPointF(7.1845, 15.4072));
        pin.arcTo(QRectF(at.x() - 17, at.y() - 17, 34, 34), -65, 310);
        pin.arcTo(QRectF(at.x() - 7.1845, at.y() + 15.4072 - 6.1845, 14.369, 12.369), 180, 180);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(pin);
      }
      DrawRoundMark(painter, at, PointColour(i));
      if (!m_dragging) {
        const QRect label(at.x() - 13, at.y() + 13, 26, 12);
        painter.fillRect(label, kMsLabelBackground);
        painter.setPen(Qt::white);
        painter.drawText(label, Qt::AlignCenter, QString::number(i + 1));
      }
      continue;
    }
    // The current point's suggestion is hidden while the loupe is open, because the mark being
    // placed takes over.
    if (m_window->IsSuggestionOn() && !(i == current && loupe)) {
      const auto found = m_window->GetSuggestions().find(node->GetId());
      if (found != m_window->GetSuggestions().end())
        for (const auto& [s, p] : found->second)
          if (s == m_shot)
            DrawSquareMark(painter, ShotToPane(p.x, p.y), kMsPendingYellow, i, i == current, i == hovered);
    }
    // Red squares show markers whose observation does not count. They are drawn after a suggestion
    // of the same point and so lie on top of it.
    if (marker && !loupe && !m_window->ObservationCounts(locatorId, m_shot))
      DrawSquareMark(painter, ShotToPane(marker->x, marker->y), kMsFlaggedRed, i, i == current, i == hovered);
  }
  // The current point may have no round mark in this shot yet. The loop then drew nothing at the
  // loupe's position, so the mark being placed is added here.
  if (draggingHere && !currentDrawn && current >= 0 && current < static_cast<int>(points.size())) {
    const QPointF p = m_magnifier->GetImagePoint();
    const bool wrong = !m_window->ObservationCounts(points[current]->GetLocatorId(), m_shot);
    DrawRoundMark(painter, LoadedToPane(p.x(), p.y()), wrong ? kMsFlaggedRed : kMsPendingYellow);
  }
  // Name tab.
  const QString name = QFileInfo(shot->GetName().ToQString()).baseName();
  painter.setFont(QFont(QStringLiteral("Arial"), 10, QFont::Bold));
  const int imageLeft = m_offsetX, imageRight = width() - m_offsetX, imageTop = m_offsetY;
  const QRect textBox(imageLeft, imageTop + 3, imageRight - 3 - imageLeft, 15);
  const int textWidth = painter.fontMetrics().horizontalAdvance(name);
  // The tab grows leftwards from the image's right edge with the length of the name.
  const int tabLeft = textBox.right() - textWidth - 6;
  QPainterPath tab;
  tab.moveTo(tabLeft, imageTop);
  // The left side ends 9 pixels above the bottom, where the quarter arc of the 18-pixel box
  // begins.
  tab.lineTo(tabLeft, textBox.bottom() + 3 - 9);
  tab.arcTo(QRectF(tabLeft, textBox.bottom() + 3 - 18, 18, 18), 180, 90);
  tab.lineTo(imageRight, textBox.bottom() + 3);
  tab.lineTo(imageRight, imageTop);
  tab.closeSubpath();
  painter.fillPath(tab, kMsNameTabBackground);
  painter.setPen(Qt::white);
  painter.drawText(textBox, Qt::AlignRight | Qt::AlignVCenter, name);
}

// ---------------------------------------------------------------------------
// Mouse.

void CkvMsView::StartMagnifier(const QPoint&, const QPointF& globalPos) {
  // The last mouse position is the fallback start. An existing marker of the current point
  // replaces it, and failing that a suggestion for this shot does, which also turns on the dashed
  // cross.
  m_magnifier->SetImagePoint(m_lastPoint.x(), m_lastPoint.y());
  m_magnifier->SetSuggestionMark(false);
  m_dragging = true;
  QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
  const int current = m_window ? m_window->GetCurrentPoint() : -1;
  if (current >= 0 && current < static_cast<int>(m_window->GetPoints().size())) {
    CsgLocator* node = m_window->GetPoints()[current];
    if (CdnMarker* marker = node->GetMarker(m_shot)) {
      m_magnifier->SetImagePoint(marker->x * m_ratioX, marker->y * m_ratioY);
    } else if (m_window->IsSuggestionOn()) {
      const auto found = m_window->GetSuggestions().find(node->GetId());
      if (found != m_window->GetSuggestions().end())
        if (auto s = found->second.find(m_shot); s != found->second.end()) {
          m_magnifier->SetImagePoint(s->second.x * m_ratioX, s->second.y * m_ratioY);
          m_magnifier->SetSuggestionMark(true);
        }
    }
  }
  // The next MoveBy measures from here, so the drag begins without a jump.
  m_magnifier->SetLastMousePos(globalPos);
  // The loupe may still have the reduced size from serving another pane's drag. SetSize also
  // shifts the window, so the absolute move has to follow it.
  m_magnifier->SetSize(s_magnifierSize);
  const int half = s_magnifierSize / 2;
  // The loupe normally sits up and left of the mouse, its far corner 5 pixels past it: with size
  // 256 and the mouse at 1000, x is 749. With the mouse at 300, x would be 49, less than half a
  // size from the edge, so it flips to 295.
  int x = static_cast<int>(globalPos.x()) + 5 - m_magnifier->width();
  int y = static_cast<int>(globalPos.y()) + 5 - m_magnifier->height();
  if (x - half <= 0) x = static_cast<int>(globalPos.x()) - 5;
  if (y - half <= 0) y = static_cast<int>(globalPos.y()) - 5;
  m_magnifier->move(x, y);
  // The other loupes are shown first so that this one is raised above them.
  ShowOtherMagnifiers();
  m_magnifier->SetRound(true);
  m_magnifier->SetShowHelp(true);
  m_magnifier->raise();
  m_magnifier->show();
}

void CkvMsView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !m_window) {
    event->ignore();
    return;
  }
  m_pressPos = event->position().toPoint();
  m_pressed = true;
  if (m_nearPoint) {
    m_window->SelectHoveredPoint();
    update();
    // A suggestion without a marker opens the loupe at once. An existing marker just becomes
    // current, and moving it takes a drag, which mouseMoveEvent detects.
    if (!CurrentHasMarkerHere()) StartMagnifier(m_pressPos, event->globalPosition());
  } else {
    // A press on free space lets go of a point already marked in this shot, so that its marker is
    // not moved there. The test below reads the current point again.
    if (CurrentHasMarkerHere()) m_window->ClearCurrentPoint();
    const QPoint loaded((m_pressPos.x() - m_offsetX) / (m_scaleX * m_downScale),
                        (m_pressPos.y() - m_offsetY) / (m_scaleY * m_downScale));
    if ((m_isReference || (m_window->GetCurrentPoint() != -1 && !CurrentHasMarkerHere())) && IsInsideImage(loaded))
      StartMagnifier(m_pressPos, event->globalPosition());
    update();
  }
  m_window->update();
}

void CkvMsView::mouseMoveEvent(QMouseEvent* event) {
  if (!m_window) return;
  const QPoint pos = event->position().toPoint();
  // While the loupe is open it gets all motion, and hover state stays as it was.
  if (m_magnifier->isVisible()) {
    m_magnifier->MoveBy(event->globalPosition());
    return;
  }
  if (m_pressed) {
    m_moved = true;
    const QPoint loaded((pos.x() - m_offsetX) / (m_scaleX * m_downScale),
                        (pos.y() - m_offsetY) / (m_scaleY * m_downScale));
    // More than 5 pixels of Manhattan distance is needed, so a slightly shaky click selects a
    // point without moving it.
    if (IsInsideImage(loaded) && (m_isReference || (m_nearPoint && m_window->GetCurrentPoint() != -1)) &&
        (pos - m_pressPos).manhattanLength() > 5)
      StartMagnifier(pos, event->globalPosition());
    return;
  }
  m_currentHere = false;
  m_nearPoint = false;
  // Both StartMagnifier and PlacedShotPoint read this position, which is in loaded-image pixels.
  m_lastPoint = PaneToLoadedClamped(pos);
  const auto& points = m_window->GetPoints();
  int near = -1;
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    CdnMarker* marker = points[i]->GetMarker(m_shot);
    if (!marker || !MsIsHandMarkerKind(marker->kind)) continue;
    if (i == m_window->GetCurrentPoint()) m_currentHere = true;
    // The first point in list order wins. The limit is a Manhattan distance in pane pixels: 10
    // across and 9 down is a hit, 10 and 10 is not. The loop runs on to find out whether the
    // current point is here.
    if (near == -1 && (ShotToPane(marker->x, marker->y) - pos).manhattanLength() <= 19) near = i;
  }
  // Suggestions are tried when no marker was hit, so a marker takes priority where both overlap.
  // Their reach is 21 pixels instead of 19.
  if (near == -1 && m_window->IsSuggestionOn())
    for (int i = 0; i < static_cast<int>(points.size()) && near == -1; ++i) {
      const auto found = m_window->GetSuggestions().find(points[i]->GetId());
      if (found == m_window->GetSuggestions().end()) continue;
      if (auto s = found->second.find(m_shot);
          s != found->second.end() && (ShotToPane(s->second.x, s->second.y) - pos).manhattanLength() <= 21)
        near = i;
    }
  m_nearPoint = near != -1;
  m_window->SetHoveredPoint(near);
  const QPoint loaded((pos.x() - m_offsetX) / (m_scaleX * m_downScale),
                      (pos.y() - m_offsetY) / (m_scaleY * m_downScale));
  // The placement cursor appears where a press would set a point: on free image area in a pane
  // that accepts one. Elsewhere -1 is passed.
  m_window->Editor().SetCursorById(!m_nearPoint && IsInsideImage(loaded) && PlacementPossibleHere() ? 24 : -1);
  m_window->update();
}

void CkvMsView::mouseReleaseEvent(QMouseEvent* event) {
  // A release without a press accepted by this pane is not its own and is passed on.
  if (!m_pressed) {
    event->ignore();
    return;
  }
  m_pressed = false;
  if (m_magnifier->isVisible()) {
    QGuiApplication::restoreOverrideCursor();
    m_dragging = false;
    m_magnifier->close();
    // The drag also opened loupes in other panes, and these have to go as well.
    HideMagnifiers();
    // The loupe keeps its image point after closing. It is stored before PlacePoint runs because
    // PlacedShotPoint reads m_lastPoint.
    m_lastPoint = m_magnifier->GetImagePoint().toPoint();
    // The loupe moves at a fraction of the mouse speed, so by now the hidden cursor is away from
    // the mark; this puts it back on the mark.
    QCursor::setPos(mapToGlobal(LoadedToPane(m_lastPoint.x(), m_lastPoint.y())));
    if (m_window) m_window->PlacePoint();
  }
  m_moved = false;
}

void CkvMsView::HandleWheel(QWheelEvent* event) {
  if (!m_window) return;
  const int delta = event->angleDelta().y();
  // With the loupe closed the wheel changes photos: the reference pane steps the left shot and the
  // other panes step a right one. A delta of 0 counts as backward.
  if (!m_magnifier->isVisible()) {
    if (m_isReference)
      m_window->StepLeftShot(delta <= 0 ? -1 : 1, false);
    else if (delta <= 0)
      m_window->StepRightShotBackward(this);
    else
      m_window->StepRightShotForward(this);
    return;
  }
  if (event->modifiers() & Qt::ShiftModifier) return;
  // Turning the wheel up gives a negative step and zooms out, unless the preference inverts it.
  // The lower limit of 1 keeps the zoom valid as a divisor.
  int step = -delta;
  const CdnPreferences* preferences = EditorPreferences();
  if (preferences && preferences->GetInvertZoomWheel()) step = -step;
  const int zoom = m_magnifier->GetZoom();
  SetZoomEverywhere(step > 0 ? std::min(zoom + 1, 20) : std::max(zoom - 1, 1));
}

void CkvMsView::wheelEvent(QWheelEvent* event) { HandleWheel(event); }

void CkvMsView::HandleKey(QKeyEvent* event) {
  const int zoom = m_magnifier->GetZoom();
  if (event->text() == QLatin1String("["))
    SetZoomEverywhere(std::max(zoom - 1, 1));
  else if (event->text() == QLatin1String("]"))
    SetZoomEverywhere(std::min(zoom + 1, 50));
}

void CkvMsView::keyPressEvent(QKeyEvent* event) { HandleKey(event); }

void CkvMsView::SetZoomEverywhere(int zoom) {
  m_magnifier->SetZoom(zoom);
  SetOtherMagnifiersZoom(zoom);
}

void CkvMsView::enterEvent(QEnterEvent*) { m_mouseInside = true; }

void CkvMsView::leaveEvent(QEvent*) {
  // An open menu can take the mouse away from the pane; the hover state and cursor are kept until
  // a leave event arrives without one.
  if (m_window && m_window->IsMenuOpen()) return;
  m_mouseInside = false;
  if (m_window) m_window->Editor().SetCursorById(-1);
  if (m_window) m_window->update();
}

// Rebuilds the hover flags from m_lastPoint without a mouse event. Distances are in loaded-image
// pixels here, and the window's hovered point is left unchanged.
void CkvMsView::RecomputeHover() {
  m_currentHere = false;
  m_nearPoint = false;
  if (!m_window) return;
  const auto& points = m_window->GetPoints();
  for (int i = 0; i < static_cast<int>(points.size()); ++i) {
    CdnMarker* marker = points[i]->GetMarker(m_shot);
    if (!marker) continue;
    if (i == m_window->GetCurrentPoint()) m_currentHere = true;
    // In loaded-image pixels, the space of m_lastPoint.
    const QPoint mark(static_cast<int>(marker->x * m_ratioX), static_cast<int>(marker->y * m_ratioY));
    if (!m_nearPoint && (mark - m_lastPoint).manhattanLength() <= 13) m_nearPoint = true;
  }
}

// ---------------------------------------------------------------------------
// The three magnifiers.

void CkvMsView::ShowOtherMagnifiers() {
  if (!m_window) return;
  for (CkvMsView* pane : m_window->OtherPanes())
    if (pane != this) pane->ShowMagnifierAtCurrentPoint();
}

void CkvMsView::HideMagnifiers() {
  if (!m_window) return;
  for (CkvMsView* pane : m_window->Panes())
    pane->GetMagnifier()->hide();
}

void CkvMsView::SetOtherMagnifiersZoom(int zoom) {
  if (!m_window) return;
  for (CkvMsView* pane : m_window->OtherPanes())
    if (pane != this) pane->GetMagnifier()->SetZoom(zoom);
}

void CkvMsView::ShowMagnifierAtCurrentPoint() {
  // This check also guarantees a window and a valid current index, which the next line uses
  // unchecked.
  if (!CurrentHasMarkerHere()) return;
  CdnMarker* marker = m_window->GetPoints()[m_window->GetCurrentPoint()]->GetMarker(m_shot);
  m_magnifier->SetImagePoint(marker->x * m_ratioX, marker->y * m_ratioY);
  m_magnifier->SetSuggestionMark(false);
  // A loupe that merely follows another pane's drag is smaller: 0.66 x 256 gives 168. The shared
  // full size stays untouched.
  m_magnifier->SetSize(static_cast<int>(0.66 * s_magnifierSize));
  m_magnifier->SetRound(false);
  m_magnifier->SetShowHelp(false);
  QPoint at = mapToGlobal(QPoint(0, 0));
  const int half = m_magnifier->GetSize() / 2;
  if (at.x() - half <= 0) at.rx() -= 5;
  if (at.y() - half <= 0) at.ry() -= 5;
  // The loupe hangs slightly outside the pane's top left corner. For a pane at (500, 300) it goes
  // to (491, 291) in the reference pane and (481, 300) in the others.
  at -= m_isReference ? QPoint(9, 9) : QPoint(19, 0);
  m_magnifier->move(at);
  m_magnifier->raise();
  m_magnifier->show();
}

}  // namespace manualstitch
}  // namespace zp
