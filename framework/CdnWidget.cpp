/*
 * Connects a widget to its server's stack of query records: the widget fills the top record to ask
 * or execute, and reads it to show the answer. On a refresh the server pushes a record, has the
 * widget query into it, calls ApplyState and pops it. Apply pushes a record of its own and
 * executes it when StoreValue agrees. Bind and Unbind change only the widget's fields; the tables
 * that find the widget belong to the server.
 */
#include "framework/CdnWidget.h"

#include "framework/CdnWidgetServer.h"

#include <cstdio>

CdnWidget::~CdnWidget() {
  // Leaves no pointer to this widget in the server's tables. Derived parts are already destroyed
  // here, so the Unbind this leads to reaches the base OnUnregistered, not an override.
  if (m_widgetServer) m_widgetServer->UnregisterWidget(this);
}

CdnWidgetServer* CdnWidget::GetWidgetServer() const { return m_widgetServer; }
std::int32_t CdnWidget::GetParameter(std::int32_t) const { return m_parameter; }
bool CdnWidget::MatchesParameter(std::int32_t, std::int32_t parameter) const { return parameter == m_parameter; }
bool CdnWidget::IsRefreshDone(std::int32_t, std::int32_t) const { return true; }
std::int32_t CdnWidget::GetExtra() const { return m_extra; }
bool CdnWidget::IsModified() const { return false; }
bool CdnWidget::AcceptsAnyParameter() const { return false; }

void CdnWidget::RequestRefresh(std::uint32_t flags) {
  if (m_widgetServer) m_widgetServer->RefreshWidget(this, flags);
}

void CdnWidget::OnUnanswered() {}
void CdnWidget::RefillList() {}
void CdnWidget::Refresh() {}

void CdnWidget::ApplyState(std::uint32_t flags) {
  if (!m_widgetServer) return;
  const CdnDataControl& record = m_widgetServer->Top();
  if (record.IsUnanswered()) {
    // An unanswered record disables the widget whatever the flags say and leaves its shown value
    // alone.
    OnUnanswered();
    SetEnabled(false);
    if (record.HasVisible()) SetVisible(record.IsVisible());
    return;
  }
  if (flags & kRefreshEnabled) SetEnabled(record.IsEnabled());
  if ((flags & kRefreshVisible) && record.HasVisible()) SetVisible(record.IsVisible());
  if ((flags & kRefreshValue) && m_widgetServer->HasDataServer()) Refresh();
}

bool CdnWidget::StoreValue() { return true; }

bool CdnWidget::OnWidgetChanged(CdnWidget* changed) {
  if (!changed) return false;
  bool applied = false;
  if (changed->IsModified()) {
    // Apply comes first because AutoCommit commits only after a command was executed. Passing
    // `this` skips the commit when the notified widget belongs to the same item as the changed
    // one.
    changed->Apply();
    applied = true;
  }
  changed->AutoCommit(this);
  return applied;
}

void CdnWidget::OnRegistered(CdnWidgetServer*, std::int32_t) {}
void CdnWidget::OnUnregistered() {}

void CdnWidget::Apply() {
  if (m_commandId < 0 || !m_widgetServer) return;
  // The local pointer keeps Push and Pop on the same server even if executing the command unbinds
  // this widget.
  CdnWidgetServer* server = m_widgetServer;
  server->Push();
  server->Top().InitQuery(m_commandId, m_index, GetParameter(-1), GetExtra());
  // When StoreValue answers false, the record is popped without being executed.
  if (StoreValue()) server->ExecuteTop();
  server->Pop();
}

void CdnWidget::AutoCommit(CdnWidget* other) {
  if (m_itemId == -1 || !m_widgetServer || !m_widgetServer->IsItemRegistered(m_itemId)) return;
  if (other && other->m_itemId == m_itemId) return;
  if (!m_widgetServer->WasCommandExecuted()) return;
  if (m_widgetServer->CanCommitItem(m_itemId)) m_widgetServer->CommitItem(m_itemId);
}

void CdnWidget::QueryMain(std::uint32_t flags) {
  if (!m_widgetServer) return;
  // Overwrites the top record, so the caller must have pushed one for this query, as RefreshWidget
  // does.
  CdnDataControl& record = m_widgetServer->Top();
  record.InitQuery(m_commandId, m_index, GetParameter(-1), GetExtra());
  record.SetRefreshFlags(flags);
  m_widgetServer->QueryTop(flags);
}

