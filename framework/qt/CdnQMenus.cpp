/*
 * Keeps menu entries in step with a command target. aboutToShow starts updateChildren, which
 * refreshes the registered actions, descends into the registered submenus and can disable a menu
 * with nothing enabled in it; aboutToHide enables the entries again. A triggered action ends in
 * executeCommand, which asks the target once more before it executes.
 */
#include "framework/qt/CdnQMenus.h"

#include "framework/CdnWidget.h"

#include <QtWidgets/QMenuBar>

CdnQAction::CdnQAction(const QString& text, QObject* parent, CdnCommandWidget* target, std::int32_t commandId,
                       std::int32_t parameter)
    : QAction(text, parent), m_target(target), m_commandId(commandId), m_parameter(parameter) {
  Bind();
}

CdnQAction::CdnQAction(const QIcon& icon, const QString& text, QObject* parent, CdnCommandWidget* target,
                       std::int32_t commandId, std::int32_t parameter)
    : QAction(icon, text, parent), m_target(target), m_commandId(commandId), m_parameter(parameter) {
  Bind();
}

CdnQAction::~CdnQAction() = default;

void CdnQAction::Bind() {
  if (m_commandId != -1) connect(this, &QAction::triggered, this, &CdnQAction::executeCommand);
  RefreshState();
}

void CdnQAction::RefreshState() {
  if (m_commandId == -1 || !m_target) return;
  const bool enabled = m_target->IsCommandEnabled(m_commandId, m_parameter);
  setEnabled(enabled);
  const QString reason = enabled ? QString() : m_target->GetDisabledReason(m_commandId, m_parameter);
  // A tool tip set elsewhere survives as long as the target gives no reason; once a reason was
  // shown, the next refresh without one clears it.
  if (!reason.isEmpty() || m_showsReason) {
    setToolTip(reason);
    setStatusTip(reason);
    m_showsReason = !reason.isEmpty();
    // A menu shows only the tool tips set on its entries.
    if (auto* menu = qobject_cast<QMenu*>(parent()); menu && m_showsReason) menu->setToolTipsVisible(true);
  }
  // setChecked emits toggled, not triggered, so showing the state executes nothing.
  if (isCheckable()) setChecked(m_target->IsCommandChecked(m_commandId, m_parameter));
}

void CdnQAction::executeCommand() {
  if (m_commandId == -1 || !m_target) return;
  if (m_target->IsCommandEnabled(m_commandId, m_parameter)) m_target->ExecuteCommand(m_commandId, m_parameter);
}

void CdnQAction::mouseOverOrShortcut() {}
void CdnQAction::survol() {}
void CdnQAction::triggered2() {}

CdnQMenu::CdnQMenu(QWidget* parent) : QMenu(parent) { Connect(); }

CdnQMenu::CdnQMenu(const QString& title, QWidget* parent, CdnCommandWidget* target, std::int32_t commandId)
    : QMenu(title, parent), m_target(target), m_commandId(commandId) {
  Connect();
}

CdnQMenu::~CdnQMenu() = default;

void CdnQMenu::Connect() {
  connect(this, &QMenu::aboutToShow, this, &CdnQMenu::updateChildren);
  connect(this, &QMenu::aboutToHide, this, &CdnQMenu::updateWhenClosing);
}

void CdnQMenu::AddAction(CdnQAction* action) {
  // Updates walk this list, so an entry added with plain addAction is neither refreshed nor
  // counted as enabled.
  m_actions.append(action);
  addAction(action);
}

void CdnQMenu::AddMenu(CdnQMenu* menu) {
  m_menus.append(menu);
  addAction(menu->menuAction());
}

bool CdnQMenu::IsOwnCommandEnabled() const { return m_target->IsCommandEnabled(m_commandId, -1); }

void CdnQMenu::updateChildren() {
  int enabledChildren = 0;
  for (CdnQAction* action : m_actions) {
    action->RefreshState();
    if (action->isEnabled()) ++enabledChildren;
  }
  for (CdnQMenu* menu : m_menus) {
    // updateChildren then sets the submenu's state again from its children, except for a menu of a
    // menu bar, where this answer stands. The test below therefore has to come after both.
    if (menu->m_commandId != -1 && menu->m_target) menu->setEnabled(menu->IsOwnCommandEnabled());
    menu->updateChildren();
    // WA_ForceDisabled marks an explicit setEnabled(false), as opposed to a state inherited from a
    // parent.
    if (!menu->testAttribute(Qt::WA_ForceDisabled)) ++enabledChildren;
  }
  // A menu of the bar keeps its state, since a disabled one could not be opened to refresh itself.
  if (qobject_cast<QMenuBar*>(parentWidget())) return;
  if (enabledChildren == 0)
    setEnabled(false);
  else
    setEnabled(!m_target || IsOwnCommandEnabled());
}

void CdnQMenu::updateWhenClosing() {
  for (CdnQAction* action : m_actions)
    action->setEnabled(true);
  for (CdnQMenu* menu : m_menus) {
    menu->setEnabled(true);
    menu->updateWhenClosing();
  }
}
