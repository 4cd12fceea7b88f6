/*
 * Drives a checkable button from a command's state or from a target's answers. Clicks reach
 * validateWidget, executeCommand or onClicking, depending on which setup methods have connected
 * them. In the first mode Load reads a fresh record and notes which kind of value it held, and
 * StoreValue sends back that kind. In the second, onIdle polls the target. Both modes share
 * m_toolParameter, so the later setup call decides its value.
 */
#include "framework/qt/CdnQToolButton.h"

#include "framework/qt/CdnApplication.h"
#include "framework/qt/CdnQFlagGuard.h"
#include "framework/qt/CdnQPanels.h"

#include <QtCore/QTimer>

CdnQToolButton::CdnQToolButton(QWidget* parent) : QToolButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::ClickFocus);
}

CdnQToolButton::~CdnQToolButton() = default;

void CdnQToolButton::RegisterCommand(std::int32_t commandId, std::int32_t parameter, std::int32_t extra) {
  // Both copies are set before the base call, because that call ends in InitFromCommand and Load
  // already reads them.
  m_registeredExtra = extra;
  m_toolParameter = parameter;
  CdnQTWidget::RegisterCommand(commandId, -1, parameter, extra);
  // Disconnecting first keeps a repeated registration from sending twice per click.
  disconnect(this, &QToolButton::clicked, this, &CdnQToolButton::validateWidget);
  connect(this, &QToolButton::clicked, this, &CdnQToolButton::validateWidget);
}

void CdnQToolButton::Load(bool initial) {
  if (!initial && GetExtra() != m_registeredExtra) return;
  CdnDataControl record;
  OwnQuery(record, m_commandId, m_registeredExtra);
  ApplyVisible(record);
  if (record.IsUnanswered()) {
    setEnabled(false);
    return;
  }
  setEnabled(record.IsEnabled());
  // A checked value takes precedence over a choice. With parameter 3, a choice of 3 checks the
  // button and a choice of 5 unchecks it. setChecked does not emit clicked, so nothing is sent
  // back.
  if (record.HasChecked()) {
    m_checkedKind = true;
    setChecked(record.IsChecked());
  } else if (record.HasChoice()) {
    m_choiceKind = true;
    setChecked(record.GetIntValue() == m_toolParameter);
  }
}

void CdnQToolButton::InitFromCommand() { Load(true); }
void CdnQToolButton::Refresh() { Load(false); }

// Fills a record of its own instead of the widget server's top one. Qt toggles the button before
// emitting clicked, so isChecked() is already the new state.
bool CdnQToolButton::StoreValue() {
  CdnDataControl record;
  record.InitQuery(m_commandId, -1, m_parameter, m_registeredExtra);
  if (m_checkedKind)
    record.SetChecked(isChecked());
  else if (m_choiceKind)
    record.SetChoice(m_toolParameter);
  ExecuteRecord(record);
  return true;
}

void CdnQToolButton::validateWidget() { StoreValue(); }

void CdnQToolButton::SetCommandTarget(CdnCommandWidget* target, std::int32_t commandId, std::int32_t parameter) {
  m_target = target;
  m_directCommandId = commandId;
  m_toolParameter = parameter;
  m_directMode = true;
  disconnect(this, &QToolButton::clicked, this, &CdnQToolButton::executeCommand);
  connect(this, &QToolButton::clicked, this, &CdnQToolButton::executeCommand);
  if (QTimer* idle = CdnApplication::GetIdleTimer()) {
    disconnect(idle, &QTimer::timeout, this, &CdnQToolButton::onIdle);
    connect(idle, &QTimer::timeout, this, &CdnQToolButton::onIdle);
  }
}

void CdnQToolButton::executeCommand() {
  // -1 is the command id before SetCommandTarget; m_refreshing blocks execution while onIdle sets
  // the check state.
  if (!m_directMode || m_refreshing || m_directCommandId == -1 || !m_target) return;
  m_target->ExecuteCommand(m_directCommandId, m_toolParameter);
  CdnApplication::RestartIdleTimer();
}

void CdnQToolButton::onIdle() {
  // A hidden button is not polled; it catches up at the first timeout after it is shown.
  if (!m_directMode || !m_target || !isVisible()) return;
  const bool enabled = m_target->IsCommandEnabled(m_directCommandId, m_toolParameter);
  if (enabled != isEnabled()) setEnabled(enabled);
  CdnQFlagGuard guard(m_refreshing);
  if (isCheckable()) setChecked(m_target->IsCommandChecked(m_directCommandId, m_toolParameter));
}

void CdnQToolButton::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  QToolButton::enterEvent(event);
}

void CdnQToolButton::leaveEvent(QEvent* event) {
  m_hovered = false;
  QToolButton::leaveEvent(event);
}

void CdnQToolButton::UncheckUnlessHovered() {
  if (!m_hovered) setChecked(false);
}

void CdnQToolButton::SetIconImage(const QIcon& icon) {
  // actualSize may be smaller than 24 x 24 if the icon has only smaller pixmaps; the button still
  // gets the whole icon.
  const QSize size = icon.actualSize(QSize(24, 24), QIcon::Normal, QIcon::Off);
  m_image = icon.pixmap(size, QIcon::Normal, QIcon::Off).toImage();
  setIcon(icon);
}

void CdnQToolButton::SetPopupPanel(CkvSubWidget* panel) {
  m_panel = panel;
  if (m_panel) m_panel->hide();
  disconnect(this, &QToolButton::clicked, this, &CdnQToolButton::onClicking);
  connect(this, &QToolButton::clicked, this, &CdnQToolButton::onClicking);
}

void CdnQToolButton::onClicking() {
  if (!m_panel) return;
  if (isChecked()) {
    // Aligns the right edges and overlaps the button by one pixel: for a button 30 wide and 24
    // high and a panel 200 wide, the local point is (-170, 23).
    m_panel->move(mapToGlobal(QPoint(width() - m_panel->width(), height() - 1)));
    m_panel->ShowPanel();
  } else {
    m_panel->SetOpenedByButton(false);
    m_panel->hide();
  }
}
