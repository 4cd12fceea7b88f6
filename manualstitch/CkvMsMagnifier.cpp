/*
 * Shows an enlarged piece of a photo around one image point, with a cross at the window's centre.
 * The owner loads an image, sets the image point and the last mouse position, and then passes
 * mouse motion to MoveBy, which shifts the point and repaints. paintEvent works from that state
 * alone: it copies the piece of the image around the point, scales it and draws the cross, help
 * texts and border on top. Wheel events go back to the pane, which keeps the zoom of several
 * loupes in step.
 */
#include "manualstitch/CkvMsMagnifier.h"

#include "database/elements/CdnDatabase.h"
#include "database/elements/CdnShot.h"
#include "editor/CfcApp.h"
#include "editor/CfcEditorKernel.h"
#include "framework/CdnCacheManager.h"
#include "framework/qt/CdnFileUtilities.h"
#include "imaging/model/CdnImage.h"
#include "manualstitch/CkvMsView.h"
#include "preferences/CdnPreferences.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>

namespace zp {
inline namespace manualstitch {

CkvMsMagnifier::CkvMsMagnifier(QWidget* parent, CkvMsView* pane)
    : QDialog(parent, Qt::FramelessWindowHint), m_pane(pane) {
  // This tells Qt not to erase the background, so paintEvent has to cover the whole widget itself;
  // its black fill does that.
  setAttribute(Qt::WA_OpaquePaintEvent);
  int zoom = 2, size = 256;
  if (const CdnPreferences* preferences = pane ? pane->EditorPreferences() : nullptr) {
    zoom = preferences->GetMagnifierZoom();
    size = preferences->GetMagnifierSize();
  }
  // Zoom is a divisor in MoveBy and paintEvent, so 0 must not get through. SetZoom stores its
  // value unchecked and relies on the caller for this.
  m_zoom = std::clamp(zoom, 1, 50);
  SetSize(size);
}

CkvMsMagnifier::~CkvMsMagnifier() { delete m_image; }

void CkvMsMagnifier::SetImage(CdnImage* image) {
  if (!image) return;
  delete m_image;
  // Room is requested before the conversion allocates, in proportion to the pixel count.
  GetCacheManager().MakeRoom(static_cast<double>(image->GetWidth()) * image->GetHeight() * 16.0);
  m_image = new QImage(ImageToQImage(image));
}

void CkvMsMagnifier::LoadShotImage(CdnDatabase* db, int shotId) {
  if (CdnShot* shot = db ? db->GetShot(shotId) : nullptr) SetImage(shot->GetImage(-1));
}

void CkvMsMagnifier::SetZoom(int zoom) {
  m_zoom = zoom;
  update();
}

void CkvMsMagnifier::SetImagePoint(double x, double y) {
  m_imageX = x;
  m_imageY = y;
  // The anchor keeps the starting position while MoveBy shifts the image point, so the suggestion
  // cross stays on its spot in the photo.
  m_anchorPoint = QPointF(x, y);
}

void CkvMsMagnifier::SetSize(int size) {
  const int change = size - m_size;
  m_size = size;
  resize(size, size);
  // Shifting by half the change holds the centre: going from 256 to 168 gives a change of -88 and
  // moves the corner by +44 on both axes.
  move(pos() - QPoint(change / 2, change / 2));
  update();
  // The mask is built from m_size, so it has to be renewed after a resize.
  SetRound(m_round);
}

void CkvMsMagnifier::SetRound(bool round) {
  m_round = round;
  if (round)
    setMask(QRegion(0, 0, m_size, m_size, QRegion::Ellipse));
  else
    clearMask();
}

void CkvMsMagnifier::MoveBy(const QPointF& globalPos) {
  if (!m_image) return;
  // At zoom 4, 8 pixels of mouse motion move the point by 2 image pixels. SetLastMousePos must run
  // before the first call of a drag, or the point jumps by a stale distance.
  const QPointF delta = (globalPos - m_lastMousePos) / m_zoom;
  m_imageX = std::clamp(m_imageX + delta.x(), 0.0, static_cast<double>(m_image->width()));
  m_imageY = std::clamp(m_imageY + delta.y(), 0.0, static_cast<double>(m_image->height()));
  update();
  // The pane draws the dragged mark at this loupe's image point, so it has to repaint too.
  if (m_pane) m_pane->update();
  m_lastMousePos = globalPos;
}

void CkvMsMagnifier::mousePressEvent(QMouseEvent* event) { event->ignore(); }

void CkvMsMagnifier::mouseMoveEvent(QMouseEvent* event) { MoveBy(event->globalPosition()); }

void CkvMsMagnifier::wheelEvent(QWheelEvent* event) {
  if (m_pane) m_pane->HandleWheel(event);
}

// The empty override keeps QDialog from handling keys, such as Escape closing the dialog.
void CkvMsMagnifier::keyPressEvent(QKeyEvent*) {}

void CkvMsMagnifier::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width(), h = height();
  painter.fillRect(rect(), Qt::black);
  if (m_image && !m_image->isNull()) {
    // The extra pixel covers the fraction cut off when the piece starts on a whole pixel. For a
    // width of 256 at zoom 2 the piece is 129 pixels wide.
    const int sourceW = static_cast<int>(std::ceil(static_cast<double>(w) / m_zoom)) + 1;
    const int sourceH = static_cast<int>(std::ceil(static_cast<double>(h) / m_zoom)) + 1;
    int left = std::max(0, static_cast<int>(std::floor(m_imageX - sourceW / 2.0)));
    int top = std::max(0, static_cast<int>(std::floor(m_imageY - sourceH / 2.0)));
    // This is the distance from the piece's left edge to the loupe's left edge, in image pixels.
    // With w 256, zoom 2 and x 1000, left is 935 and the offset 1, so the point lands on 128, the
    // centre. At x 10 the offset is -54 and 108 black pixels precede the photo.
    double offsetX = m_imageX - (w / (2.0 * m_zoom) + left);
    double offsetY = m_imageY - (h / (2.0 * m_zoom) + top);
    int regionW = sourceW, regionH = sourceH;
    // An image narrower than the loupe is centred instead: 100 pixels at zoom 2 in a width of 256
    // give an offset of -14, or 28 black pixels on either side.
    if (w > m_image->width() * m_zoom) {
      left = 0;
      regionW = m_image->width();
      offsetX = -(w - m_image->width() * m_zoom) / (2.0 * m_zoom);
    }
    if (h > m_image->height() * m_zoom) {
      top = 0;
      regionH = m_image->height();
      offsetY = -(h - m_image->height() * m_zoom) / (2.0 * m_zoom);
    }
    painter.save();
    painter.scale(m_zoom, m_zoom);
    painter.translate(-offsetX, -offsetY);
    painter.drawImage(QPointF(0, 0), m_image->copy(left, top, regionW, regionH));
    painter.restore();
  }
  const QPointF c(w / 2.0, h / 2.0);
  if (m_suggestionMark) {
    // At zoom 4, a point moved 3 pixels right of the anchor puts the anchor 12 pixels left of the
    // centre.
    const QPointF a = c + (m_anchorPoint - QPointF(m_imageX, m_imageY)) * m_zoom;
    QPen light(QColor(210, 210, 210, 200), 1), dark(QColor(90, 90, 90, 200), 1);
    // On each arm one colour starts 15 pixels further out, so its dashes fill the gaps of the
    // other and the line shows on bright and dark photos.
    light.setDashPattern({15, 15});
    dark.setDashPattern({15, 15});
    painter.setPen(light);
    painter.drawLine(QPointF(a.x() - 15, a.y()), QPointF(0, a.y()));
    painter.drawLine(a, QPointF(w, a.y()));
    painter.drawLine(QPointF(a.x(), a.y() + 15), QPointF(a.x(), h));
    painter.drawLine(a, QPointF(a.x(), 0));
    painter.setPen(dark);
    painter.drawLine(a, QPointF(0, a.y()));
    painter.drawLine(a, QPointF(a.x(), h));
    painter.drawLine(QPointF(a.x() + 15, a.y()), QPointF(w, a.y()));
    painter.drawLine(QPointF(a.x(), a.y() - 15), QPointF(a.x(), 0));
  }
  painter.setPen(QPen(Qt::black, 1));
  painter.drawPoint(c);
  // The arms stop 4 pixels short of the centre, and light ticks fill the stretch from 4 to 2,
  // which leaves the detail around the centre dot visible.
  painter.drawLine(QPointF(c.x() - 4, c.y()), QPointF(0, c.y()));
  painter.drawLine(QPointF(c.x() + 4, c.y()), QPointF(w, c.y()));
  painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), 0));
  painter.drawLine(QPointF(c.x(), c.y() + 4), QPointF(c.x(), h));
  painter.setPen(QPen(QColor(200, 200, 200), 1));
  painter.drawLine(QPointF(c.x() - 4, c.y()), QPointF(c.x() - 2, c.y()));
  painter.drawLine(QPointF(c.x() + 2, c.y()), QPointF(c.x() + 4, c.y()));
  painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() - 2));
  painter.drawLine(QPointF(c.x(), c.y() + 2), QPointF(c.x(), c.y() + 4));
  if (m_showHelp) {
    const QString help = QStringLiteral("[,] or wheel to zoom");
    const QString zoom = QStringLiteral("%1X").arg(m_zoom);
    const QFontMetrics metrics = painter.fontMetrics();
    const int th = metrics.height();
    QRect helpBox(0, 0, metrics.horizontalAdvance(help) + 6, th);
    QRect zoomBox(0, 0, metrics.horizontalAdvance(zoom) + 6, th);
    // The elliptic mask cuts off the corners, so a round loupe centres both texts horizontally.
    if (m_round) {
      helpBox.moveCenter(QPoint(w / 2, 0));
      helpBox.moveBottom(h - 18);
      zoomBox.moveCenter(QPoint(w / 2, 0));
      zoomBox.moveTop(th);
    } else {
      helpBox.moveBottomLeft(QPoint(0, h - 1));
      zoomBox.moveTopRight(QPoint(w - 3, 2));
    }
    painter.setPen(Qt::black);
    for (const auto& [box, text] : {std::pair{helpBox, help}, std::pair{zoomBox, zoom}}) {
      painter.fillRect(box, QColor(255, 255, 255, 150));
      painter.drawText(box, Qt::AlignCenter, text);
    }
  }
  if (m_round) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(QPointF(1, 1), QPointF(w - 2, h - 2)));
  } else {
    painter.setPen(Qt::black);
    painter.drawLine(0, h - 1, w - 1, h - 1);
    painter.drawLine(w - 1, 0, w - 1, h - 1);
    painter.setPen(Qt::white);
    painter.drawLine(0, 0, w - 1, 0);
    painter.drawLine(0, 0, 0, h - 1);
  }
}

}  // namespace manualstitch
}  // namespace zp
