// CdnWidgetServer: the one object through which command-bound widgets reach
// the data server. It keeps which widget shows which command, refreshes the
// widgets of a command when a data-server part asks for it, executes a
// widget's command and runs items (working copies edited in dialogs).
//
// GUI thread only. Widgets are not owned; a widget unregisters itself when
// destroyed.
#pragma once

#include "framework/CdnDataControl.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>

class CdnDataServer;
class CdnWidget;

class CdnWidgetServer {
public:
  CdnWidgetServer() = default;
  CdnWidgetServer(const CdnWidgetServer&) = delete;
  CdnWidgetServer& operator=(const CdnWidgetServer&) = delete;
  // Disconnects the data server and unbinds every registered widget.
  virtual ~CdnWidgetServer();

  // Connects both ways (the server's widget-server pointer is set too).
  void SetDataServer(CdnDataServer* server);
  CdnDataServer* GetDataServer() const { return m_dataServer; }
  bool HasDataServer() const { return m_dataServer != nullptr; }

  // Record stack used while refreshing and executing. Push returns the new
  // depth; references to records below the top stay valid across pushes.
  int Push();
  CdnDataControl& Top();
  int Pop();

  void ExecuteTop();
  void ExecuteById(std::int32_t commandId, std::int32_t parameter = -1);
  bool IsEnabledById(std::int32_t commandId, std::int32_t parameter = -1);
  void QueryById(CdnDataControl& record, std::int32_t commandId, std::int32_t parameter = -1);
  // Queries the widget's commands into a fresh top record and applies it.
  void RefreshWidget(CdnWidget* widget, std::uint32_t flags);
  // Refreshes every widget bound to the command: flags 2 refill the widgets
  // that take their list from it, other flags refresh the widgets bound to
  // it, with one query per distinct parameter.
  void RefreshCommand(std::int32_t commandId, std::uint32_t flags);
  void ReloadItem(std::int32_t itemId, std::uint32_t flags);
  void CommitItem(std::int32_t itemId);
  bool CanCommitItem(std::int32_t itemId);
  bool IsItemRegistered(std::int32_t itemId) const { return m_items.count(itemId) != 0; }
  bool WasCommandExecuted() const { return m_commandExecuted; }

  // Lists the widget under its command id, item id and secondary command id
  // (ids of -1 are not listed) and binds it; a registered widget is first
  // unregistered.
  void RegisterWidget(CdnWidget* widget, std::int32_t index, std::int32_t commandId, std::int32_t itemId = -1,
                      std::int32_t secondaryCommandId = -1, std::int32_t parameter = -1);
  void UnregisterWidget(CdnWidget* widget);

private:
  void RefreshBoundWidgets(std::int32_t commandId, std::uint32_t flags);
  void RefreshListWidgets(std::int32_t commandId);
  void RunPasses(std::int32_t commandId, const std::function<bool(CdnWidget*, bool& queried)>& visit);
  void QueryTop(std::uint32_t flags);

  std::deque<CdnDataControl> m_stack;
  CdnDataServer* m_dataServer = nullptr;
  std::map<std::int32_t, std::set<CdnWidget*>> m_commands;
  bool m_commandExecuted = false;
  std::map<std::int32_t, std::set<CdnWidget*>> m_items;

  friend class CdnWidget;
};
