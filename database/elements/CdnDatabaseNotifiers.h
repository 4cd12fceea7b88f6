// The database notification family (type 1000000). The database publishes
// only the change notification (sub id 7); the kernel and the loader publish
// the others.
#pragma once

#include "framework/CdnNotifier.h"
#include "framework/CdnNotificationTypes.h"

#include "framework/CdnString.h"

#include <cstdint>
#include <map>

namespace zp {
inline namespace database {

enum CdnDatabaseNotification : std::int32_t {
  DatabaseLoaded = 0,
  DatabaseEmptied = 1,
  DatabaseSaved = 2,
  DatabaseNameChanged = 3,
  DatabaseShotLoaded = 4,
  DatabaseBeforeEmpty = 5,
  DatabaseChanged = 7
};

class CdnDatabaseChangedNotifier : public CdnNotifier {
public:
  explicit CdnDatabaseChangedNotifier(bool modified)
      : CdnNotifier(kDatabaseNotification, DatabaseChanged), m_modified(modified) {}
  ~CdnDatabaseChangedNotifier() override;
  bool IsModified() const { return m_modified; }

private:
  bool m_modified;
};

// Published by the saver for each side file it writes and for the side-file
// folder (type 1000032, sub id 0): path -> cross-reference kind (3 locators,
// 5 locator colours, 4 the folder).
class CdnEncodeFileUpdateDatabaseNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t Type = kEncodeFileUpdateNotifierType;
  CdnEncodeFileUpdateDatabaseNotifier() : CdnNotifier(Type, 0) {}
  ~CdnEncodeFileUpdateDatabaseNotifier() override;

  std::map<CdnString, std::int32_t> files;
  std::uint32_t word = 0;
  // Set by a listener that could not store a side file: why. The save then
  // stops before the project file is written.
  CdnString failure;
};

}  // namespace database
}  // namespace zp
