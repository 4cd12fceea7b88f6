/*
 * Keeps the texts in a map by id inside one shared instance; SetMessage creates or overwrites an
 * entry, while GetMessage and Lookup go through find, so asking for an unknown id adds nothing.
 */
#include "framework/CdnMessageServer.h"

CdnMessageServer& CdnMessageServer::Instance() {
  static CdnMessageServer instance;
  return instance;
}

CdnMessageServer::~CdnMessageServer() = default;

void CdnMessageServer::SetMessage(std::int32_t id, const CdnString& text) {
  CdnString& stored = m_texts[id];
  stored = text;
  stored.TrimLeft(u" \t\n");
}

CdnString CdnMessageServer::GetMessage(std::int32_t id) const {
  const auto it = m_texts.find(id);
  return it == m_texts.end() ? CdnString() : it->second;
}

bool CdnMessageServer::Lookup(std::int32_t id, CdnString& out) const {
  const auto it = m_texts.find(id);
  if (it == m_texts.end()) return false;
  out = it->second;
  return true;
}
