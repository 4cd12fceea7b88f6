/*
 * Routes queries and commands between registered widgets and an optional data server, using a
 * stack of records as the shared workspace. A refresh pushes a record, lets the data server answer
 * it, applies the answer to the widgets and pops it, so nested refreshes leave the outer record
 * untouched. Widgets are filed by main command, secondary command and item; the first two share
 * one table, so a widget can appear there under two ids. Without a data server, queries end as
 * unanswered records and executions do nothing but set the executed flag.
 */
#include "framework/CdnWidgetServer.h"

#include "framework/CdnDataServer.h"
#include "framework/CdnWidget.h"

CdnWidgetServer::~CdnWidgetServer() {
  SetDataServer(nullptr);
  // A widget can be listed under two commands; the set makes sure it is unbound once. Items need
  // no scan, because RegisterWidget always files a widget under a command too.
  std::set<CdnWidget*> bound;
  for (const auto& [id, widgets] : m_commands)
    bound.insert(widgets.begin(), widgets.end());
  // The tables are emptied before Unbind, so an OnUnregistered override that calls
  // UnregisterWidget finds nothing and causes no second Unbind.
  m_commands.clear();
  m_items.clear();
  for (CdnWidget* widget : bound)
    if (widget->GetWidgetServer() == this) widget->Unbind();
}

void CdnWidgetServer::SetDataServer(CdnDataServer* server) {
  // The old data server is detached only if it still points here; it may have been given to
  // another widget server meanwhile.
  if (m_dataServer && m_dataServer != server && m_dataServer->GetWidgetServer() == this)
    m_dataServer->SetWidgetServer(nullptr);
  m_dataServer = server;
  if (server) server->SetWidgetServer(this);
}

int CdnWidgetServer::Push() {
  m_stack.emplace_back();
  return static_cast<int>(m_stack.size());
}

CdnDataControl& CdnWidgetServer::Top() {
  // A caller reading the top of an empty stack gets a fresh record.
  if (m_stack.empty()) m_stack.emplace_back();
  return m_stack.back();
}

int CdnWidgetServer::Pop() {
  if (!m_stack.empty()) m_stack.pop_back();
  return static_cast<int>(m_stack.size());
}

void CdnWidgetServer::QueryTop(std::uint32_t) {
  if (m_dataServer)
    m_dataServer->Query(Top(), 0);
  else
    Top().SetUnanswered(true);
}

void CdnWidgetServer::ExecuteTop() {
  // Set before the data server runs, and also when there is none; ReloadItem and CommitItem clear
  // it.
  m_commandExecuted = true;
  if (m_dataServer) m_dataServer->Execute(Top());
}

void CdnWidgetServer::ExecuteById(std::int32_t commandId, std::int32_t parameter) {
  if (m_dataServer) m_dataServer->ExecuteById(commandId, parameter);
}

bool CdnWidgetServer::IsEnabledById(std::int32_t commandId, std::int32_t parameter) {
  return m_dataServer ? m_dataServer->IsEnabledById(commandId, parameter) : false;
}

void CdnWidgetServer::QueryById(CdnDataControl& record, std::int32_t commandId, std::int32_t parameter) {
  if (m_dataServer) {
    m_dataServer->QueryById(record, commandId, parameter);
  } else {
    record.Reset();
    record.SetUnanswered(true);
  }
}

void CdnWidgetServer::RefreshWidget(CdnWidget* widget, std::uint32_t flags) {
  if (!widget || widget->GetCommandId() < 0) return;
  Push();
  if ((flags & kRefreshList) && widget->GetSecondaryCommandId() != -1) {
    // The list query and the main query share this one record, so the list has to be refilled
    // before QueryMain overwrites it.
    widget->QuerySecondary();
    if (m_dataServer) widget->RefillIfNeeded();
  }
  widget->QueryMain(flags);
  widget->ApplyState(flags);
  Pop();
}

void CdnWidgetServer::RefreshCommand(std::int32_t commandId, std::uint32_t flags) {
  // Lists go first, so the choices exist before values are shown. With only the list bit set, the
  // second step is skipped.
  if (flags & kRefreshList) RefreshListWidgets(commandId);
  if (flags & ~static_cast<std::uint32_t>(kRefreshList)) RefreshBoundWidgets(commandId, flags);
}

// Walks the widgets listed under the command in passes, each over one
// pushed record; `visit` answers whether a widget is finished and may make the
// pass's query (once, tracked by `queried`). A pass that finishes no widget
// ends the walk, so a widget that never reports done cannot make it loop.
void CdnWidgetServer::RunPasses(std::int32_t commandId, const std::function<bool(CdnWidget*, bool& queried)>& visit) {
  const auto entry = m_commands.find(commandId);
  if (entry == m_commands.end()) return;
  // Working on a copy keeps the iteration valid when a visit changes the tables, but every widget
  // in it must stay alive until the walk ends.
  std::set<CdnWidget*> waiting = entry->second;
  while (!waiting.empty()) {
    Push();
    bool queried = false, progress = false;
    for (auto it = waiting.begin(); it != waiting.end();) {
      if (visit(*it, queried)) {
        it = waiting.erase(it);
        progress = true;
      } else {
        ++it;
      }
    }
    Pop();
    if (!progress) break;
  }
}

