/*
 * Paints a right-aligned text beside a grey rounded box with four numbered dots that show
 * progress. SetState stores the counts and text, and paintEvent later derives each dot's colours
 * from its index. DotTopColour applies the same thresholds for a caller that needs the colour
 * alone.
 */
#include "manualstitch/CkvMsHelpUi.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace zp {
inline namespace manualstitch {

CkvMsHelpUi::CkvMsHelpUi(QWidget* parent) : QWidget(parent) {}

void CkvMsHelpUi::SetState(int matched, int partial, const std::vector<int>& states, const QString& text) {
  m_matched = matched;
  m_partial = partial;
  m_states = states;
  m_text = text;
}

QColor CkvMsHelpUi::DotTopColour(int i) const {
  if (i < static_cast<int>(m_states.size())) {
    // Matched dots come first and partial ones follow. With 2 matched, 1 partial and 4 states,
    // dots 0 and 1 are green, dot 2 yellow and dot 3 grey.
    if (i < m_matched) return QColor(0, 254, 0);
    if (i < m_matched + m_partial) return QColor(254, 254, 0);
  }
  return QColor(254, 254, 254);
}

void CkvMsHelpUi::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setFont(QFont(QStringLiteral("Times"), 10, QFont::Normal));
  const QRect r = rect();
  QPainterPath box;
  box.addRoundedRect(QRectF(r.width() - 104, r.top() + 1, 103, 28), 13, 13);
  painter.fillPath(box, QColor(204, 204, 204));
  painter.drawPath(box);
  painter.drawText(QRect(0, 0, r.width() - 113, r.height()), Qt::AlignRight | Qt::AlignVCenter, m_text);

  painter.setFont(QFont(QStringLiteral("Times"), 12, QFont::DemiBold));
  // With 25 pixels per step from here, the fourth dot's centre lies at width - 15, still inside
  // the box.
  painter.translate(r.width() - 90, 2);
  for (int i = 0; i < 4; ++i) {
    QColor top(254, 254, 254), bottom(107, 107, 107), number(70, 70, 70);
    if (i < static_cast<int>(m_states.size())) {
      if (i < m_matched) {
        top = QColor(0, 254, 0);
        bottom = QColor(0, 107, 0);
        number = Qt::white;
      } else if (i < m_matched + m_partial) {
        top = QColor(254, 254, 0);
        bottom = QColor(107, 107, 0);
      }
    }
    // The clip circle is one pixel smaller than the outline and turns the square fill into a disc.
    // Clipping must end before the outline is drawn, or its edge would be cut off.
    QPainterPath clip;
    clip.addEllipse(QPointF(0, 13), m_radius - 1, m_radius - 1);
    painter.setClipPath(clip);
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, 26));
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(QRect(-11, 2, 22, 22), gradient);
    painter.setClipping(false);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(0, 13), m_radius, m_radius);
    painter.setPen(number);
    painter.drawText(QRect(-11, 2, 22, 22), Qt::AlignCenter, QString::number(i + 1));
    painter.translate(25, 0);
  }
}

}  // namespace manualstitch
}  // namespace zp
