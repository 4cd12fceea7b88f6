// Scene-graph notifications (type 15000000, one sub id per event) and the
// selection-change notification of the main kernel (type 1000004, sub id 0)
// that the scene fills. Publishers build them on their stack and publish
// them through CdnPublisher::Publish; subscribers read them during delivery.
#pragma once

#include "framework/CdnNotificationTypes.h"
#include "framework/CdnNotifier.h"

#include <cstdint>
#include <set>

namespace zp {
inline namespace database {
class CdnDatabase;
}  // namespace database
inline namespace scenegraph {

class CsgNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kSceneGraphNotifierType;
  CsgNotifier() { m_type = kType; }
  ~CsgNotifier() override;

protected:
  explicit CsgNotifier(std::int32_t subId) : CdnNotifier(kType, subId) {}
};

// Notifications that carry an ordered set of element ids.
class CsgIdsNotifier : public CsgNotifier {
public:
  std::set<std::int32_t>& GetIds() { return ids; }
  const std::set<std::int32_t>& GetIds() const { return ids; }

protected:
  explicit CsgIdsNotifier(std::int32_t subId) : CsgNotifier(subId) {}

private:
  std::set<std::int32_t> ids;
};

#define CSG_NOTIFIER(Name, Base, SubId)           \
  class Name : public Base {                      \
  public:                                         \
    static constexpr std::int32_t kSubId = SubId; \
    Name() : Base(SubId) {}                       \
  };

CSG_NOTIFIER(CsgAddEntityNotifier, CsgIdsNotifier, 0)
CSG_NOTIFIER(CsgBeforeRemoveEntityNotifier, CsgIdsNotifier, 1)
CSG_NOTIFIER(CsgRemoveEntityNotifier, CsgIdsNotifier, 2)
CSG_NOTIFIER(CsgSelectionChangedNotifier, CsgNotifier, 3)
CSG_NOTIFIER(CsgSelectionModeChangedNotifier, CsgNotifier, 4)
CSG_NOTIFIER(CsgShowHideTransformedNotifier, CsgNotifier, 5)
CSG_NOTIFIER(CsgCalibrationNotifier, CsgNotifier, 6)
CSG_NOTIFIER(CsgUpdateEntityNotifier, CsgIdsNotifier, 7)
CSG_NOTIFIER(CsgUpdateLocatorNotifier, CsgIdsNotifier, 13)
CSG_NOTIFIER(CtxUVChangedNotifier, CsgNotifier, 14)
CSG_NOTIFIER(CsgUVSelectionChangedNotifier, CsgNotifier, 15)
CSG_NOTIFIER(CsgChangeMappingGroupNotifier, CsgNotifier, 17)
CSG_NOTIFIER(CsgUpdateMeshFirstNotifier, CsgNotifier, 19)
CSG_NOTIFIER(CsgSplatBeginNotifier, CsgNotifier, 20)
CSG_NOTIFIER(CsgSplatEndNotifier, CsgNotifier, 21)
CSG_NOTIFIER(CsgTexMemoryErrorNotifier, CsgNotifier, 22)
#undef CSG_NOTIFIER

// The scene re-expressed in a new world space: origin O, rotation Rt
// (row-major) and scale ratio s (left to the publisher).
class CsgWorldSpaceChangedNotifier : public CsgNotifier {
public:
  static constexpr std::int32_t kSubId = 11;
  CsgWorldSpaceChangedNotifier() : CsgNotifier(kSubId) {}

  double origin[3] = {0, 0, 0};
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double scale = 0;
};

class CdnSelectionChangeNotifier : public CdnNotifier {
public:
  static constexpr std::int32_t kType = kSelectionChangeNotifierType;
  enum ChangeKind { Replaced = 0, Added = 1, Removed = 3, KindCleared = 4, Loaded = 5, Emptied = 6 };

  explicit CdnSelectionChangeNotifier(std::int32_t kind = Added) : CdnNotifier(kType, 0), changeKind(kind) {}
  ~CdnSelectionChangeNotifier() override;

  // Fills kindBefore/idsBefore (after = false) or kindAfter/idsAfter from the
  // database's current selection kind and deque.
  void TakeSnapshot(CdnDatabase& database, bool after);

  std::int32_t changeKind;
  std::int32_t kindBefore = 0;
  std::int32_t kindAfter = 0;
  std::set<std::int32_t> idsBefore;
  std::set<std::int32_t> idsAfter;
};

}  // namespace scenegraph
}  // namespace zp