// One query per distinct parameter: each pass asks with the parameter of the
// first widget still waiting and applies the answer to every widget of it.
void CdnWidgetServer::RefreshBoundWidgets(std::int32_t commandId, std::uint32_t flags) {
  // With widgets waiting on parameters 1, 2 and 1, the first pass asks for 1 and serves two of
  // them, and the second asks for 2.
  RunPasses(commandId, [&](CdnWidget* widget, bool& queried) {
    // Widgets that only take their list from this command are not refreshed here.
    if (widget->GetSecondaryCommandId() == commandId) return true;
    if (!queried) {
      Top().InitQuery(commandId, -1, widget->GetParameter(commandId), widget->GetExtra());
      Top().SetRefreshFlags(flags);
      QueryTop(flags);
      queried = true;
    }
    const std::int32_t parameter = Top().GetParameter();
    if (!widget->MatchesParameter(commandId, parameter) && !widget->AcceptsAnyParameter()) return false;
    widget->ApplyState(flags);
    // A widget that is not done stays waiting and gets the state applied again if a later pass
    // matches it.
    return widget->IsRefreshDone(commandId, parameter);
  });
}

void CdnWidgetServer::RefreshListWidgets(std::int32_t commandId) {
  RunPasses(commandId, [&](CdnWidget* widget, bool& queried) {
    // The table also lists widgets that have this as their main command; those without a list
    // count as finished.
    if (widget->GetSecondaryCommandId() == -1) return true;
    if (!queried) {
      widget->QuerySecondary();
      queried = true;
    }
    // The answer is shared only by widgets with the same list command and parameter; the others
    // wait for a later pass.
    if (widget->GetSecondaryCommandId() != Top().GetCommandId() || widget->GetParameter(-1) != Top().GetParameter())
      return false;
    widget->RefillIfNeeded();
    // Selects the value again after the refill. It works on a record of its own, so the list
    // answer is back on top for the next widget.
    RefreshWidget(widget, kRefreshValue);
    return true;
  });
}

void CdnWidgetServer::ReloadItem(std::int32_t itemId, std::uint32_t flags) {
  m_commandExecuted = false;
  if (m_dataServer) m_dataServer->BeginItem(itemId);
  const auto entry = m_items.find(itemId);
  if (entry == m_items.end()) return;
  // Copied because a refresh may register or unregister widgets and so change the item's set.
  const std::set<CdnWidget*> widgets = entry->second;
  for (CdnWidget* widget : widgets)
    RefreshWidget(widget, flags);
}

void CdnWidgetServer::CommitItem(std::int32_t itemId) {
  m_commandExecuted = false;
  if (m_dataServer) m_dataServer->CommitItem(itemId);
}

bool CdnWidgetServer::CanCommitItem(std::int32_t itemId) {
  return m_dataServer ? m_dataServer->CanCommitItem(itemId) : true;
}

void CdnWidgetServer::RegisterWidget(CdnWidget* widget, std::int32_t index, std::int32_t commandId, std::int32_t itemId,
                                     std::int32_t secondaryCommandId, std::int32_t parameter) {
  if (!widget) return;
  // Must precede Bind, which overwrites the ids used to find the old entries. It also covers
  // registering again with this same server.
  if (CdnWidgetServer* previous = widget->GetWidgetServer()) previous->UnregisterWidget(widget);
  m_commands[commandId].insert(widget);
  if (itemId != -1) m_items[itemId].insert(widget);
  if (secondaryCommandId != -1) m_commands[secondaryCommandId].insert(widget);
  widget->Bind(this, index, commandId, itemId, secondaryCommandId, parameter);
}

void CdnWidgetServer::UnregisterWidget(CdnWidget* widget) {
  if (!widget) return;
  auto removeFrom = [widget](std::map<std::int32_t, std::set<CdnWidget*>>& table, std::int32_t id) {
    const auto entry = table.find(id);
    return entry != table.end() && entry->second.erase(widget) > 0;
  };
  bool found = removeFrom(m_commands, widget->GetCommandId());
  // The |= form runs the removal even when `found` is already true; a short-circuiting || would
  // leave entries behind.
  if (widget->GetSecondaryCommandId() != -1) found |= removeFrom(m_commands, widget->GetSecondaryCommandId());
  if (widget->GetItemId() != -1) found |= removeFrom(m_items, widget->GetItemId());
  // Unbind comes last because it resets the command id the lookups need.
  if (found && widget->GetWidgetServer() == this) widget->Unbind();
}
