#include "framework/qt/CdnView.h"

#include "framework/CdnTool.h"

#include <QtCore/QTimer>

CdnView::CdnView(QWidget* parent, QWidget*) : QOpenGLWidget(parent), m_timer(new QTimer(this)) {
  connect(m_timer, &QTimer::timeout, this, &CdnView::OnTimerOut);
}

CdnView::~CdnView() = default;

void CdnView::Redraw() { update(); }
int CdnView::Query(int, int, int) { return -1; }

CdnWinRect& CdnView::GetViewRect(CdnWinRect& rect) const {
  const QRect area = geometry();
  rect = CdnWinRect{0, 0, area.right() - area.left() + 1, area.bottom() - area.top() + 1};
  return rect;
}

void CdnView::OnTimer(std::int32_t) {}

void CdnView::StartTimer(std::int32_t timerId, int milliseconds) {
  m_timerId = timerId;
  m_timer->start(milliseconds);
}

void CdnView::StopTimer(std::int32_t) { m_timer->stop(); }

void CdnView::OnTimerOut() { OnTimer(m_timerId); }

void CdnToolEvent::GetViewRect(CdnWinRect& rect) const {
  if (view) view->GetViewRect(rect);
}
