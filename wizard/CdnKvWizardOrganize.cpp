/*
 * Draws a vertical tab and forwards clicks on it to a button found elsewhere in the same window.
 * Painting measures the label and keeps its rectangle, which the mouse handlers then use to decide
 * whether the pointer is on the tab. The resulting hover flag feeds back into the fill colour and
 * also gates the click. The look follows the photo area's visibility, read afresh at each paint.
 */
#include "wizard/CdnKvWizardOrganize.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>

namespace zp {
inline namespace wizard {

namespace {
const char* const kOrganizeText = "Organize Photos";
}

// Without tracking, moves would arrive only while a button is held, and the hover flag that a
// click depends on would not be set beforehand.
CdnKvWizardOrganize::CdnKvWizardOrganize(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

// Looked up at each use because the form creates this widget while its page still has no parent,
// so window() is not yet the wizard. A missing name makes the tab paint as hidden or ignore the
// click.
QWidget* CdnKvWizardOrganize::WizardWidget(const char* name) const {
  return window() ? window()->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
}

void CdnKvWizardOrganize::paintEvent(QPaintEvent*) {
  const int W = width();
  const int H = height();
  QPainter painter(this);
  const QString text = QString::fromLatin1(kOrganizeText);
  // Width and height are swapped here, so left and right measure along the widget's height. With a
  // height of 400 and a text 100 wide, left is 150 and right is 249.
  m_textRect = painter.boundingRect(QRect(0, 0, H, W), Qt::AlignCenter, text);
  const int L = m_textRect.left();
  const int R = m_textRect.right();
  QPainterPath path;
  // Continuing that example, the tab runs from y 90 to 310 at the left edge and from 120 to 280 at
  // the right.
  path.moveTo(0, L - 60);
  path.lineTo(W, L - 30);
  path.lineTo(W, R + 31);
  path.lineTo(0, R + 61);
  path.closeSubpath();
  QWidget* area = WizardWidget("m_pWidgetIG");
  const bool shown = area && area->isVisible();
  const QPalette palette = window() ? window()->palette() : this->palette();
  painter.setPen(Qt::black);
  if (shown) {
    painter.fillPath(path, m_hovered ? QColor(150, 150, 150, 150) : palette.color(QPalette::Base));
    // Smoothing is off for the straight vertical edges to keep them one pixel sharp, and on for
    // the slanted ones.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawLine(0, 0, 0, L - 60);
    painter.drawLine(W - 1, L - 30, W - 1, R + 31);
    painter.drawLine(0, R + 61, 0, H);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawLine(0, L - 60, W, L - 30);
    painter.drawLine(W, R + 31, 0, R + 61);
    const int G = W / 2;
    const int E = R + 1;
    // Outline of a small cross, as offsets from the middle of the width and the end of the text.
    // In a tab 30 wide it covers x 2 to 18, starting 7 pixels below the text.
    const QPoint arrow[] = {{-9, 15}, {-13, 11}, {-9, 7},  {-5, 11}, {-1, 7},  {3, 11},
                            {-1, 15}, {3, 19},   {-1, 23}, {-5, 19}, {-9, 23}, {-13, 19}};
    QPolygon glyph;
    for (const QPoint& p : arrow)
      glyph << QPoint(G, E) + p;
    QPainterPath arrowPath;
    arrowPath.addPolygon(glyph);
    arrowPath.closeSubpath();
    painter.fillPath(arrowPath, QColor(50, 50, 50, 255));
  } else {
    painter.fillPath(path, m_hovered ? QColor(100, 100, 100, 150) : QColor(0, 0, 0, 150));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawLine(W - 1, L - 30, W - 1, R + 31);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawLine(0, L - 60, W, L - 30);
    painter.drawLine(W, R + 31, 0, R + 61);
    painter.setPen(Qt::white);
  }
  painter.save();
  painter.rotate(-90);
  const int T = m_textRect.top();
  const int B = m_textRect.bottom();
  // After the turn by -90 degrees a point (x, y) lands at (y, -x), so this one lands at height R +
  // 1, the lower end of the text, which then runs upwards to L.
  painter.drawText(QPoint(-(R + 1), T + (B - T + 1) / 2), text);
  painter.restore();
}

void CdnKvWizardOrganize::mouseMoveEvent(QMouseEvent* event) {
  const int y = event->position().toPoint().y();
  // Uses the longer left edge for the whole width, so the corners cut off by the slants count as
  // inside. In the example that is y 90 to 310, both included.
  const bool hovered = y >= m_textRect.left() - 60 && y <= m_textRect.right() + 61;
  if (hovered != m_hovered) {
    m_hovered = hovered;
    update();
  }
}

void CdnKvWizardOrganize::leaveEvent(QEvent*) {
  m_hovered = false;
  update();
}

void CdnKvWizardOrganize::mouseReleaseEvent(QMouseEvent*) {
  if (!m_hovered) return;
  // click() has no effect on a disabled button, so the tab follows the button's enabled state
  // without a test here.
  if (auto* button = qobject_cast<QAbstractButton*>(WizardWidget("m_pPbOrganize"))) button->click();
}

}  // namespace wizard
}  // namespace zp
