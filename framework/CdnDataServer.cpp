/*
 * Routes each command or item id to the part registered for it, and passes refresh requests on to
 * the connected widget server. Parts enter their ids in two maps, one for commands and one for
 * items. Execute and Query look up the record's command id and call the plain or conditional entry
 * point according to the stored kind. The part writes its answer into the caller's record, so
 * nothing is returned separately. A part needs its data server set before it registers, or its ids
 * are dropped.
 */
#include "framework/CdnDataServer.h"

#include "framework/CdnWidgetServer.h"

CdnDataServer::~CdnDataServer() {
  // The widget server holds a pointer back to this object, so it is told to let go before the
  // object disappears.
  if (m_widgetServer) m_widgetServer->SetDataServer(nullptr);
  m_widgetServer = nullptr;
}

void CdnDataServer::Refresh(std::int32_t commandId, std::uint32_t flags) {
  if (m_widgetServer) m_widgetServer->RefreshCommand(commandId, flags);
}

void CdnDataServer::ReloadItem(std::int32_t itemId, std::uint32_t flags) {
  if (m_widgetServer) m_widgetServer->ReloadItem(itemId, flags);
}

// Goes through the virtual Refresh, so a subclass that overrides Refresh also receives these
// calls.
void CdnDataServer::RefreshCommand(std::int32_t commandId, std::uint32_t flags) { Refresh(commandId, flags); }

void CdnDataServer::RegisterCommand(std::int32_t commandId, CdnDataServerPart* part) {
  // Plain and conditional commands share one map: an id has a single kind, and the last
  // registration decides both part and kind.
  m_commands[commandId] = Entry{part, kPlain};
}

void CdnDataServer::RegisterConditional(std::int32_t commandId, CdnDataServerPart* part) {
  m_commands[commandId] = Entry{part, kConditional};
}

// Items have their own map, so an item and a command may use the same number.
void CdnDataServer::RegisterItem(std::int32_t itemId, CdnDataServerPart* part) { m_items[itemId] = Entry{part, kItem}; }

const CdnDataServer::Entry* CdnDataServer::FindCommand(std::int32_t commandId) const {
  const auto it = m_commands.find(commandId);
  // An id registered with a null part counts as not registered, which lets callers use entry->part
  // without a check.
  return it == m_commands.end() || !it->second.part ? nullptr : &it->second;
}

CdnDataServerPart* CdnDataServer::FindItem(std::int32_t itemId) const {
  const auto it = m_items.find(itemId);
  return it == m_items.end() ? nullptr : it->second.part;
}

// Does not look at the enabled state; a caller that cares must query first.
void CdnDataServer::Execute(CdnDataControl& record) {
  const Entry* entry = FindCommand(record.GetCommandId());
  if (!entry) return;
  if (entry->kind == kConditional)
    entry->part->ExecuteConditional(record);
  else
    entry->part->ExecuteCommand(record);
}

void CdnDataServer::Query(CdnDataControl& record, int) {
  const Entry* entry = FindCommand(record.GetCommandId());
  if (!entry) {
    // Set explicitly because a reused record may still be marked answered from an earlier query.
    record.SetUnanswered(true);
    return;
  }
  if (entry->kind == kConditional) {
    // Must run before the part is called: a conditional command stays disabled unless its part
    // enables it. A plain command gets the record as it came and is answered only if its part
    // calls an answering setter.
    record.SetEnabled(false);
    record.SetUnanswered(false);
    entry->part->UpdateConditional(record);
  } else {
    entry->part->UpdateCommand(record);
  }
}

bool CdnDataServer::CanCommitItem(std::int32_t itemId) {
  CdnDataServerPart* part = FindItem(itemId);
  // An item without a part has nobody to object, so it may be committed.
  return part ? part->CanCommitItem(itemId) : true;
}

void CdnDataServer::CommitItem(std::int32_t itemId) {
  if (CdnDataServerPart* part = FindItem(itemId)) part->CommitItem(itemId);
}

void CdnDataServer::BeginItem(std::int32_t itemId) {
  if (CdnDataServerPart* part = FindItem(itemId)) part->BeginItem(itemId);
}

void CdnDataServer::ExecuteById(std::int32_t commandId, std::int32_t parameter) {
  CdnDataControl record;
  record.InitQuery(commandId, -1, parameter, -1);
  Execute(record);
}

bool CdnDataServer::IsEnabledById(std::int32_t commandId, std::int32_t parameter) {
  CdnDataControl record;
  record.InitQuery(commandId, -1, parameter, -1);
  Query(record, 0);
  // A fresh record starts enabled, so this is true unless the query disables it. An unregistered
  // id therefore also reads as enabled.
  return record.IsEnabled();
}

void CdnDataServer::QueryById(CdnDataControl& record, std::int32_t commandId, std::int32_t parameter) {
  // Wipes everything the caller's record held, refresh flags included, before asking.
  record.InitQuery(commandId, -1, parameter, -1);
  Query(record, 0);
}

CdnDataServerPart::~CdnDataServerPart() = default;

void CdnDataServerPart::RefreshCommand(std::int32_t commandId, std::uint32_t flags) {
  if (m_dataServer) m_dataServer->RefreshCommand(commandId, flags);
}

void CdnDataServerPart::Refresh(std::int32_t commandId, std::uint32_t flags) {
  if (m_dataServer) m_dataServer->Refresh(commandId, flags);
}

void CdnDataServerPart::ReloadItem(std::int32_t itemId, std::uint32_t flags) {
  if (m_dataServer) m_dataServer->ReloadItem(itemId, flags);
}

void CdnDataServerPart::ExecuteCommand(CdnDataControl&) {}
void CdnDataServerPart::UpdateCommand(CdnDataControl&) {}
void CdnDataServerPart::ExecuteConditional(CdnDataControl&) {}
void CdnDataServerPart::UpdateConditional(CdnDataControl&) {}
void CdnDataServerPart::CommitItem(std::int32_t) {}
void CdnDataServerPart::BeginItem(std::int32_t) {}
bool CdnDataServerPart::CanCommitItem(std::int32_t) { return true; }

void CdnDataServerPart::RegisterCommandId(std::int32_t id) {
  // Without a data server the id is silently dropped, so SetDataServer has to come before
  // RegisterIds.
  if (m_dataServer) m_dataServer->RegisterCommand(id, this);
}

void CdnDataServerPart::RegisterConditionalId(std::int32_t id) {
  if (m_dataServer) m_dataServer->RegisterConditional(id, this);
}

void CdnDataServerPart::RegisterItemId(std::int32_t id) {
  if (m_dataServer) m_dataServer->RegisterItem(id, this);
}

// Both bounds are excluded: 10 and 13 register 11 and 12, while 10 and 11 register nothing.
// Conditional ids go last, so an id lying in both command ranges ends up conditional.
void CdnDataServerPart::RegisterIdRanges(std::int32_t itemLow, std::int32_t itemHigh, std::int32_t commandLow,
                                         std::int32_t commandHigh, std::int32_t conditionalLow,
                                         std::int32_t conditionalHigh) {
  // 64-bit counters: a bound at INT32_MAX must not overflow the loop.
  for (std::int64_t id = std::int64_t{itemLow} + 1; id < itemHigh; ++id)
    RegisterItemId(static_cast<std::int32_t>(id));
  for (std::int64_t id = std::int64_t{commandLow} + 1; id < commandHigh; ++id)
    RegisterCommandId(static_cast<std::int32_t>(id));
  for (std::int64_t id = std::int64_t{conditionalLow} + 1; id < conditionalHigh; ++id)
    RegisterConditionalId(static_cast<std::int32_t>(id));
}
