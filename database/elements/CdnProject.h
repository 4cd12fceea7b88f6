// CdnProject: the root of the data model, a named element ("Project") that
// owns the project's databases by id and knows the current one. The client
// makes exactly one database, id 0, with unique naming, at construction.
#pragma once

#include "database/elements/CdnElement.h"

#include <cstdint>
#include <map>

namespace zp {
inline namespace database {

class CdnDatabase;

class CdnProject : public CdnElementNamed {
public:
  CdnProject();
  // Deletes every database of the map.
  ~CdnProject() override;
  CdnProject(const CdnProject&) = delete;
  CdnProject& operator=(const CdnProject&) = delete;

  // The cached current database.
  CdnDatabase* GetCurrentDatabase() const { return m_current; }
  // The map entry of the current id.
  CdnDatabase* LookUpCurrentDatabase() { return GetDatabase(m_currentId); }
  // The map entry of the id (-1: the current id); an id without a database
  // gets an entry holding null, and null is returned.
  CdnDatabase* GetDatabase(std::int32_t id);
  // Makes the id current and caches its database (null when it has none).
  void SetCurrentDatabase(std::int32_t id);
  std::int32_t GetCurrentDatabaseId() const { return m_currentId; }

private:
  std::map<std::int32_t, CdnDatabase*> m_databases;
  CdnDatabase* m_current = nullptr;
  std::int32_t m_currentId = 0;
};

}  // namespace database
}  // namespace zp
