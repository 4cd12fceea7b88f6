// CdnMessageServer: the one table of message and command texts, keyed by id.
// Command and message ids share one numbering; a command's text holds its
// menu text, status-bar tip and tooltip separated by line feeds. The catalog
// fills the table once at start-up on the GUI thread; afterwards it is only
// read, so it takes no lock.
#pragma once

#include "framework/CdnString.h"

#include <cstdint>
#include <map>

class CdnMessageServer {
public:
  // The process's table, created empty on the first call.
  static CdnMessageServer& Instance();

  virtual ~CdnMessageServer();

  // Stores text under id (replacing any earlier text), without its leading
  // blanks, tabs and line feeds.
  void SetMessage(std::int32_t id, const CdnString& text);
  // The id's text; "" when the id is not in the table.
  CdnString GetMessage(std::int32_t id) const;
  // Assigns the id's text to out and returns true; false (out unchanged)
  // when the id is not in the table.
  bool Lookup(std::int32_t id, CdnString& out) const;

private:
  CdnMessageServer() = default;

  std::map<std::int32_t, CdnString> m_texts;
};
