// The data server routes command queries and executions to the data-server
// part that registered the command id. It knows no command itself: each part
// (a sub-kernel) registers its ids in RegisterIds. Ids are the numbers of the
// message table. An id nobody registered answers nothing: its query comes
// back unanswered and its execution does nothing.
#pragma once

#include "framework/CdnDataControl.h"

#include <cstdint>
#include <map>

class CdnDataServerPart;
class CdnWidgetServer;

class CdnDataServer {
public:
  enum Kind : int { kPlain = 0, kConditional = 1, kItem = 2 };

  CdnDataServer() = default;
  CdnDataServer(const CdnDataServer&) = delete;
  CdnDataServer& operator=(const CdnDataServer&) = delete;
  // Disconnects the widget server first.
  virtual ~CdnDataServer();

  // Hand a refresh request to the connected widget server (nothing without one).
  virtual void Refresh(std::int32_t commandId, std::uint32_t flags);
  virtual void ReloadItem(std::int32_t itemId, std::uint32_t flags);
  virtual void RefreshCommand(std::int32_t commandId, std::uint32_t flags);
  // A later registration of the same id replaces the earlier one. Parts are
  // not owned and must outlive the server's use of them.
  virtual void RegisterCommand(std::int32_t commandId, CdnDataServerPart* part);
  virtual void RegisterConditional(std::int32_t commandId, CdnDataServerPart* part);
  virtual void Execute(CdnDataControl& record);
  // Fills the record for its command id; the second argument is ignored.
  virtual void Query(CdnDataControl& record, int unused = 0);
  virtual void RegisterItem(std::int32_t itemId, CdnDataServerPart* part);
  virtual bool CanCommitItem(std::int32_t itemId);
  virtual void CommitItem(std::int32_t itemId);
  virtual void BeginItem(std::int32_t itemId);

  void ExecuteById(std::int32_t commandId, std::int32_t parameter = -1);
  bool IsEnabledById(std::int32_t commandId, std::int32_t parameter = -1);
  void QueryById(CdnDataControl& record, std::int32_t commandId, std::int32_t parameter = -1);

  // Set by CdnWidgetServer::SetDataServer.
  void SetWidgetServer(CdnWidgetServer* server) { m_widgetServer = server; }
  CdnWidgetServer* GetWidgetServer() const { return m_widgetServer; }

private:
  struct Entry {
    CdnDataServerPart* part;
    Kind kind;
  };
  const Entry* FindCommand(std::int32_t commandId) const;
  CdnDataServerPart* FindItem(std::int32_t itemId) const;

  CdnWidgetServer* m_widgetServer = nullptr;
  std::map<std::int32_t, Entry> m_commands;
  std::map<std::int32_t, Entry> m_items;
};

// Base of the sub-kernels that answer commands.
class CdnDataServerPart {
public:
  virtual ~CdnDataServerPart();

  // Registers the part's ids (RegisterCommandId and the like, or the ranges
  // helper). Needs a connected data server.
  virtual void RegisterIds() = 0;
  // Forward to the data server; without one they do nothing.
  virtual void RefreshCommand(std::int32_t commandId, std::uint32_t flags);
  virtual void Refresh(std::int32_t commandId, std::uint32_t flags);
  virtual void ReloadItem(std::int32_t itemId, std::uint32_t flags);
  // Command entry points; no-ops by default.
  virtual void ExecuteCommand(CdnDataControl& record);
  virtual void UpdateCommand(CdnDataControl& record);
  virtual void ExecuteConditional(CdnDataControl& record);
  // The record arrives disabled and answered; enable it when available.
  virtual void UpdateConditional(CdnDataControl& record);
  virtual void CommitItem(std::int32_t itemId);
  virtual void BeginItem(std::int32_t itemId);
  virtual bool CanCommitItem(std::int32_t itemId);

  void SetDataServer(CdnDataServer* server) { m_dataServer = server; }
  bool HasDataServer() const { return m_dataServer != nullptr; }
  CdnDataServer* GetDataServer() const { return m_dataServer; }
  void RegisterCommandId(std::int32_t id);
  void RegisterConditionalId(std::int32_t id);
  void RegisterItemId(std::int32_t id);
  // Registers every id strictly between the bounds of each open range: items,
  // plain commands, conditional commands (bounds differing by one register
  // nothing).
  void RegisterIdRanges(std::int32_t itemLow, std::int32_t itemHigh, std::int32_t commandLow, std::int32_t commandHigh,
                        std::int32_t conditionalLow, std::int32_t conditionalHigh);

private:
  CdnDataServer* m_dataServer = nullptr;
};
