// The document notifications of the main kernel (type 1000000, the family
// whose sub id 7 the database publishes itself), the rename notification and
// the redraw suspension that a long operation asks of the views.
// Publishers build them on the stack, publish and destroy them.
#pragma once

#include "database/elements/CdnDatabaseNotifiers.h"
#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"

#include <cstdint>

namespace zp {
inline namespace kernel_main {

// After a successful load.
class CdnDatabaseLoadedNotifier : public CdnNotifier {
public:
  CdnDatabaseLoadedNotifier() : CdnNotifier(kDatabaseNotification, DatabaseLoaded) {}
  ~CdnDatabaseLoadedNotifier() override;
};

// After the document was emptied.
class CdnDatabaseEmptiedNotifier : public CdnNotifier {
public:
  CdnDatabaseEmptiedNotifier() : CdnNotifier(kDatabaseNotification, DatabaseEmptied) {}
  ~CdnDatabaseEmptiedNotifier() override;
};

// After Save or SaveTo succeeded.
class CdnDatabaseSavedNotifier : public CdnNotifier {
public:
  CdnDatabaseSavedNotifier() : CdnNotifier(kDatabaseNotification, DatabaseSaved) {}
  ~CdnDatabaseSavedNotifier() override;
};

// After the document name changed.
class CdnDatabaseNameChangedNotifier : public CdnNotifier {
public:
  CdnDatabaseNameChangedNotifier() : CdnNotifier(kDatabaseNotification, DatabaseNameChanged) {}
  ~CdnDatabaseNameChangedNotifier() override;
};

// A loaded shot's image was found.
class CdnDatabaseShotLoadedNotifier : public CdnNotifier {
public:
  explicit CdnDatabaseShotLoadedNotifier(std::int32_t shotId)
      : CdnNotifier(kDatabaseNotification, DatabaseShotLoaded), shotId(shotId) {}
  ~CdnDatabaseShotLoadedNotifier() override;

  std::int32_t shotId;
};

// Before the document is emptied; the database still holds everything.
class CdnDatabaseBeforeEmptyNotifier : public CdnNotifier {
public:
  CdnDatabaseBeforeEmptyNotifier() : CdnNotifier(kDatabaseNotification, DatabaseBeforeEmpty) {}
  ~CdnDatabaseBeforeEmptyNotifier() override;
};

// An element got a new name (type 1000012).
class CdnElementRenamedNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kElementRenamedNotifierType;
  explicit CdnElementRenamedNotifier(std::int32_t elementId) : CdnNotifier(kType, 0), elementId(elementId) {}
  ~CdnElementRenamedNotifier() override;

  std::int32_t elementId;
};

// A long operation asks the views not to repaint (sub id 0) until it ends
// (sub id 1).
enum CdnRedrawSuspendNotification : std::int32_t { RedrawSuspended = 0, RedrawResumed = 1 };

}  // namespace kernel_main
}  // namespace zp
