/*
 * Binds a wrapper to a command and carries its records to and from the data server.
 * RegisterCommand enters the wrapper in the application's widget server and ends in the virtual
 * InitFromCommand, where a derived wrapper queries its first state. Queries and executes reach the
 * data server through m_widgetServer; without one, a query is marked unanswered and an execute
 * does nothing.
 */
#include "framework/qt/CdnQTWidget.h"

#include "framework/CdnDataServer.h"
#include "framework/CdnWidgetServer.h"
#include "framework/qt/CdnApplication.h"

#include <QtWidgets/QWidget>

#include <cstdio>

CdnQTWidget::~CdnQTWidget() { m_companions.clear(); }

void CdnQTWidget::RegisterCommands() { std::fputs("RegisterCommands from CdnQTWidget\n", stdout); }
void CdnQTWidget::OnUpdateCommandWidget() { std::fputs("OnUpdateCommandWidget from CdnQTWidget\n", stdout); }

void CdnQTWidget::RegisterCommand(std::int32_t commandId, std::int32_t secondaryCommandId, std::int32_t parameter,
                                  std::int32_t extra) {
  m_extraCopy = extra;
  // Must come before InitFromCommand, whose default OwnQuery sends GetExtra().
  SetExtra(extra);
  CdnWidgetServer* server = CdnApplication::GetApplicationWidgetServer();
  if (m_widgetServer && server) server->UnregisterWidget(this);
  if (server) server->RegisterWidget(this, commandId, commandId, -1, secondaryCommandId, parameter);
  InitFromCommand();
}

void CdnQTWidget::RegisterCommand(std::int32_t commandId, std::int32_t parameter, std::int32_t extra) {
  RegisterCommand(commandId, -1, parameter, extra);
}

void CdnQTWidget::InitFromCommand() {}

// Goes through the virtual GetQWidget.
void CdnQTWidget::SetEnabled(bool enabled) { GetQWidget()->setEnabled(enabled); }
// QWidget::setVisible is virtual, so a wrapper's own override runs here and can take its
// companions along.
void CdnQTWidget::SetVisible(bool visible) { GetQWidget()->setVisible(visible); }

CdnDataServer* CdnQTWidget::GetQueryServer() const {
  return m_widgetServer ? m_widgetServer->GetDataServer() : nullptr;
}

void CdnQTWidget::OwnQuery(CdnDataControl& record, std::int32_t commandId, std::int32_t extra) const {
  record.InitQuery(commandId, -1, m_parameter, extra);
  if (CdnDataServer* server = GetQueryServer())
    server->Query(record, 0);
  else
    record.SetUnanswered(true);
}

void CdnQTWidget::ExecuteRecord(CdnDataControl& record) const {
  if (CdnDataServer* server = GetQueryServer()) server->Execute(record);
}

// Dereferences m_widgetServer unchecked, so callers test it first.
CdnDataControl& CdnQTWidget::CurrentRecord() const { return m_widgetServer->Top(); }

void CdnQTWidget::ApplyVisible(const CdnDataControl& record) {
  if (record.HasVisible()) SetVisible(record.IsVisible());
}

void CdnQTWidget::InitChecked(const std::function<void(bool)>& check) {
  CdnDataControl record;
  OwnQuery(record);
  ApplyVisible(record);
  // An answered record without a checked value leaves both the check and the enabled state as they
  // were.
  if (record.IsUnanswered()) {
    SetEnabled(false);
  } else if (record.HasChecked()) {
    check(record.IsChecked());
    SetEnabled(record.IsEnabled());
  }
}

void CdnQTWidget::FollowCompanions(bool visible) {
  for (QWidget* companion : m_companions)
    if (companion) companion->setVisible(visible);
}
