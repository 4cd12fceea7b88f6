/*
 * Creates database 0 and caches the current one beside the map that owns them all.
 */
#include "database/elements/CdnProject.h"

#include "database/elements/CdnDatabase.h"

namespace zp {
inline namespace database {

CdnProject::CdnProject() {
  m_current = new CdnDatabase(true);
  m_databases[0] = m_current;
  SetName(CdnString(u"Project"));
}

CdnProject::~CdnProject() {
  // m_current only aliases a map entry, so it gets no delete; null entries are no-ops.
  for (auto& [id, database] : m_databases)
    delete database;
}

CdnDatabase* CdnProject::GetDatabase(std::int32_t id) { return m_databases[id == -1 ? m_currentId : id]; }

void CdnProject::SetCurrentDatabase(std::int32_t id) {
  m_currentId = id;
  m_current = m_databases[id];
}

}  // namespace database
}  // namespace zp