void CdnWidget::QuerySecondary() {
  if (!m_widgetServer) return;
  m_widgetServer->Top().InitQuery(m_secondaryCommandId, m_index, GetParameter(-1), GetExtra());
  m_widgetServer->QueryTop(0);
}

void CdnWidget::RefillIfNeeded() {
  // Without m_refillOnce each call refills; with it only the first does, since m_refillPending
  // starts true and is cleared here.
  if (!m_refillOnce || m_refillPending) {
    RefillList();
    m_refillPending = false;
  }
}

void CdnWidget::Bind(CdnWidgetServer* server, std::int32_t index, std::int32_t commandId, std::int32_t itemId,
                     std::int32_t secondaryCommandId, std::int32_t parameter) {
  m_widgetServer = server;
  m_index = index;
  m_commandId = commandId;
  m_itemId = itemId;
  m_secondaryCommandId = secondaryCommandId;
  m_parameter = parameter;
  // Called last, so an override already sees the new binding.
  OnRegistered(server, itemId);
}

void CdnWidget::Unbind() {
  m_index = m_commandId = m_parameter = -1;
  // The item and secondary ids keep their values; the null server is what makes AutoCommit and the
  // queries return early.
  m_widgetServer = nullptr;
  OnUnregistered();
}

CdnCommandWidget::~CdnCommandWidget() = default;

bool CdnCommandWidget::ExecuteCommand(std::int32_t, std::int32_t) { return false; }
bool CdnCommandWidget::IsCommandEnabled(std::int32_t, std::int32_t) { return false; }
bool CdnCommandWidget::IsCommandChecked(std::int32_t, std::int32_t) { return false; }
QString CdnCommandWidget::GetDisabledReason(std::int32_t, std::int32_t) { return {}; }

bool CdnCommandWidget::OnUpdateCommand(std::int32_t, std::int32_t) {
  std::fputs("ATTENTION ONUPDATECOMMAND DANS CDNCOMMANDWDGET\n", stdout);
  return false;
}

void CdnCommandWidget::BeginExecute() {}
void CdnCommandWidget::EndExecute() {}

void CdnCommandWidget::ExecuteAs(std::int32_t commandId, std::int32_t parameter, bool bracket) {
  if (bracket) BeginExecute();
  std::int32_t oldCommand = -1, oldParameter = -1;
  Rebind(commandId, parameter, oldCommand, oldParameter);
  // Apply reads the command from the fields, so the temporary binding must be in place before it
  // and undone after it.
  Apply();
  SetBinding(oldCommand, oldParameter);
  if (bracket) EndExecute();
}

void CdnCommandWidget::RefreshAs(std::int32_t commandId, std::int32_t parameter) {
  std::int32_t oldCommand = -1, oldParameter = -1;
  Rebind(commandId, parameter, oldCommand, oldParameter);
  if (m_widgetServer) m_widgetServer->RefreshWidget(this, kRefreshAll);
  SetBinding(oldCommand, oldParameter);
}

void CdnCommandWidget::ApplyState(std::uint32_t) {
  if (!m_widgetServer) return;
  // The choice follows the record's command, not the widget's own. This override never calls
  // SetEnabled or SetVisible itself.
  if (IsOwnCommand(m_widgetServer->Top().GetCommandId()))
    OnUpdateCommandWidget();
  else if (m_widgetServer->HasDataServer())
    Refresh();
}

bool CdnCommandWidget::IsOwnCommand(std::int32_t commandId) const { return m_ownCommands.count(commandId) != 0; }

void CdnCommandWidget::Rebind(std::int32_t commandId, std::int32_t parameter, std::int32_t& oldCommandId,
                              std::int32_t& oldParameter) {
  oldCommandId = m_commandId;
  oldParameter = m_parameter;
  SetBinding(commandId, parameter);
}

void CdnCommandWidget::SetBinding(std::int32_t commandId, std::int32_t parameter) {
  // Only the fields change: the server still lists the widget under the ids it was registered
  // with. UnregisterWidget looks it up by these fields, so a temporary binding has to be restored
  // first.
  m_commandId = commandId;
  m_parameter = parameter;
}
